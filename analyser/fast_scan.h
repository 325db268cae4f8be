// The analyser's fast reading loop: activity logs read in large blocks, split into the same
// pieces and counted with exactly the results of classify_line, on one thread or, for a large
// log, on several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "analyser/analysis.h"
#include "analyser/log_reading.h"
#include "store/stats_record.h"

namespace vostrel {

// How wide the byte comparisons are; the widest the processor offers is taken at run time.
enum class ScanLevel { kPortable, kSse2, kAvx2 };
ScanLevel best_scan_level();
bool scan_level_supported(ScanLevel level);
const char* scan_level_name(ScanLevel level);

// rate_class of a part of a log read on its own before its first login line: the class of
// the call in progress is only known once the parts before it are counted.
constexpr int kUnknownRateClass = -1000;

// What one stretch of a log adds up to. Plain data, filled by the scanners.
struct ScanTally {
  StatsRecord stats;  // counters; cps_average and cps_samples stay unused
  int64_t cps_sum[kRateClasses][kRateColumns];
  int64_t cps_count[kRateClasses][kRateColumns];
  int rate_class;
  // Before the first login line of a stretch that began with kUnknownRateClass: the MNP lines
  // seen so far (2 means two or more; a third changes nothing) and the downloads, summed as
  // they would count for each class the stretch may begin with (after no MNP line), or for the
  // classes 0 to 4 raised by one MNP line, which have no ceiling.
  int mnp_before_login;
  bool saw_login;
  int64_t pending_sum[kRateClasses][kRateColumns];
  int64_t pending_count[kRateClasses][kRateColumns];
  int64_t pending_mnp_sum[kRateColumns];
  int64_t pending_mnp_count[kRateColumns];
  int64_t lines;          // pieces read, for the line number
  int64_t control_bytes;  // is_control_byte among the bytes handed to the scanner
};

// The protocol table as the scanners search it.
struct ScanProtocols {
  struct Name {
    // The names zero-padded, compared a word at a time; one longer than a piece never
    // matches and is kept as its size alone.
    char padded_words[128];
    size_t padded_size;
    char prefixed_words[128];
    size_t prefixed_size;
    // Two positions of padded whose bytes screen for it (blanks are everywhere in a log).
    size_t screen_a;
    size_t screen_b;
  };
  int last;  // -1 to 9
  Name names[kProtocolSlots];
};
ScanProtocols scan_protocols(const ConfigRecord& config);

// A log being read: its tally and the line cut across two blocks.
struct ScanState {
  static constexpr size_t kPiece = 99;
  // Wide loads read this far past a piece; every buffer handed to a scanner has it.
  static constexpr size_t kSlack = 256;
  // A line still open at the end of a block is handed back to the caller (to come again with
  // the next block) while it is shorter than this; a longer one is taken piece by piece.
  static constexpr size_t kCarryLimit = 4096;

  const ScanProtocols* protocols;
  ScanTally* tally;
  // The first seen bytes of the data handed to the scanner were handed to it before (the
  // start of a line carried over) and are not counted again as control bytes.
  size_t seen;
  bool in_line;  // piece[0, piece_size) is the start of a line whose end is still to come
  size_t piece_size;
  alignas(64) char piece[kPiece + kSlack];
};

// Counts the lines of raw log bytes [data, data + size) (CRs still in, no Ctrl-Z; size + kSlack
// bytes readable). Returns how many bytes were taken; the rest, the start of a line, must come
// again at the front of the next call. With end set everything is taken and the last line is
// finished as the log's last.
using ScanFunction = size_t (*)(const char* data, size_t size, bool end, ScanState& state);
ScanFunction scan_function(ScanLevel level);

// The level's functions one by one, for the tests.
size_t scan_portable(const char* data, size_t size, bool end, ScanState& state);
size_t scan_sse2(const char* data, size_t size, bool end, ScanState& state);
size_t scan_avx2(const char* data, size_t size, bool end, ScanState& state);

// Sets up a tally: counters zero, rates from the run's sums (a stretch read in order from the
// start of the analysis) or all zero (one read apart, counted into the run later).
void start_tally(ScanTally& tally, const Analysis* from, int rate_class);

// Adds a tally of a stretch read apart to the run, in the order of the log.
void merge_tally(const ScanTally& tally, Analysis& analysis);

// Puts the sums of a tally started from the run back into it.
void finish_tally(const ScanTally& tally, Analysis& analysis);

struct ScanOptions {
  ScanLevel level = best_scan_level();
  int threads = 0;          // 0: as many as pay for this log on the processors we may use
  size_t segment_size = 0;  // 0: chosen from the log's size and the threads (for tests)
};

// Reads an open log to its end and counts it into the analysis, as read_log does.
// on_progress(lines) is called now and then with the number of lines read so far.
LogReading fast_read_log(int fd, Analysis& analysis,
                         const std::function<void(int64_t)>& on_progress,
                         const ScanOptions& options = {});

// The processors this process may run on.
int usable_processors();

}  // namespace vostrel
