// vostview: shows a Wildcat display file, the board's report by default, as callers see it.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "console/build_info.h"
#include "console/command_line.h"
#include "viewer/args.h"
#include "viewer/trend_view.h"
#include "viewer/view.h"

int main(int argc, char** argv) {
  using namespace vostrel;
  // Past a file size limit a picture's write must fail with its message, not end the run.
  std::signal(SIGXFSZ, SIG_IGN);
  const ViewArgs args = parse_view_args(arguments_after_name(argc, argv), build_version());
  switch (args.command) {
    case ViewCommand::kHelp:
    case ViewCommand::kVersion:
      return print_answer(args.text);
    case ViewCommand::kRefused:
      std::fputs(args.text.c_str(), stderr);
      return kStatusBadArgument;
    case ViewCommand::kShow:
      break;
  }
  // Memory that cannot be had ends the run like any failure: one line, as the other programs
  // say it (the terminal put back as the stack unwinds).
  try {
    if (args.trend) return run_trend(args);
    return run_viewer(args);
  } catch (const std::bad_alloc&) {
    std::fputs("vostview: out of memory\n", stderr);
    return 1;
  }
}
