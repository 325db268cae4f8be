// What one analyser run counts into: the record, the call in progress and the rate sums.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/config.h"
#include "store/stats_record.h"

namespace vostrel {

// rate_class of a call with no known speed: a local login, an unknown speed, or no login yet.
// Adding 5 for MNP leaves it as it is.
constexpr int kNoRateClass = -1;

struct Analysis {
  StatsRecord stats;
  ConfigRecord config;
  int rate_class = kNoRateClass;
  // Running sums and sample counts behind cps_average, for this run only. Kept in 64 bits so
  // that no number of downloads in one run wraps them.
  int64_t cps_running_sum[kRateClasses][kRateColumns] = {};
  int64_t cps_sample_count[kRateClasses][kRateColumns] = {};
  int32_t total_downloads = 0;
  int32_t total_uploads = 0;
};

// Index of the first occurrence of pattern in text, or -1; empty text or pattern give -1.
int find_text(std::string_view text, std::string_view pattern);
inline bool contains(std::string_view text, std::string_view pattern) {
  return find_text(text, pattern) >= 0;
}

// Counts one log line (at most 99 characters, newline included when it fitted, no CR).
void classify_line(std::string_view line, Analysis& analysis);

// Sums and counts behind the loaded averages: sum = average * samples.
void rebuild_cps_sums(Analysis& analysis);

// A detail line holding "* File [": a download or an upload.
void account_transfer(std::string_view line, Analysis& analysis);

// The rate a download line carries after " (CPS = ": decimal digits up to the first other
// character; -1 when there is no marker, no digit, or a value above 32767. A rate over the
// ceiling of rate_class 0 to 4 gives 0.
int32_t download_rate(std::string_view line, int rate_class);

// Totals, new averages and capped sample counts after the last log.
void finish_rates(Analysis& analysis);

}  // namespace vostrel
