// What one analyser run counts into: the record, the call in progress and the rate sums.
#pragma once

#include <cstdint>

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

}  // namespace vostrel
