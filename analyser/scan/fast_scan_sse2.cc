// The scanner with 16-byte SSE2 comparisons, which every x86-64 processor has.
#include "analyser/scan/fast_scan_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#define VOSTREL_SCAN_LEVEL sse2
#include "analyser/scan/fast_scan_core.inc"

namespace vostrel::sse2 {
namespace {

struct Ops {
  static constexpr size_t kWidth = 16;
  using Vec = __m128i;
  // The unaligned load lets p be any address; an aligned one would fault off a 16-byte boundary.
  static Vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec splat(char c) { return _mm_set1_epi8(c); }
  // An equal byte becomes 0xFF and any other 0, so bits needs only the top bit of each.
  static Vec eq(Vec v, Vec c) { return _mm_cmpeq_epi8(v, c); }
  static Vec both(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec either(Vec a, Vec b) { return _mm_or_si128(a, b); }
  // Byte 0 gives bit 0, and only the low 16 bits can be set, so mask64 can join four results
  // without overlap.
  static uint64_t bits(Vec v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
  // All 64 bytes from p must be readable, whatever the matches.
  static uint64_t mask64(const char* p, char c) {
    const Vec cv = splat(c);
    const uint64_t a = bits(eq(load(p), cv));
    const uint64_t b = bits(eq(load(p + 16), cv));
    const uint64_t d = bits(eq(load(p + 32), cv));
    const uint64_t e = bits(eq(load(p + 48), cv));
    // A match at p + 35 is bit 3 of d and lands on bit 35.
    return a | (b << 16) | (d << 32) | (e << 48);
  }
};

}  // namespace
}  // namespace vostrel::sse2

namespace vostrel {

size_t scan_sse2(const char* data, size_t size, bool end, ScanState& state) {
  return sse2::scan<sse2::Ops>(data, size, end, state);
}

}  // namespace vostrel

#else

namespace vostrel {

// Not an x86-64 build: never chosen (scan_level_supported says so).
size_t scan_sse2(const char* data, size_t size, bool end, ScanState& state) {
  return scan_portable(data, size, end, state);
}

}  // namespace vostrel

#endif
