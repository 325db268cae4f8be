// The scanner with 32-byte AVX2 comparisons. This file alone is built for AVX2; it is called
// only when the processor has it (scan_level_supported).
#include "analyser/scan/fast_scan_internal.h"

#if defined(__AVX2__)
#include <immintrin.h>

#define VOSTREL_SCAN_LEVEL avx2
#include "analyser/scan/fast_scan_core.inc"

namespace vostrel::avx2 {
namespace {

struct Ops {
  static constexpr size_t kWidth = 32;
  using Vec = __m256i;
  static Vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec splat(char c) { return _mm256_set1_epi8(c); }
  static Vec eq(Vec v, Vec c) { return _mm256_cmpeq_epi8(v, c); }
  static Vec both(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec either(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static uint64_t bits(Vec v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
  static uint64_t mask64(const char* p, char c) {
    const Vec cv = splat(c);
    return bits(eq(load(p), cv)) | (bits(eq(load(p + 32), cv)) << 32);
  }
};

}  // namespace
}  // namespace vostrel::avx2

namespace vostrel {

size_t scan_avx2(const char* data, size_t size, bool end, ScanState& state) {
  return avx2::scan<avx2::Ops>(data, size, end, state);
}

}  // namespace vostrel

#else

namespace vostrel {

size_t scan_avx2(const char* data, size_t size, bool end, ScanState& state) {
  return scan_portable(data, size, end, state);
}

}  // namespace vostrel

#endif
