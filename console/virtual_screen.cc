/*
 * Models the console as rows of code page 437 bytes with a 1-based cursor that write advances.
 * Every cursor change keeps it on the screen, which is why write can index cells_ unchecked. The
 * key queue is separate from the cells: drawing and clearing leave it alone.
 */
#include "console/virtual_screen.h"

#include "console/cp437.h"

namespace vostrel {
namespace {

std::vector<std::string> blank_cells() {
  return std::vector<std::string>(kScreenRows, std::string(kScreenColumns, ' '));
}

}  // namespace

VirtualScreen::VirtualScreen() : cells_(blank_cells()) {}

// The bell count also survives a clear.
void VirtualScreen::clear_screen() {
  cells_ = blank_cells();
  column_ = 1;
  row_ = 1;
}

void VirtualScreen::move_cursor(int column, int row) {
  // A bad coordinate drops the whole move; nothing is clamped.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
}

void VirtualScreen::write(std::string_view cp437) {
  // Like a DOS console: the cursor wraps straight after the last column, and moving below
  // the last row scrolls the screen up by one row.
  auto next_row = [this] {
    column_ = 1;
    if (row_ < kScreenRows) {
      ++row_;
    } else {
      // Erasing the top row and adding a blank one keeps the row count constant; row_ stays on the
      // last row.
      cells_.erase(cells_.begin());
      cells_.emplace_back(kScreenColumns, ' ');
    }
  };
  for (char c : cp437) {
    if (c == '\n') {
      next_row();
    } else if (c == '\a') {
      ++bells_;
    } else {
      // Stored before the cursor moves, so a byte written at column 80 of row 25 ends up in row 24
      // after the scroll.
      cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = c;
      if (column_ < kScreenColumns) {
        ++column_;
      } else {
        next_row();
      }
    }
  }
}

int VirtualScreen::read_key() {
  if (keys_.empty()) throw InputEnded{};
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void VirtualScreen::push_keys(std::string_view bytes) {
  // Without the cast, a byte such as 0xE9 would be queued as a negative number where char is
  // signed.
  for (char c : bytes) keys_.push_back(static_cast<unsigned char>(c));
}

void VirtualScreen::push_extended(int scan_code) {
  keys_.push_back(kKeyExtended);
  keys_.push_back(scan_code);
}

std::string VirtualScreen::row_text(int row) const {
  // at() throws std::out_of_range for a row off the screen, row 0 included, as its index wraps to
  // a huge value.
  return cells_.at(static_cast<size_t>(row - 1));
}

std::string VirtualScreen::row_utf8(int row) const {
  std::string text = row_text(row);
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return to_utf8(text);
}

}  // namespace vostrel
