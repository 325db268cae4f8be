// Reading DOS text files: carriage returns are dropped wherever they stand, a Ctrl-Z byte
// ends the file, lines end with a newline.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

// The byte that ends a DOS text file (and an activity log): nothing after it belongs to it.
constexpr char kCtrlZ = '\x1A';

// Reads a whole file of at most limit bytes into *text as DOS text: CRs removed, everything
// from the first Ctrl-Z on dropped.
// Returns false when the file cannot be opened or read, is not a regular file (a FIFO would
// keep the reader waiting) or holds more than limit bytes, with why, when given, set to one
// line without a newline: "cannot open PATH: REASON", "cannot read PATH: REASON" or "PATH is
// not a regular file".
bool read_dos_text(const std::string& path, size_t limit, std::string* text,
                   std::string* why = nullptr);

// Removes CRs and cuts at the first Ctrl-Z (the same rules, on bytes already in memory).
std::string dos_text(std::string_view raw);

// The same rules in place, for a reader that takes a file block by block: drops the CRs of
// [data, data + size) and cuts at the first Ctrl-Z. Returns the new size; sets ended when a
// Ctrl-Z was met (nothing after it belongs to the file).
size_t strip_dos_text(char* data, size_t size, bool* ended);

// The lines of a text, each without its newline. A line is there when any character is left at
// its start: a last line without a newline counts, an empty text has no lines.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace vostrel
