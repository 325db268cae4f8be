/*
 * Splits written text between a screen, which takes glyphs and newlines, and a bell count, and
 * answers key reads from a queue that must be filled beforehand.
 */
#include "console/memory_console.h"

#include "console/cp437.h"

namespace vostrel {

void MemoryConsole::clear_screen() {
  screen_.clear();
}

void MemoryConsole::move_cursor(int column, int row) {
  screen_.move_cursor(column, row);
}

void MemoryConsole::write(std::string_view cp437) {
  while (!cp437.empty()) {
    const size_t end = cp437.find_first_of("\n\a");
    // With no control byte left, end is npos and substr yields the whole rest.
    screen_.write_glyphs(cp437.substr(0, end));
    if (end == std::string_view::npos) break;
    if (cp437[end] == '\n') {
      screen_.newline();
    } else {
      ++bells_;
    }
    cp437.remove_prefix(end + 1);
  }
}

int MemoryConsole::read_key() {
  if (keys_.empty()) throw InputEnded{};
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void MemoryConsole::push_keys(std::string_view bytes) {
  // The cast keeps bytes from 0x80 up positive where char is signed.
  for (char c : bytes) keys_.push_back(static_cast<unsigned char>(c));
}

void MemoryConsole::push_extended(int scan_code) {
  keys_.push_back(kKeyExtended);
  keys_.push_back(scan_code);
}

std::string MemoryConsole::row_text(int row) const {
  std::string text;
  for (const Cell& cell : screen_.row(row)) text += static_cast<char>(cell.glyph);
  return text;
}

std::string MemoryConsole::row_utf8(int row) const {
  std::string text = row_text(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return to_utf8(text);
}

}  // namespace vostrel
