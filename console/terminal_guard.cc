#include "console/terminal_guard.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace vostrel {
namespace {

// The first four end the run (SIGQUIT can still come from another process, though not from
// the keyboard). The last three, taken only on a terminal, leave the screen to be drawn
// again: the terminal was resized (SIGWINCH), another process asks for a stop (SIGTSTP; the
// keyboard's Ctrl-Z is a typed key), the run goes on after any stop (SIGCONT).
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kEndingSignals = 4;

// The process has one keyboard and one screen, so the saved state is the process's too; it
// belongs to the one guard that exists at a time (g_owner).
const TerminalGuard* g_owner = nullptr;
volatile std::sig_atomic_t g_signal = 0;  // the signal that ends the run
volatile std::sig_atomic_t g_redraw = 0;
volatile std::sig_atomic_t g_stop = 0;
struct sigaction g_old_actions[kSignalCount];
bool g_installed[kSignalCount] = {};
struct termios g_saved_termios;
struct termios g_raw_termios;

void on_signal(int sig) {
  if (sig == SIGWINCH || sig == SIGCONT) {
    g_redraw = 1;
  } else if (sig == SIGTSTP) {
    g_stop = 1;
  } else {
    g_signal = sig;
  }
}

bool screen_event() {
  return g_redraw != 0 || g_stop != 0;
}

sigset_t our_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

// The ending signals always; the screen's only when there is a terminal to draw again.
void install_handlers(size_t first, size_t end) {
  if (first == 0) g_signal = 0;
  g_redraw = 0;
  g_stop = 0;
  for (size_t i = first; i < end; ++i) {
    if (sigaction(kSignals[i], nullptr, &g_old_actions[i]) != 0) continue;
    // A signal ignored on entry (nohup) stays ignored.
    if (g_old_actions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    action.sa_mask = our_signals();
    action.sa_flags = 0;  // no SA_RESTART: a blocked read has to come back with EINTR
    g_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

bool uninstall_handlers() {
  bool any = false;
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (!g_installed[i]) continue;
    sigaction(kSignals[i], &g_old_actions[i], nullptr);
    g_installed[i] = false;
    any = true;
  }
  return any;
}

void set_attributes(const struct termios& attributes) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &attributes) != 0 && errno == EINTR) {
  }
}

// Stops the process as SIGTSTP's default would, and returns once it is continued.
void stop_process() {
  struct sigaction ours = {};
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  if (sigaction(SIGTSTP, &stop, &ours) != 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigset_t old_mask;
  pthread_sigmask(SIG_UNBLOCK, &set, &old_mask);
  raise(SIGTSTP);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace

TerminalGuard::TerminalGuard() {
  if (g_owner != nullptr) throw std::logic_error("a TerminalConsole is already in use");
  g_owner = this;
  install_handlers(0, kEndingSignals);
  if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
    struct termios raw = g_saved_termios;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    // ISIG stays on, so Ctrl-C still raises SIGINT.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // Ctrl-\ and Ctrl-Z are keys like any other control key: as signals the first would end
    // the program with the terminal left raw and the second stop it holding the keyboard.
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw_termios = raw;
    set_attributes(raw);
    raw_ = true;
    install_handlers(kEndingSignals, kSignalCount);
  }
}

TerminalGuard::~TerminalGuard() {
  restore();
  g_owner = nullptr;
}

// The signals stay blocked except inside ppoll, so one that comes just before the wait is seen
// by the flag test and one that comes during it ends the wait.
TerminalGuard::Wait TerminalGuard::wait_for_input(int timeout_ms) const {
  const sigset_t block = our_signals();
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  Wait result = Wait::kReady;
  for (;;) {
    if (g_signal != 0 || screen_event()) {
      result = Wait::kSignal;
      break;
    }
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    struct timespec delay = {timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    const int ready = ppoll(&fd, 1, timeout_ms < 0 ? nullptr : &delay, &old_mask);
    if (ready < 0 && errno == EINTR) continue;
    // An error of poll itself is left to read() to report.
    result = ready == 0 ? Wait::kTimeout : Wait::kReady;
    break;
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return result;
}

int TerminalGuard::take_ending_signal() {
  const int sig = g_signal;
  g_signal = 0;
  return sig;
}

bool TerminalGuard::take_stop() {
  if (g_stop == 0) return false;
  g_stop = 0;
  return true;
}

bool TerminalGuard::take_redraw() {
  if (g_redraw == 0) return false;
  g_redraw = 0;
  return true;
}

void TerminalGuard::stop_until_continued() {
  set_attributes(g_saved_termios);
  stop_process();
  set_attributes(g_raw_termios);
  g_redraw = 1;
}

void TerminalGuard::restore() {
  if (raw_) {
    set_attributes(g_saved_termios);
    raw_ = false;
  }
  if (uninstall_handlers()) {
    // A signal that came while no key was awaited is not lost: it takes its own course now
    // that the terminal is back.
    const int sig = take_ending_signal();
    if (sig != 0) raise(sig);
  }
}

[[noreturn]] void reraise(int sig) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the default action did not end the program
}

}  // namespace vostrel
