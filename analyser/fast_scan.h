// The run's reader of an activity log: read in large blocks, split into the pieces of the
// reading rules and counted, on one thread or, for a large log, on several at once. It must
// count exactly as the reference reader (analyser/reference/), which the tests and the scan
// fuzz target compare it with. How it works: fast_scan_internal.h and docs/performance.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "analyser/analysis.h"
#include "analyser/log_reading.h"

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
};

// Reads an open log to its end and counts it into the analysis, as the reference does.
// on_progress(lines) is called now and then with the number of lines read so far.
LogReading fast_read_log(int fd, Analysis* analysis,
                         const std::function<void(int64_t)>& on_progress,
                         const ScanOptions& options = {});

// The processors this process may run on.
int usable_processors();

}  // namespace vostrel
