// The text console both programs draw on: 80 columns by 25 rows, code page 437 cells.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// Key codes as read_key returns them: a byte, or 0 followed by a scan code.
constexpr int kKeyExtended = 0;
constexpr int kKeyEnter = 13;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEscape = 27;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanInsert = 82;
constexpr int kScanDelete = 83;

// Thrown by read_key when the keyboard stream has ended (closed, end of file).
struct InputEnded {};
// Thrown by read_key when SIGINT, SIGTERM or SIGHUP arrived while waiting for a key.
struct Interrupted {
  int signal_number;
};

class Console {
 public:
  virtual ~Console() = default;
  // Blanks the screen; the cursor goes to column 1, row 1.
  virtual void clear_screen() = 0;
  // Columns 1 to 80, rows 1 to 25; a position off the screen is ignored.
  virtual void move_cursor(int column, int row) = 0;
  // Code page 437 text at the cursor: each byte one cell, "\n" to column 1 of the next row,
  // "\a" (7) rings the bell without moving the cursor.
  virtual void write(std::string_view cp437) = 0;
  // One key without echo: a byte, or 0 and then the scan code of an extended key. Pending
  // output is shown first.
  virtual int read_key() = 0;
};

// A console on the process's own standard output and keyboard, as TerminalConsole opens one:
// the raw terminal or the plain transcript.
class ScreenConsole : public Console {
 public:
  // For a program that draws its screens itself, with colours: terminal bytes that draw the
  // whole screen from nothing (UTF-8 text, control sequences). They replace what was shown and
  // are what draws the screen again after a resize or a stop, until the next clear_screen.
  virtual void show_drawn(std::string terminal_bytes) = 0;
  // Writes what was gathered.
  virtual void flush() = 0;
  // Gives the terminal back (cooked mode, echo on) and the signals their earlier handling
  // now; safe to call more than once. A signal that came while no key was awaited, and so was
  // never reported as Interrupted, is raised again here rather than lost.
  virtual void restore() = 0;
};

}  // namespace vostrel
