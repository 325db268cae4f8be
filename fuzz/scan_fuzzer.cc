// The fast reading loop against the reference (reference::read_log) on the same bytes:
// any protocol table, any call in progress, any loaded rate tables, any SIMD level the
// processor has, stretches of any size from one byte up and up to four threads. Every counter,
// sum and sample count must agree, and so must the lines, the Ctrl-Z and the control bytes.
// With the digest taken as well (half the inputs, with windows down to one byte), the counts
// are the same and the digest is that of every byte of the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "analyser/scan/accounting.h"
#include "store/sha256.h"
#include "tests/support/scan_comparison.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vostrel;
  FuzzedDataProvider in(data, size);
  testing_util::Outcome reference;
  Analysis& a = reference.analysis;
  a.rate_class = in.ConsumeIntegralInRange<int>(-3, 14);
  a.config.last_protocol = in.ConsumeIntegralInRange<int>(-1, 9);
  for (int slot = 0; slot <= a.config.last_protocol; ++slot) {
    // Mostly real names, some longer than twelve characters, now and then anything.
    static const char* const kNames[] = {
        "Zmodem", "Ymodem", "Xmodem", "Kermit", "Ymodem-G", "SEAlink", "Zmodem-90-Moby-Turbo",
        "HS/Link"};
    std::string name = in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<int>(0, 7)]
                                        : in.ConsumeRandomLengthString(20);
    a.config.protocols[slot].name = name;
  }
  const int cells = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < cells; ++i) {
    const int r = in.ConsumeIntegralInRange<int>(0, kRateClasses - 1);
    const int c = in.ConsumeIntegralInRange<int>(0, kRateColumns - 1);
    a.stats.cps_average[r][c] = in.ConsumeIntegral<int32_t>();
    a.stats.cps_samples[r][c] = in.ConsumeIntegral<int16_t>();
  }
  ScanOptions options;
  options.level = kScanLevels[in.ConsumeIntegralInRange<size_t>(0, std::size(kScanLevels) - 1)];
  if (!scan_level_supported(options.level)) options.level = ScanLevel::kPortable;
  // Stretches are read and added up the same way on one thread; helper threads, dear to start
  // (more so under the address sanitizer), for one input in sixty-four: still thousands a
  // minute.
  options.threads =
      in.ConsumeIntegralInRange<int>(0, 63) == 0 ? in.ConsumeIntegralInRange<int>(2, 4) : 1;
  options.stretch_size = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(1, 64)
                                          : in.ConsumeIntegralInRange<size_t>(0, 5000);
  options.digest = in.ConsumeBool();
  if (options.digest) options.digest_window = in.ConsumeIntegralInRange<size_t>(0, 5000);
  const std::string log = in.ConsumeRemainingBytesAsString();
  // Stretches down to one byte for a short log; a long one in at most 128 stretches, each of
  // which costs a read and a tally whatever its size.
  if (options.stretch_size > 0)
    options.stretch_size = std::max(options.stretch_size, log.size() / 128 + 1);

  rebuild_cps_sums(&a);
  testing_util::Outcome fast;
  fast.analysis = a;
  // One file for the process, holding each input in turn.
  static testing_util::LogFile file;
  if (!file.hold(log)) {
    std::fprintf(stderr, "cannot hold the log in memory: %s\n", std::strerror(errno));
    std::abort();
  }
  testing_util::read_reference(file, reference);
  const int fd = file.rewound();
  if (fd < 0) {
    std::fprintf(stderr, "cannot rewind the log: %s\n", std::strerror(errno));
    std::abort();
  }
  const LogReading reading = fast_read_log(
      fd, &fast.analysis, [](int64_t) {}, options);
  testing_util::keep(reading, fast);
  if (!testing_util::difference(reference, fast).empty()) {
    std::fprintf(stderr, "fast and reference differ: %s\n",
                 testing_util::difference(reference, fast).c_str());
    std::abort();
  }
  if (options.digest && (reading.sha256 != sha256_hex(log) ||
                         reading.bytes_hashed != static_cast<int64_t>(log.size()))) {
    std::fprintf(stderr, "digest %s of %lld bytes, not that of the log\n", reading.sha256.c_str(),
                 static_cast<long long>(reading.bytes_hashed));
    std::abort();
  }
  return 0;
}
