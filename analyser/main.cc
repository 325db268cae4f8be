// vostrel: adds the board's activity logs to the statistics and writes the report.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "analyser/check.h"
#include "analyser/options.h"
#include "analyser/run.h"
#include "console/command_line.h"
#include "store/board_message.h"

namespace {

// A failure that ends the run, on the board of the current directory, which the run was given.
void said_about_board(const std::string& message) {
  std::fprintf(stderr, "%s\n",
               vostrel::about_board(vostrel::absolute_directory("."), message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vostrel;
  const AnalyserOptions command = parse_analyser_options(arguments_after_name(argc, argv));
  switch (command.command) {
    case AnalyserCommand::kHelp:
    case AnalyserCommand::kVersion:
      return print_answer(command.text);
    case AnalyserCommand::kRefused:
      std::fputs(command.text.c_str(), stderr);
      return kStatusBadArgument;
    case AnalyserCommand::kCheck:
      return run_check(command.archive_dir);
    case AnalyserCommand::kRun:
    case AnalyserCommand::kReport:
      break;
  }
  // Past a file size limit a write must fail and be reported, not end the process midway.
  std::signal(SIGXFSZ, SIG_IGN);
  // Memory that cannot be had ends the run like any failure: one line, the files as they were.
  try {
    if (command.command == AnalyserCommand::kReport) return run_report(command.quiet);
    RunOptions options;
    options.quiet = command.quiet;
    options.archive_dir = command.archive_dir;
    return run_analyser(options);
  } catch (const std::bad_alloc&) {
    // what() names the C++ type, which says nothing to a sysop.
    said_about_board("vostrel: out of memory; nothing saved");
    return 1;
  } catch (const std::exception& failure) {
    said_about_board(std::string("vostrel: ") + failure.what() + "; nothing saved");
    return 1;
  }
}
