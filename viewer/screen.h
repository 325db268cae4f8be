// What a caller's PC screen shows while the board sends a display file: 80 columns by 25
// rows of code page 437 cells, each with its colours.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "console/console.h"

namespace vostrel {

// Background in the high four bits, foreground in the low four: the PC's attribute byte.
constexpr uint8_t kDefaultColours = 0x07;  // light grey on black, a cleared screen's colours

struct Cell {
  unsigned char glyph = ' ';
  uint8_t colours = kDefaultColours;
  bool operator==(const Cell&) const = default;
};

using ScreenRow = std::array<Cell, kScreenColumns>;

// A row as a clear or a scroll leaves it: spaces, light grey on black.
inline constexpr ScreenRow kBlankRow{};

// Whether a row shows anything: a cell that is not a blank (space, 0, 255) on black.
bool row_shows_anything(const ScreenRow& row);

struct Screen {
  std::array<ScreenRow, kScreenRows> rows;
  bool paused = false;  // ended by "@PAUSE@" (otherwise by the end of the file)
  // Rows 1 to the last one that shows anything; 0 for an empty screen.
  int rows_used() const;
};

struct ScreenVisitor {
  // A row leaves the screen, scrolled off the top or cleared away (the rows up to the last
  // one that shows anything), in the order shown; not told of a row that has been part of a
  // screen handed out since it was last written.
  std::function<void(const ScreenRow&)> row_gone;
  // The screen as it stands at a pause, or at the end of the file when anything was drawn
  // after the last pause. Returning false ends the show there.
  std::function<bool(const Screen&)> screen;
};

// Plays a display file's text (DOS text: no CRs, cut at Ctrl-Z) onto the screen as a PC
// shows it, telling the visitor about each screen. A newline goes to column 1 of the next
// row; a glyph written in column 80 moves the cursor to the next row at once, so a line of
// exactly 80 columns is followed by an empty row; below row 25 the screen scrolls. "@CLS@"
// blanks the screen to light grey on black and puts the cursor home; the colours of the text
// that follows stay as they were. Every byte other than a newline is a glyph. Returns false
// when the visitor ended the show.
bool play_display(std::string_view text, const ScreenVisitor& visitor);

}  // namespace vostrel
