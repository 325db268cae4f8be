// vostedit: corrects the cumulative statistics of vostrel.hst on six console pages.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/terminal.h"
#include "editor/history_text.h"
#include "editor/run.h"
#include "store/board_message.h"

namespace {

constexpr vostrel::OptionSyntax kOptions[] = {
    {"--export", vostrel::Command::kExport, vostrel::Operand::kOptional, "FILE",
     "write the history as JSON to FILE (standard output without\n"
     "FILE or with -); no terminal needed"},
    {"--import", vostrel::Command::kImport, vostrel::Operand::kRequired, "FILE",
     "save the history from such a JSON document (- for standard\n"
     "input); nothing is saved unless every field is right and\n"
     "the history is still the one it was exported from.\n"
     "Run vostrel --report afterwards to rewrite the report"},
    {"--restore", vostrel::Command::kRestore, vostrel::Operand::kRequired, "FILE",
     "put back such a document (a backup) over whatever the\n"
     "history now holds, saying what it replaced"},
};

constexpr vostrel::ProgramSyntax kSyntax{
    "vostedit",
    "Shows the board's statistics from vostrel.hst in the current directory on six\n"
    "80x25 pages and lets every number be corrected in place; Enter accepts each one,\n"
    "and the history is saved after the last. Ctrl-C leaves without saving. With\n"
    "standard output not a terminal, the pages are written as plain text.\n",
    kOptions};

}  // namespace

int main(int argc, char** argv) {
  using namespace vostrel;
  const ParsedCommand command = parse_command_line(kSyntax, arguments_after_name(argc, argv));
  switch (command.command) {
    case Command::kHelp:
    case Command::kVersion:
      return print_answer(command.text);
    case Command::kExport:
      return export_history(command.operand);
    case Command::kImport:
      return import_history(command.operand);
    case Command::kRestore:
      return restore_history(command.operand);
    case Command::kRefused:
    case Command::kCheck:  // not taken by the editor: refused by the parser
    case Command::kReport:
      std::fputs(command.text.c_str(), stderr);
      return kStatusBadArgument;
    case Command::kRun:
      break;
  }
  // A file size limit must fail the save with its message, not kill the run half-way.
  std::signal(SIGXFSZ, SIG_IGN);

  // The pages need the whole 80x25 screen: on a smaller one fields would be drawn off the
  // edge and edited blind. Refused before the screen or the history is touched.
  const std::string too_small = terminal_too_small("vostedit", stdout_terminal_size());
  if (!too_small.empty()) {
    std::fputs(too_small.c_str(), stderr);
    return 1;
  }

  ConfigRecord config;
  Board board;
  EditorRun run;
  if (!start_editor(&board, &config, &run.stats)) return 1;
  run.history_path = board.path(board.history_name());
  run.board_directory = board.shown_directory();
  // What ends the session unsaved is said of the board, as every message about it is.
  const auto unsaved = [&board](const std::string& message) {
    std::fprintf(stderr, "%s\n", about_board(board.shown_directory(), message).c_str());
  };

  TerminalConsole console("vostedit");
  try {
    run.before_save = [&console] { console.restore(); };
    const int status = edit_history(console, config, run);
    console.restore();
    return status;
  } catch (const InputEnded&) {
    console.clear_screen();
    console.restore();
    unsaved("vostedit: keyboard input ended; history not saved");
    return 1;
  } catch (const Interrupted& interrupted) {
    console.clear_screen();
    console.restore();
    reraise(interrupted.signal_number);
  } catch (const std::exception& failure) {
    console.clear_screen();
    console.restore();
    unsaved(std::string("vostedit: ") + failure.what() + "; history not saved");
    return 1;
  }
}
