// The scanner with 16-byte NEON (Advanced SIMD) comparisons, which every arm64 processor has.
#include "analyser/scan/fast_scan_internal.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#define VOSTREL_SCAN_LEVEL neon
#include "analyser/scan/fast_scan_core.inc"

namespace vostrel::neon {
namespace {

struct Ops {
  static constexpr size_t kWidth = 16;
  using Vec = uint8x16_t;
  static Vec load(const char* p) { return vld1q_u8(reinterpret_cast<const uint8_t*>(p)); }
  static Vec splat(char c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
  static Vec eq(Vec v, Vec c) { return vceqq_u8(v, c); }
  static Vec both(Vec a, Vec b) { return vandq_u8(a, b); }
  static Vec either(Vec a, Vec b) { return vorrq_u8(a, b); }
  // NEON has no byte mask instruction: each byte's bit is weighed (1 to 128 in each half) and
  // the halves are summed.
  static Vec weighed(Vec v) {
    static constexpr uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    return vandq_u8(v, vld1q_u8(kWeights));
  }
  static uint64_t bits(Vec v) {
    const Vec w = weighed(v);
    return vaddv_u8(vget_low_u8(w)) | (static_cast<uint64_t>(vaddv_u8(vget_high_u8(w))) << 8);
  }
  static uint64_t mask64(const char* p, char c) {
    const Vec cv = splat(c);
    const Vec a = weighed(eq(load(p), cv));
    const Vec b = weighed(eq(load(p + 16), cv));
    const Vec d = weighed(eq(load(p + 32), cv));
    const Vec e = weighed(eq(load(p + 48), cv));
    // Three pairwise additions leave the sum of each run of eight bytes, in order, in the
    // first eight bytes: the 64 bits, byte 0 lowest.
    Vec s = vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(d, e));
    s = vpaddq_u8(s, s);
    return vgetq_lane_u64(vreinterpretq_u64_u8(s), 0);
  }
};

}  // namespace
}  // namespace vostrel::neon

namespace vostrel {

size_t scan_neon(const char* data, size_t size, bool end, ScanState& state) {
  return neon::scan<neon::Ops>(data, size, end, state);
}

}  // namespace vostrel

#else

namespace vostrel {

// Not an arm64 build: never chosen (scan_level_supported says so).
size_t scan_neon(const char* data, size_t size, bool end, ScanState& state) {
  return scan_portable(data, size, end, state);
}

}  // namespace vostrel

#endif
