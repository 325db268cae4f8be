// What a process has only one of: the keyboard's terminal settings and the handling of the
// signals that end a run or ask for the screen to be drawn again.
#pragma once

namespace vostrel {

// Held by the one console that exists at a time. On creation: the ending signals (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) are caught, and when standard input is a terminal it is put in raw
// mode without echo and the screen's signals (SIGWINCH, SIGTSTP, SIGCONT) are caught too. A
// signal ignored on entry (nohup) stays ignored. restore(), or the end of the guard, gives all
// of it back.
class TerminalGuard {
 public:
  // Throws std::logic_error while another guard exists: a second one would save the raw state
  // of the first as the one to give back, and its end would hand the first's signals to nobody.
  TerminalGuard();
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Whether standard input is in raw mode (it is a terminal and not yet restored).
  bool raw() const { return raw_; }

  enum class Wait { kReady, kTimeout, kSignal };
  // Waits for standard input, at most timeout_ms (-1: for good). kSignal when one of the
  // caught signals came, before the wait or during it.
  Wait wait_for_input(int timeout_ms) const;

  // The ending signal that came, or 0; once taken it is no longer raised by restore().
  int take_ending_signal();
  // Whether a stop was asked for (SIGTSTP) since the last look.
  bool take_stop();
  // Whether the screen is to be drawn again (a resize, the return from a stop).
  bool take_redraw();

  // The terminal as it was before, the process stopped as SIGTSTP's default would, and raw
  // mode again once continued; the screen is then due to be drawn again. In an orphaned
  // process group the stop is discarded and this returns at once.
  void stop_until_continued();

  // Cooked mode, echo on and the signals' earlier handling, now; safe to call more than once.
  // An ending signal that came and was never taken is raised again here rather than lost.
  void restore();

 private:
  bool raw_ = false;
};

// Ends the program by sig with its default action, as if the handler had never been there;
// for after the cleanup that follows Interrupted.
[[noreturn]] void reraise(int sig);

}  // namespace vostrel
