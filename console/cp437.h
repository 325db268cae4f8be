// Code page 437, the board's character set: one byte, one screen cell.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

// The UTF-8 form of one code page 437 byte, for a terminal. Control bytes 0x00 to 0x1F and
// 0x7F pass through as themselves, so newline and bell keep their meaning.
std::string_view cp437_to_utf8(unsigned char byte);

// Every byte of a code page 437 text in its UTF-8 form.
std::string to_utf8(std::string_view cp437);

// The code page 437 bytes of a UTF-8 text, for writing box and block glyphs in the source
// as they look. ASCII passes through; a character with no code page 437 byte becomes "?".
std::string to_cp437(std::string_view utf8);

}  // namespace vostrel
