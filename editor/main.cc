// vostedit: corrects the cumulative statistics of vostrel.hst on six console pages.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "console/terminal.h"
#include "editor/run.h"

int main() {
  using namespace vostrel;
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
  HistoryLock lock;
  if (!start_editor(config, lock)) return 1;

  TerminalConsole console("vostedit");
  try {
    EditorRun run;
    run.before_save = [&console] { console.restore(); };
    const int status = edit_history(console, config, run);
    console.restore();
    return status;
  } catch (const InputEnded&) {
    console.clear_screen();
    console.restore();
    std::fputs("vostedit: keyboard input ended; history not saved\n", stderr);
    return 1;
  } catch (const Interrupted& interrupted) {
    console.clear_screen();
    console.restore();
    reraise(interrupted.signal_number);
  } catch (const std::exception& failure) {
    console.clear_screen();
    console.restore();
    std::fprintf(stderr, "vostedit: %s; history not saved\n", failure.what());
    return 1;
  }
}
