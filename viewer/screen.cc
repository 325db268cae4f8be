#include "viewer/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "viewer/display_codes.h"

namespace vostrel {

bool row_shows_anything(const ScreenRow& row) {
  // Most rows are untouched since a clear or a scroll: one comparison settles those.
  if (std::memcmp(row.data(), kBlankRow.data(), sizeof row) == 0) return false;
  for (const Cell& cell : row) {
    const bool blank = cell.glyph == ' ' || cell.glyph == 0x00 || cell.glyph == 0xFF;
    if (!blank || (cell.colours & 0xF0) != 0) return true;
  }
  return false;
}

int Screen::rows_used() const {
  for (int r = kScreenRows; r >= 1; --r) {
    if (row_shows_anything(rows[static_cast<size_t>(r - 1)])) return r;
  }
  return 0;
}

namespace {

constexpr size_t kRows = kScreenRows;

class Player {
 public:
  explicit Player(const ScreenVisitor& visitor) : visitor_(visitor) {}

  // Each byte a glyph, as far as the cursor's row goes, then on the next row.
  void glyphs(std::string_view bytes) {
    constexpr size_t kColumns = kScreenColumns;
    while (!bytes.empty()) {
      const size_t count = std::min(bytes.size(), kColumns - column_);
      ScreenRow& cells = row(row_);
      for (size_t i = 0; i < count; ++i) {
        cells[column_ + i] = {static_cast<unsigned char>(bytes[i]), colours_};
      }
      handed_out_[ring(row_)] = false;
      drawn_ = true;
      bytes.remove_prefix(count);
      column_ += count;
      if (column_ == kColumns) newline();
    }
  }

  void newline() {
    column_ = 0;
    if (row_ + 1 < kRows) {
      ++row_;
      return;
    }
    gone(0);  // a blank row that scrolls away is an empty line between others
    // The rows are a ring, so a scroll moves its top instead of every row.
    top_ = (top_ + 1) % kRows;
    row(kRows - 1) = ScreenRow{};
    handed_out_[ring(kRows - 1)] = false;
    drawn_ = true;
  }

  void clear() {
    const size_t used = rows_used();
    for (size_t r = 0; r < used; ++r) gone(r);
    ring_.fill(ScreenRow{});
    handed_out_.fill(false);
    row_ = 0;
    column_ = 0;
    drawn_ = true;
  }

  void colours(uint8_t background, uint8_t foreground) {
    colours_ = static_cast<uint8_t>(background << 4 | foreground);
  }

  bool end_screen(bool paused) {
    // Rows 1 to 25: the ring from its top to its end, then from its start (two copies).
    const auto top = ring_.begin() + static_cast<std::ptrdiff_t>(top_);
    std::copy(ring_.begin(), top, std::copy(top, ring_.end(), screen_.rows.begin()));
    screen_.paused = paused;
    drawn_ = false;
    handed_out_.fill(true);
    return visitor_.screen(screen_);
  }

  bool drawn() const { return drawn_; }

 private:
  size_t ring(size_t r) const { return (top_ + r) % kRows; }
  ScreenRow& row(size_t r) { return ring_[ring(r)]; }

  size_t rows_used() {
    for (size_t r = kRows; r > 0; --r) {
      if (row_shows_anything(row(r - 1))) return r;
    }
    return 0;
  }

  // A row leaves the screen: the visitor hears of it unless it was part of a screen handed
  // out since it was last written, so no row is told twice.
  void gone(size_t r) {
    if (visitor_.row_gone && !handed_out_[ring(r)]) visitor_.row_gone(row(r));
  }

  const ScreenVisitor& visitor_;
  std::array<ScreenRow, kRows> ring_ = {};
  std::array<bool, kRows> handed_out_ = {};
  size_t top_ = 0;     // the ring's index of screen row 1
  size_t row_ = 0;     // 0-based screen row of the cursor
  size_t column_ = 0;  // 0-based; never 80: the glyph in column 80 moves on at once
  uint8_t colours_ = kDefaultColours;
  bool drawn_ = false;  // anything changed since the last screen was handed out
  Screen screen_;       // the one handed out, kept so that each pause fills it in place
};

}  // namespace

bool play_display(std::string_view text, const ScreenVisitor& visitor) {
  Player player(visitor);
  DisplayReader reader(text);
  DisplayItem item;
  while (reader.next(&item)) {
    switch (item.kind) {
      case DisplayKind::kText:
        player.glyphs(item.text);
        break;
      case DisplayKind::kNewline:
        player.newline();
        break;
      case DisplayKind::kColours:
        player.colours(item.background, item.foreground);
        break;
      case DisplayKind::kClear:
        player.clear();
        break;
      case DisplayKind::kPause:
        if (!player.end_screen(true)) return false;
        break;
    }
  }
  if (player.drawn() && !player.end_screen(false)) return false;
  return true;
}

}  // namespace vostrel
