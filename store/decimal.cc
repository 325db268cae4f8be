/*
 * Reads decimal numbers by clamping after each digit; the signed reader works on a 64-bit
 * magnitude and applies the sign last.
 */
#include "store/decimal.h"

#include <algorithm>

namespace vostrel {

size_t leading_digits(std::string_view text, int64_t cap, int64_t* value) {
  *value = 0;
  size_t i = 0;
  for (; i < text.size() && is_digit(text[i]); ++i)
    *value = std::min<int64_t>(*value * 10 + (text[i] - '0'), cap);
  return i;
}

int32_t leading_integer(std::string_view text, bool (*is_space)(char)) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The negative range reaches one further, so the cap depends on the sign: "2147483648" gives
  // 2147483647, but "-2147483648" is kept.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  leading_digits(text.substr(i), limit, &magnitude);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace vostrel
