// The plain transcript: the screens as text for a standard output that is not a terminal.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_reader.h"
#include "console/memory_console.h"
#include "console/terminal_guard.h"

namespace vostrel {

// A screen as plain text for standard output that is not a terminal: its rows down to the
// last one that holds anything, each in UTF-8 without trailing blanks and ending in "\n",
// then one empty line to part it from the next page. No control sequence at all.
std::string page_text(const MemoryConsole& screen);

// Writes nothing but text: each screen as page_text once it waits for its first key, so that
// `vostedit < keys > pages.txt` is a readable transcript. Keys come as they do for the raw
// terminal (the keyboard may still be one, and is then in raw mode); a resize has nothing to
// draw again, a stop still gives the terminal back until the run is continued.
class TranscriptConsole final : public ScreenConsole {
 public:
  TranscriptConsole() = default;
  ~TranscriptConsole() override;
  TranscriptConsole(const TranscriptConsole&) = delete;
  TranscriptConsole& operator=(const TranscriptConsole&) = delete;

  void clear_screen() override;
  void move_cursor(int column, int row) override;
  void write(std::string_view cp437) override;
  int read_key() override;
  // Only the screen is cleared: the bytes are the terminal's, not the transcript's.
  void show_drawn(std::string terminal_bytes) override;
  void flush() override;
  void restore() override;

 private:
  TerminalGuard guard_;
  KeyReader keys_;
  MemoryConsole shown_;
  std::string out_;
  bool page_written_ = false;  // the screen since the last clear has been written
};

}  // namespace vostrel
