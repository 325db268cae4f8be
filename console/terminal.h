// The real console: ANSI sequences and UTF-8 on a Linux terminal, raw keyboard input.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/key_reader.h"
#include "console/memory_console.h"
#include "console/terminal_guard.h"
#include "console/transcript.h"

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
std::string repaint_sequence(const MemoryConsole& screen);

// How TerminalConsole shows the screens.
enum class ScreenOutput {
  kDetect,    // control sequences when standard output is a terminal, page_text otherwise
  kTerminal,  // control sequences whatever standard output is
  kPlain,     // page_text whatever standard output is
};

// The raw terminal: draws on standard output with control sequences and UTF-8 text translated
// from code page 437. Output is gathered in one buffer and written in one go when a key is
// read, at flush(), or when the object ends, so a screen appears whole. The screen is drawn
// again after a resize (a terminal made smaller than 80x25 shows a notice instead until it is
// large enough), and a stop asked for with SIGTSTP gives the terminal back until the run is
// continued.
class RawTerminalConsole final : public ScreenConsole {
 public:
  // program names the notice shown while the terminal is resized below 80x25.
  explicit RawTerminalConsole(const char* program);
  ~RawTerminalConsole() override;
  RawTerminalConsole(const RawTerminalConsole&) = delete;
  RawTerminalConsole& operator=(const RawTerminalConsole&) = delete;

  void clear_screen() override;
  void move_cursor(int column, int row) override;
  void write(std::string_view cp437) override;
  int read_key() override;
  void show_drawn(std::string terminal_bytes) override;
  void flush() override;
  void restore() override;

 private:
  // After a resize, or a stop and the return from it: the screen drawn again from shown_.
  void handle_screen_events();

  TerminalGuard guard_;
  KeyReader keys_;
  const char* program_;
  MemoryConsole shown_;  // what the terminal shows, once out_ is written
  std::string drawn_;    // when not empty, what the terminal shows instead (show_drawn)
  bool too_small_ = false;
  std::string out_;
};

// The console a program opens on its standard output: the raw terminal, or the plain
// transcript (TranscriptConsole) when standard output is not a terminal, as output asks. Keys
// come from standard input: raw mode without echo when it is a terminal (restored on
// destruction and on SIGINT, SIGTERM, SIGHUP and SIGQUIT, which then end the program by the
// same signal), plain bytes otherwise. The terminal's saved state belongs to one console at a
// time: while one exists, making another throws std::logic_error.
class TerminalConsole final : public ScreenConsole {
 public:
  explicit TerminalConsole(const char* program = "this program",
                           ScreenOutput output = ScreenOutput::kDetect);

  void clear_screen() override { screen_->clear_screen(); }
  void move_cursor(int column, int row) override { screen_->move_cursor(column, row); }
  void write(std::string_view cp437) override { screen_->write(cp437); }
  int read_key() override { return screen_->read_key(); }
  void show_drawn(std::string terminal_bytes) override {
    screen_->show_drawn(std::move(terminal_bytes));
  }
  void flush() override { screen_->flush(); }
  void restore() override { screen_->restore(); }

 private:
  std::unique_ptr<ScreenConsole> screen_;
};

// Screen control for programs that only print (the analyser): the sequences are written to
// standard output only when it is a terminal.
void clear_screen_if_terminal();
void move_cursor_if_terminal(int column, int row);

}  // namespace vostrel
