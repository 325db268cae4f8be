// Reading a number where a text begins, as the C library's strtol reads one, for the few places
// that take a count from text: the configuration's colour lines, the hour of a login line, the
// rate of a download line and a field the sysop typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vostrel {

// The white space the C library skips: blank, tab, newline, vertical tab, form feed, return.
inline bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool is_blank_or_tab(char c) {
  return c == ' ' || c == '\t';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal digits at the start of text, up to the first other character; value saturates
// at cap (cap >= 0), so that no run of digits overflows. Returns how many digits there were.
size_t leading_digits(std::string_view text, int64_t cap, int64_t* value);

// Leading white space (is_c_space, or with blanks_and_tabs only blanks and tabs), one optional
// sign, then digits up to the first other character; no digit gives 0. A number beyond 32 bits
// saturates at the nearest limit rather than wrapping to one that was never written.
int32_t leading_integer(std::string_view text, bool (*is_space)(char) = is_c_space);

}  // namespace vostrel
