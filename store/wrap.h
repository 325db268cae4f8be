// Two's complement arithmetic on the record's 32-bit counters. The board's counters wrap
// like the 32-bit integers they are stored as; signed overflow in C++ is undefined, so the
// wrap is computed through unsigned arithmetic.
#pragma once

#include <cstdint>

namespace vostrel {

inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Adds one to a counter, wrapping from INT32_MAX to INT32_MIN.
inline void bump(int32_t* counter) {
  *counter = wrap_add(*counter, 1);
}

// (count * 100) / denominator in 32-bit arithmetic: the product keeps its low 32 bits, the
// quotient truncates toward zero. A zero denominator gives 0. INT32_MIN / -1 wraps to
// INT32_MIN instead of trapping.
inline int32_t percentage(int32_t count, int32_t denominator) {
  if (denominator == 0) return 0;
  int32_t product = wrap_mul(count, 100);
  if (denominator == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(product));
  return product / denominator;
}

// The low 16 bits of a value read as a signed 16-bit integer: what "%3d" of a 16-bit
// percentage prints.
inline int16_t low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

}  // namespace vostrel
