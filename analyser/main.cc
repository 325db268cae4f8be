// vostrel: adds the board's activity logs to the statistics and writes the report.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "analyser/check.h"
#include "analyser/run.h"
#include "console/command_line.h"
#include "store/board_message.h"

namespace {

constexpr vostrel::OptionSyntax kOptions[] = {
    {"--check", vostrel::Command::kCheck, vostrel::Operand::kNone, "",
     "show what a run would read and write and warn about likely\n"
     "mistakes in the board's files; nothing is written"},
    {"--report", vostrel::Command::kReport, vostrel::Operand::kNone, "",
     "write the report from the history alone: no log is read and\n"
     "the history is left as it is (after a correction)"},
    {"--archive", vostrel::Command::kRun, vostrel::Operand::kRequired, "DIR",
     "after a run, move every log it counted into a directory of\n"
     "its own under DIR (DIR/YYYY-MM-DD, then .2, .3 on the same\n"
     "day) with the history before the run and a manifest; a log\n"
     "counted before is refused. With --check: what became of the\n"
     "last --archive run",
     vostrel::Modifier::kArchive, vostrel::Command::kCheck},
    {"--quiet", vostrel::Command::kRun, vostrel::Operand::kNone, "",
     "no banner and no progress lines; with --archive one line\n"
     "on success; also with --report. Warnings and errors still\n"
     "go to standard error",
     vostrel::Modifier::kQuiet, vostrel::Command::kReport},
};

constexpr vostrel::ProgramSyntax kSyntax{
    "vostrel",
    "Adds every activity log of the current directory (ACTIVITY.*) to the board's\n"
    "statistics in vostrel.hst and writes the report named on line 2 of vostrel.cfg.\n"
    "A log read twice is counted twice: move the logs away after a run, or let\n"
    "--archive DIR do it.\n"
    "Run vostrel --check first on a new board.\n",
    kOptions};

// A failure that ends the run, on the board of the current directory, which the run was given.
void said_about_board(const std::string& message) {
  std::fprintf(stderr, "%s\n",
               vostrel::about_board(vostrel::absolute_directory("."), message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vostrel;
  const ParsedCommand command = parse_command_line(kSyntax, arguments_after_name(argc, argv));
  switch (command.command) {
    case Command::kHelp:
    case Command::kVersion:
      return print_answer(command.text);
    case Command::kRefused:
    case Command::kExport:  // the editor's: refused by the parser
    case Command::kImport:
    case Command::kRestore:
      std::fputs(command.text.c_str(), stderr);
      return kStatusBadArgument;
    case Command::kCheck:
      return run_check(command.archive ? command.archive_dir : std::string());
    case Command::kRun:
    case Command::kReport:
      break;
  }
  // Past a file size limit a write must fail and be reported, not end the process midway.
  std::signal(SIGXFSZ, SIG_IGN);
  // Memory that cannot be had ends the run like any failure: one line, the files as they were.
  try {
    if (command.command == Command::kReport) return run_report(command.quiet);
    RunOptions options;
    options.quiet = command.quiet;
    options.archive_dir = command.archive ? command.archive_dir : std::string();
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
