// The run's reader of an activity log: read in large blocks, split into the pieces of the
// reading rules and counted, on one thread or, for a large log, on several at once. It must
// count exactly as the reference reader (tests/reference/), which the tests and the scan
// fuzz target compare it with. How it works: fast_scan_internal.h and docs/performance.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "analyser/scan/analysis.h"
#include "analyser/scan/log_reading.h"

namespace vostrel {

// How wide the byte comparisons are; the widest the processor offers is taken at run time.
enum class ScanLevel { kPortable, kSse2, kAvx2, kNeon };
// Every level, whether this processor has it or not.
constexpr ScanLevel kScanLevels[] = {ScanLevel::kPortable, ScanLevel::kSse2, ScanLevel::kAvx2,
                                     ScanLevel::kNeon};
ScanLevel best_scan_level();
bool scan_level_supported(ScanLevel level);
const char* scan_level_name(ScanLevel level);

struct ScanOptions {
  ScanLevel level = best_scan_level();
  int threads = 0;          // 0: as many as pay for this log on the processors we may use
  size_t stretch_size = 0;  // 0: chosen from the log's size and the threads (for tests)
  // Also takes the SHA-256 of the bytes read, from the blocks the counting reads (LogReading's
  // sha256 and bytes_hashed): one read of the log for both.
  bool digest = false;
  // How far past the bytes hashed the copies kept for the digest may reach; 0: the default
  // (for tests: a small one keeps threads waiting for their turn).
  size_t digest_window = 0;
};

// Reads an open log to its end and counts it into the analysis, as the reference does.
// on_progress(lines) is called now and then with the number of lines read so far.
// With options.digest the reading also hashes every byte it reads, from where fd stands (the
// start of a file just opened) to the end of the file as it met it: past a Ctrl-Z too, which
// ends only the counting. Every byte counted is a byte hashed, from the same read. A read that
// fails, for the counting or the digest, fails the reading; copies for the digest that cannot
// be had throw std::bad_alloc, with the analysis as it was.
LogReading fast_read_log(int fd, Analysis* analysis,
                         const std::function<void(int64_t)>& on_progress,
                         const ScanOptions& options = {});

// The processors this process may run on.
int usable_processors();

}  // namespace vostrel
