// Screens as PNG pictures, drawn in the PC's 8x16 font by libansilove.
#pragma once

#include <string>

#include "viewer/play_display.h"

namespace vostrel {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// The PNG file of a frame: 640 pixels wide, 16 pixels for each of its rows_used() rows (one
// row for an empty frame), the sixteen PC colours with bright backgrounds. Returns false
// with one line in *err when the library fails.
bool screen_picture(const Frame& frame, std::string* png, std::string* err);

}  // namespace vostrel
