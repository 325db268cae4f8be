#include "console/pc_screen.h"

#include <algorithm>
#include <cstring>

namespace vostrel {

bool row_shows_anything(const CellRow& row) {
  // Most rows are untouched since a clear or a scroll: one comparison settles those.
  if (std::memcmp(row.data(), kBlankRow.data(), sizeof row) == 0) return false;
  for (const Cell& cell : row) {
    const bool blank = cell.glyph == ' ' || cell.glyph == 0x00 || cell.glyph == 0xFF;
    if (!blank || (cell.colours & 0xF0) != 0) return true;
  }
  return false;
}

void PcScreen::clear() {
  ring_.fill(kBlankRow);
  seen_.fill(false);
  drawn_ = true;
  row_ = 0;
  column_ = 0;
}

void PcScreen::move_cursor(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = static_cast<size_t>(column - 1);
  row_ = static_cast<size_t>(row - 1);
}

void PcScreen::write_glyphs(std::string_view glyphs) {
  // As far as the cursor's row goes, then on the next row.
  while (!glyphs.empty()) {
    const size_t count = std::min(glyphs.size(), kColumns - column_);
    const size_t at = slot(static_cast<int>(row_) + 1);
    CellRow& cells = ring_[at];
    for (size_t i = 0; i < count; ++i) {
      cells[column_ + i] = {static_cast<unsigned char>(glyphs[i]), colours_};
    }
    seen_[at] = false;
    drawn_ = true;
    glyphs.remove_prefix(count);
    column_ += count;
    if (column_ == kColumns) newline();
  }
}

void PcScreen::newline() {
  column_ = 0;
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  if (leaving_) leaving_(ring_[top_], seen_[top_]);
  // The old top becomes the blank bottom row.
  ring_[top_] = kBlankRow;
  seen_[top_] = false;
  drawn_ = true;
  top_ = (top_ + 1) % kRows;
}

int PcScreen::rows_used() const {
  for (int r = kScreenRows; r >= 1; --r) {
    if (row_shows_anything(row(r))) return r;
  }
  return 0;
}

void PcScreen::copy_rows(std::array<CellRow, kScreenRows>* rows) const {
  // Rows 1 to 25: the ring from its top to its end, then from its start (two copies).
  const auto top = ring_.begin() + static_cast<std::ptrdiff_t>(top_);
  std::copy(ring_.begin(), top, std::copy(top, ring_.end(), rows->begin()));
}

void PcScreen::mark_seen() {
  seen_.fill(true);
  drawn_ = false;
}

}  // namespace vostrel
