#include "console/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "console/cp437.h"
#include "console/keys.h"
#include "console/posix_io.h"

namespace vostrel {
namespace {

// How long the bytes of an escape sequence may trail its ESC; a lone Escape waits this long.
constexpr int kEscapeDelayMs = 50;

// The first four end the run (SIGQUIT can still come from another process, though not from
// the keyboard). The last three, taken only on a terminal, leave the screen to be drawn
// again: the terminal was resized (SIGWINCH), another process asks for a stop (SIGTSTP; the
// keyboard's Ctrl-Z is a typed key), the run goes on after any stop (SIGCONT).
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kEndingSignals = 4;

// The process has one keyboard and one screen, so the saved state is the process's too; it
// belongs to the one TerminalConsole that exists at a time (g_owner).
const TerminalConsole* g_owner = nullptr;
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

enum class Wait { kReady, kTimeout, kSignal };

// Waits for standard input. The signals stay blocked except inside ppoll, so one that comes
// just before the wait is seen by the flag test and one that comes during it ends the wait.
Wait wait_for_input(int timeout_ms) {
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

void decode_pending(std::string& bytes, std::vector<int>& keys, bool at_end) {
  const KeyDecode decoded = decode_keys(bytes, at_end);
  keys.insert(keys.end(), decoded.keys.begin(), decoded.keys.end());
  bytes.erase(0, decoded.consumed);
}

[[noreturn]] void throw_interrupted(TerminalConsole& console) {
  const int sig = g_signal;
  g_signal = 0;  // reported now, so restore() must not raise it again
  console.restore();
  throw Interrupted{sig};
}

std::string cursor_sequence(int column, int row) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row, column);
  return buffer;
}

bool on_screen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

constexpr std::string_view kClearSequence = "\x1b[H\x1b[2J";

// Stops the process as SIGTSTP's default would, and returns once it is continued. In an
// orphaned process group the stop is discarded and this returns at once.
void stop_until_continued() {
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

std::string repaint_sequence(const VirtualScreen& screen) {
  std::string out(kClearSequence);
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string text = screen.row_utf8(row);
    if (!text.empty()) out += cursor_sequence(1, row) + text;
  }
  return out + cursor_sequence(screen.cursor_column(), screen.cursor_row());
}

std::string page_text(const VirtualScreen& screen) {
  int last = kScreenRows;
  while (last > 0 && screen.row_utf8(last).empty()) --last;
  std::string text;
  for (int row = 1; row <= last; ++row) text += screen.row_utf8(row) + "\n";
  return text + "\n";
}

bool stdout_is_terminal() {
  return isatty(STDOUT_FILENO) == 1;
}

TerminalSize stdout_terminal_size() {
  struct winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

std::string terminal_too_small(const char* program, TerminalSize size) {
  // A terminal that gives no size may well be large enough; it is taken as it is.
  if (size.columns <= 0 || size.rows <= 0) return "";
  if (size.columns >= kScreenColumns && size.rows >= kScreenRows) return "";
  char line[128];
  std::snprintf(line, sizeof line, "%s needs a terminal of at least %dx%d; this one is %dx%d\n",
                program, kScreenColumns, kScreenRows, size.columns, size.rows);
  return line;
}

TerminalConsole::TerminalConsole(const char* program, ScreenOutput output)
    : program_(program),
      plain_(output == ScreenOutput::kPlain ||
             (output == ScreenOutput::kDetect && !stdout_is_terminal())) {
  // A second console would save the raw state of the first as the one to give back, and its
  // end would hand the first's signals to nobody.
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

TerminalConsole::~TerminalConsole() {
  restore();
  g_owner = nullptr;
}

void TerminalConsole::clear_screen() {
  shown_.clear_screen();
  page_written_ = false;
  drawn_.clear();
  if (!plain_) out_ += kClearSequence;
}

void TerminalConsole::move_cursor(int column, int row) {
  shown_.move_cursor(column, row);
  if (!plain_ && on_screen(column, row)) out_ += cursor_sequence(column, row);
}

void TerminalConsole::write(std::string_view cp437) {
  shown_.write(cp437);
  if (plain_) return;
  for (char c : cp437) {
    if (c == '\n') {
      out_ += "\r\n";  // output processing is off in raw mode
    } else if (c == '\a') {
      out_ += '\a';
    } else {
      out_ += cp437_to_utf8(static_cast<unsigned char>(c));
    }
  }
}

void TerminalConsole::show_drawn(std::string terminal_bytes) {
  shown_.clear_screen();
  if (!plain_) out_ += terminal_bytes;
  drawn_ = std::move(terminal_bytes);
}

void TerminalConsole::flush() {
  // A terminal too small for the screen shows its notice until it is large enough again;
  // what is drawn meanwhile lands in shown_ only.
  if (too_small_) out_.clear();
  if (out_.empty()) return;
  write_all(STDOUT_FILENO, out_);
  out_.clear();
}

void TerminalConsole::restore() {
  flush();
  if (raw_) {
    set_attributes(g_saved_termios);
    raw_ = false;
  }
  if (uninstall_handlers()) {
    // A signal that came while no key was awaited is not lost: it takes its own course now
    // that the terminal is back.
    const int sig = g_signal;
    g_signal = 0;
    if (sig != 0) raise(sig);
  }
}

void TerminalConsole::handle_screen_events() {
  if (g_stop != 0) {
    g_stop = 0;
    // The shell gets its terminal back as it was, with the cursor below the page.
    if (!plain_) write_all(STDOUT_FILENO, cursor_sequence(1, kScreenRows));
    set_attributes(g_saved_termios);
    stop_until_continued();
    set_attributes(g_raw_termios);
    g_redraw = 1;
  }
  if (g_redraw != 0) {
    g_redraw = 0;
    if (plain_) return;  // a transcript has nothing to draw again
    std::string notice = terminal_too_small(program_, stdout_terminal_size());
    too_small_ = !notice.empty();
    if (too_small_) {
      notice.pop_back();  // the newline: raw mode would not return to the first column
      write_all(STDOUT_FILENO, std::string(kClearSequence) + notice);
    } else {
      write_all(STDOUT_FILENO, drawn_.empty() ? repaint_sequence(shown_) : drawn_);
    }
  }
}

int TerminalConsole::read_key() {
  if (plain_ && !page_written_) {
    // The page is drawn whole by now: it goes into the transcript as it stands.
    out_ += page_text(shown_);
    page_written_ = true;
  }
  flush();
  for (;;) {
    if (!pending_keys_.empty()) {
      const int key = pending_keys_.front();
      pending_keys_.erase(pending_keys_.begin());
      return key;
    }
    // Bytes left over are the start of an escape sequence; the rest of it comes at once or
    // not at all.
    const Wait wait = wait_for_input(pending_bytes_.empty() ? -1 : kEscapeDelayMs);
    if (wait == Wait::kSignal) {
      if (g_signal != 0) throw_interrupted(*this);
      handle_screen_events();
      continue;
    }
    if (wait == Wait::kTimeout) {
      decode_pending(pending_bytes_, pending_keys_, true);
      continue;
    }
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      pending_bytes_.append(buffer, static_cast<size_t>(got));
      decode_pending(pending_bytes_, pending_keys_, false);
      continue;
    }
    if (got < 0 && errno == EINTR) {
      if (g_signal != 0) throw_interrupted(*this);
      handle_screen_events();
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // End of file, or the terminal is gone (EIO): what is left is all there will be.
    decode_pending(pending_bytes_, pending_keys_, true);
    if (pending_keys_.empty()) throw InputEnded{};
  }
}

void clear_screen_if_terminal() {
  if (!stdout_is_terminal()) return;
  std::fflush(stdout);  // keep order with anything printed through stdio
  write_all(STDOUT_FILENO, kClearSequence);
}

void move_cursor_if_terminal(int column, int row) {
  if (!stdout_is_terminal() || !on_screen(column, row)) return;
  std::fflush(stdout);
  write_all(STDOUT_FILENO, cursor_sequence(column, row));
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
