// The forms a screen takes: terminal bytes with or without colours, text for a pipe, and the
// cells in the PC's video memory layout for drawing pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/play_display.h"

namespace vostrel {

// The SGR sequence that gives a terminal a cell's colours. Light grey on black, the PC's own
// default, is the terminal's default (SGR 0), so that what a clear leaves blank and what the
// file writes in those colours look the same. Otherwise the sixteen PC colours: foregrounds 0
// to 7 as 30 to 37 and 8 to 15 as the bright 90 to 97, backgrounds 0 to 7 as 40 to 47 and 8
// to 15 as the bright 100 to 107 (the PC's bright backgrounds, not blinking). Written at out,
// which has room for kSequenceRoom bytes; returns its length.
constexpr size_t kSequenceRoom = 16;  // "\x1b[97;107m" and snprintf's NUL
size_t put_colour_sequence(uint8_t colours, char* out);

// One row as UTF-8 text added to the end of *out (no string of its own for each row). Without
// colours the trailing blanks are dropped; with colours every cell up to the last one that
// differs from a blank on black keeps its colours, and the row ends with SGR 0 when it set
// any.
void append_row_text(const CellRow& row, bool colours, std::string* out);

// Bytes that draw the screen on a terminal from nothing: the colours reset, the screen
// cleared, each row that shows anything put in place; the colours are reset at the end.
std::string terminal_screen(const Frame& screen, bool colours);

// The prompt of a pause on the bottom row: "-- more (q ends) --" on a cleared row 25.
extern const char kMorePrompt[];
std::string more_prompt_sequence(bool colours);

// Rows 1 to rows of the screen as the PC's video memory holds them: for each cell its glyph
// byte, then its attribute byte (background in the high four bits, foreground in the low).
std::string screen_cells(const Frame& screen, int rows);

}  // namespace vostrel
