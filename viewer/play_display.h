// A display file played onto the PC screen that a caller sees while the board sends it.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "console/pc_screen.h"

namespace vostrel {

// The screen as it stands at a pause, or at the end of the file.
struct Frame {
  std::array<CellRow, kScreenRows> rows;
  bool paused = false;  // ended by "@PAUSE@" (otherwise by the end of the file)
  // Rows 1 to the last one that shows anything; 0 for an empty screen.
  int rows_used() const;
};

struct FrameVisitor {
  // A row leaves the screen, scrolled off the top or cleared away (the rows up to the last
  // one that shows anything), in the order shown; not told of a row that has been part of a
  // frame handed out since it was last written.
  std::function<void(const CellRow&)> row_gone;
  // The frame at a pause, or at the end of the file when anything was drawn after the last
  // pause. Returning false ends the show there.
  std::function<bool(const Frame&)> frame;
};

// Plays a display file's text (DOS text: no CRs, cut at Ctrl-Z) onto the screen as a PC
// shows it, telling the visitor about each frame. A newline goes to column 1 of the next
// row; a glyph written in column 80 moves the cursor to the next row at once, so a line of
// exactly 80 columns is followed by an empty row; below row 25 the screen scrolls. "@CLS@"
// blanks the screen to light grey on black and puts the cursor home; the colours of the text
// that follows stay as they were. Every byte other than a newline is a glyph. Returns false
// when the visitor ended the show.
bool play_display(std::string_view text, const FrameVisitor& visitor);

}  // namespace vostrel
