// vostedit: corrects the cumulative statistics of vostrel.hst on six console pages.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/terminal.h"
#include "editor/history_text.h"
#include "editor/options.h"
#include "editor/run.h"
#include "store/board_message.h"

namespace {

// --export, --import and --restore: memory that cannot be had ends them like any failure,
// with one line and the history as it was.
int run_history_text(vostrel::EditorCommand command, const std::string& file) {
  using namespace vostrel;
  try {
    switch (command) {
      case EditorCommand::kExport:
        return export_history(file);
      case EditorCommand::kImport:
        return import_history(file);
      default:
        return restore_history(file);
    }
  } catch (const std::bad_alloc&) {
    std::fputs("vostedit: out of memory; history not saved\n", stderr);
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vostrel;
  const EditorOptions command = parse_editor_options(arguments_after_name(argc, argv));
  switch (command.command) {
    case EditorCommand::kHelp:
    case EditorCommand::kVersion:
      return print_answer(command.text);
    case EditorCommand::kExport:
    case EditorCommand::kImport:
    case EditorCommand::kRestore:
      return run_history_text(command.command, command.file);
    case EditorCommand::kRefused:
      std::fputs(command.text.c_str(), stderr);
      return kStatusBadArgument;
    case EditorCommand::kRun:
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
    EditorSteps steps(console);
    const int status = edit_history(console, config, run, steps);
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
  } catch (const std::bad_alloc&) {
    // what() names the C++ type, which says nothing to a sysop.
    console.clear_screen();
    console.restore();
    unsaved("vostedit: out of memory; history not saved");
    return 1;
  } catch (const std::exception& failure) {
    console.clear_screen();
    console.restore();
    unsaved(std::string("vostedit: ") + failure.what() + "; history not saved");
    return 1;
  }
}
