// The scanner with plain 64-bit integer operations, for any processor.
#include <bit>
#include <cstdint>
#include <cstring>

#define VOSTREL_SCAN_LEVEL portable
#include "analyser/scan/fast_scan_core.inc"

namespace vostrel::portable {
namespace {

// The first byte of a load must be its lowest (x86-64, arm64 and the other little-endian
// machines Debian builds for).
static_assert(std::endian::native == std::endian::little, "bits() counts byte 0 as bit 0");

// Eight bytes at a time: a byte equal to the one looked for becomes 0x80, any other 0.
struct Ops {
  static constexpr size_t kWidth = 8;
  using Vec = uint64_t;
  static Vec load(const char* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static Vec splat(char c) { return 0x0101010101010101ULL * static_cast<unsigned char>(c); }
  static Vec eq(Vec v, Vec c) {
    const Vec x = v ^ c;
    const Vec low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((x & low7) + low7) | x | low7);
  }
  static Vec both(Vec a, Vec b) { return a & b; }
  static Vec either(Vec a, Vec b) { return a | b; }
  // One bit per byte, little-endian: byte 0 is bit 0.
  static uint64_t bits(Vec v) { return ((v >> 7) * 0x0102040810204080ULL) >> 56; }
  static uint64_t mask64(const char* p, char c) {
    const Vec cv = splat(c);
    uint64_t m = 0;
    for (size_t i = 0; i < 64; i += 8) m |= bits(eq(load(p + i), cv)) << i;
    return m;
  }
};

}  // namespace
}  // namespace vostrel::portable

namespace vostrel {

size_t scan_portable(const char* data, size_t size, bool end, ScanState& state) {
  return portable::scan<portable::Ops>(data, size, end, state);
}

}  // namespace vostrel
