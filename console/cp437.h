// Code page 437, the board's character set: one byte, one screen cell.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

// The UTF-8 form of the glyph a DOS screen shows for one code page 437 byte: 0x01 is a smiling
// face, 0x7F a house, 0x00 a blank. No byte maps to a terminal control character, so text
// from a file cannot drive the terminal.
std::string_view cp437_to_utf8(unsigned char byte);

// A code page 437 text in UTF-8: every byte as its glyph, except newline, which stays a
// newline.
std::string to_utf8(std::string_view cp437);

// The code page 437 bytes of a UTF-8 text, for writing box and block glyphs in the source
// as they look. ASCII passes through; a character with no code page 437 byte becomes "?".
std::string to_cp437(std::string_view utf8);

}  // namespace vostrel
