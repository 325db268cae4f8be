#include "console/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "console/cp437.h"
#include "console/posix_io.h"

namespace vostrel {
namespace {

std::string cursor_sequence(int column, int row) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row, column);
  return buffer;
}

bool on_screen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

constexpr std::string_view kClearSequence = "\x1b[H\x1b[2J";

}  // namespace

std::string repaint_sequence(const MemoryConsole& screen) {
  std::string out(kClearSequence);
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string text = screen.row_utf8(row);
    if (!text.empty()) out += cursor_sequence(1, row) + text;
  }
  return out + cursor_sequence(screen.cursor_column(), screen.cursor_row());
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

RawTerminalConsole::RawTerminalConsole(const char* program) : program_(program) {}

RawTerminalConsole::~RawTerminalConsole() {
  restore();
}

void RawTerminalConsole::clear_screen() {
  shown_.clear_screen();
  drawn_.clear();
  out_ += kClearSequence;
}

void RawTerminalConsole::move_cursor(int column, int row) {
  shown_.move_cursor(column, row);
  if (on_screen(column, row)) out_ += cursor_sequence(column, row);
}

void RawTerminalConsole::write(std::string_view cp437) {
  shown_.write(cp437);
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

void RawTerminalConsole::show_drawn(std::string terminal_bytes) {
  shown_.clear_screen();
  out_ += terminal_bytes;
  drawn_ = std::move(terminal_bytes);
}

void RawTerminalConsole::flush() {
  // A terminal too small for the screen shows its notice until it is large enough again;
  // what is drawn meanwhile lands in shown_ only.
  if (too_small_) out_.clear();
  if (out_.empty()) return;
  write_all(STDOUT_FILENO, out_);
  out_.clear();
}

void RawTerminalConsole::restore() {
  flush();
  guard_.restore();
}

void RawTerminalConsole::handle_screen_events() {
  if (guard_.take_stop()) {
    // The shell gets its terminal back as it was, with the cursor below the page.
    write_all(STDOUT_FILENO, cursor_sequence(1, kScreenRows));
    guard_.stop_until_continued();
  }
  if (guard_.take_redraw()) {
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

int RawTerminalConsole::read_key() {
  flush();
  for (;;) {
    const KeyEvent event = keys_.next(guard_);
    if (event.kind == KeyEvent::Kind::kKey) return event.value;
    if (event.kind == KeyEvent::Kind::kEndingSignal) {
      restore();
      throw Interrupted{event.value};
    }
    handle_screen_events();
  }
}

namespace {

std::unique_ptr<ScreenConsole> open_screen(const char* program, ScreenOutput output) {
  const bool plain =
      output == ScreenOutput::kPlain || (output == ScreenOutput::kDetect && !stdout_is_terminal());
  if (plain) return std::make_unique<TranscriptConsole>();
  return std::make_unique<RawTerminalConsole>(program);
}

}  // namespace

TerminalConsole::TerminalConsole(const char* program, ScreenOutput output)
    : screen_(open_screen(program, output)) {}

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

}  // namespace vostrel
