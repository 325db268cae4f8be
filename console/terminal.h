// The real console: ANSI sequences and UTF-8 on a Linux terminal, raw keyboard input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/virtual_screen.h"

namespace vostrel {

bool stdout_is_terminal();

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// The size of the terminal on standard output; zero when it is not a terminal or does not
// say.
TerminalSize stdout_terminal_size();

// The line that refuses a terminal too small for the 80x25 screens, or "" when it is large
// enough or its size is unknown.
std::string terminal_too_small(const char* program, TerminalSize size);

// What draws a screen again from nothing: the clear, each row that holds anything, then the
// cursor where it was.
std::string repaint_sequence(const VirtualScreen& screen);

// A screen as plain text for standard output that is not a terminal: its rows down to the
// last one that holds anything, each in UTF-8 without trailing blanks and ending in "\n",
// then one empty line to part it from the next page. No control sequence at all.
std::string page_text(const VirtualScreen& screen);

// Draws on standard output. Output is gathered in one buffer and written in one go when a
// key is read, at flush(), or when the object ends, so a screen appears whole. Text is
// translated from code page 437 to UTF-8. Keys come from standard input: raw mode without
// echo when it is a terminal (restored on destruction and on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT, which then end the program by the same signal), plain bytes otherwise. On a
// terminal the screen is drawn again after a resize (a terminal made smaller than 80x25 shows
// a notice instead until it is large enough), and a stop asked for with SIGTSTP gives the
// terminal back until the run is continued. When standard output is not a terminal, nothing
// but text is written: each screen as page_text once it waits for its first key, so that
// `vostedit < keys > pages.txt` is a readable transcript.
enum class ScreenOutput {
  kDetect,    // control sequences when standard output is a terminal, page_text otherwise
  kTerminal,  // control sequences whatever standard output is
  kPlain,     // page_text whatever standard output is
};

class TerminalConsole : public Console {
 public:
  // program names the notice shown while the terminal is resized below 80x25. The terminal's
  // saved state belongs to one console at a time: while one exists, making another throws
  // std::logic_error.
  explicit TerminalConsole(const char* program = "this program",
                           ScreenOutput output = ScreenOutput::kDetect);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clear_screen() override;
  void move_cursor(int column, int row) override;
  void write(std::string_view cp437) override;
  int read_key() override;
  // For a program that draws its screens itself, with colours: terminal bytes that draw the
  // whole screen from nothing (UTF-8 text, control sequences). They replace what was shown and
  // are what draws the screen again after a resize or a stop, until the next clear_screen.
  void show_drawn(std::string terminal_bytes);
  void flush();
  // Gives the terminal back (cooked mode, echo on) and the signals their earlier
  // handling now; safe to call more than once. A signal that came while no key was awaited,
  // and so was never reported as Interrupted, is raised again here rather than lost.
  void restore();

 private:
  // After a resize, or a stop and the return from it: the screen drawn again from shown_.
  void handle_screen_events();

  const char* program_;
  VirtualScreen shown_;  // what the terminal shows, once out_ is written
  std::string drawn_;    // when not empty, what the terminal shows instead (show_drawn)
  bool too_small_ = false;
  std::string out_;
  std::vector<int> pending_keys_;
  std::string pending_bytes_;
  bool raw_ = false;
  bool plain_ = false;         // standard output is not a terminal
  bool page_written_ = false;  // plain: the screen since the last clear has been written
};

// Screen control for programs that only print (the analyser): the sequences are written to
// standard output only when it is a terminal.
void clear_screen_if_terminal();
void move_cursor_if_terminal(int column, int row);

// Ends the program by sig with its default action, as if the handler had never been there;
// for after the cleanup that follows Interrupted.
[[noreturn]] void reraise(int sig);

}  // namespace vostrel
