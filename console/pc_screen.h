// What a PC's 80x25 text screen shows: code page 437 cells, each with its colours, and the
// cursor, kept as a DOS console keeps them. The console's tests draw on it, the terminal keeps
// one as its record of what it shows, and vostview plays display files onto it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "console/console.h"

namespace vostrel {

// Background in the high four bits, foreground in the low four: the PC's attribute byte.
constexpr uint8_t kDefaultColours = 0x07;  // light grey on black, a cleared screen's colours

struct Cell {
  unsigned char glyph = ' ';
  uint8_t colours = kDefaultColours;
  bool operator==(const Cell&) const = default;
};

using CellRow = std::array<Cell, kScreenColumns>;

// A row as a clear or a scroll leaves it: spaces, light grey on black.
inline constexpr CellRow kBlankRow{};

// Whether a row shows anything: a cell that is not a blank (space, 0, 255) on black.
bool row_shows_anything(const CellRow& row);

class PcScreen {
 public:
  // Told of the top row as it scrolls away, and whether it was seen (see seen()).
  using RowLeaving = std::function<void(const CellRow& row, bool seen)>;

  PcScreen() = default;
  explicit PcScreen(RowLeaving leaving) : leaving_(std::move(leaving)) {}

  // Every row blank, the cursor home; the colours of what follows stay as they were.
  void clear();
  // Columns 1 to 80, rows 1 to 25; a position off the screen is ignored.
  void move_cursor(int column, int row);
  void set_colours(uint8_t colours) { colours_ = colours; }
  // Each byte a glyph in the current colours. A glyph written in column 80 moves the cursor
  // to the next row at once, so a line of exactly 80 columns is followed by an empty row.
  void write_glyphs(std::string_view glyphs);
  // The cursor to column 1 of the next row; below row 25 the screen scrolls up by one row.
  void newline();

  // Row 1 to 25.
  const CellRow& row(int row) const { return ring_[slot(row)]; }
  // Rows 1 to the last one that shows anything; 0 for an empty screen.
  int rows_used() const;
  // Rows 1 to 25 copied to *rows.
  void copy_rows(std::array<CellRow, kScreenRows>* rows) const;
  int cursor_column() const { return static_cast<int>(column_) + 1; }
  int cursor_row() const { return static_cast<int>(row_) + 1; }

  // Whether the row stands as it stood at the last mark_seen: not written, scrolled in or
  // cleared since. No row is seen before the first mark.
  bool seen(int row) const { return seen_[slot(row)]; }
  // Whether anything was written, scrolled or cleared since the last mark_seen (or the start).
  bool drawn() const { return drawn_; }
  void mark_seen();

 private:
  static constexpr size_t kRows = kScreenRows;
  static constexpr size_t kColumns = kScreenColumns;

  // The rows are a ring, so a scroll moves its top instead of every row.
  size_t slot(int row) const { return (top_ + static_cast<size_t>(row - 1)) % kRows; }

  RowLeaving leaving_;
  std::array<CellRow, kRows> ring_ = {};
  std::array<bool, kRows> seen_ = {};
  bool drawn_ = false;
  size_t top_ = 0;     // the ring's index of row 1
  size_t row_ = 0;     // 0-based row of the cursor
  size_t column_ = 0;  // 0-based; never 80: the glyph in column 80 moves on at once
  uint8_t colours_ = kDefaultColours;
};

}  // namespace vostrel
