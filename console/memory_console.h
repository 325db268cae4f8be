// An in-memory console: a PC screen, bells, and a queue of keys. Tests draw on it; the
// terminal keeps one as its record of what it shows.
#pragma once

#include <deque>
#include <string>

#include "console/console.h"
#include "console/pc_screen.h"

namespace vostrel {

class MemoryConsole : public Console {
 public:
  void clear_screen() override;
  void move_cursor(int column, int row) override;
  void write(std::string_view cp437) override;
  // Returns the queued keys in order; throws InputEnded when none is left.
  int read_key() override;

  // Queue keys: plain bytes, and extended keys as {0, scan}.
  void push_keys(std::string_view bytes);
  void push_extended(int scan_code);

  // Row (1-based) as 80 code page 437 bytes.
  std::string row_text(int row) const;
  // Row as UTF-8 with trailing blanks removed, for comparing with expected lines.
  std::string row_utf8(int row) const;
  int cursor_column() const { return screen_.cursor_column(); }
  int cursor_row() const { return screen_.cursor_row(); }
  int bells() const { return bells_; }
  bool keys_left() const { return !keys_.empty(); }

 private:
  PcScreen screen_;
  int bells_ = 0;
  std::deque<int> keys_;
};

}  // namespace vostrel
