// Decoding the bytes a Linux terminal sends into the keys the programs expect.
#pragma once

#include <string_view>
#include <vector>

namespace vostrel {

struct KeyDecode {
  std::vector<int> keys;  // key codes, extended keys as 0 then the scan code
  size_t consumed = 0;    // bytes used; the rest is an unfinished sequence
};

// Decodes as many complete keys as bytes holds. CR is Enter (13); LF is Enter too, for
// scripted input; 127 and 8 are Backspace (8); ESC [ D / ESC O D Left (0,75), ESC [ C / ESC O C
// Right (0,77), ESC [ 2 ~ Insert (0,82), ESC [ 3 ~ Delete (0,83); the other keys of a PC
// keyboard (Up, Down, Home, End, PgUp, PgDn, F1 to F12) as 0 and their PC scan codes too.
// Every other complete escape sequence (modified keys) is dropped. An ESC that could still begin a sequence is left unconsumed
// unless at_end is true (no more bytes came within the escape delay): then a lone ESC is the
// key 27, and an unfinished sequence is dropped.
KeyDecode decode_keys(std::string_view bytes, bool at_end);

}  // namespace vostrel
