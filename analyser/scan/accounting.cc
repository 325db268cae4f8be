/*
 * Turns each cell's stored average and sample count back into a sum before the logs are read, and
 * divides sum by count again after the last one. finish_rates uses whatever the sums hold, so
 * rebuild_cps_sums must come first.
 */
#include "analyser/scan/accounting.h"

#include <algorithm>
#include <cstdint>

#include "store/wrap.h"

namespace vostrel {

void rebuild_cps_sums(Analysis* analysis) {
  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      const int64_t samples = analysis->stats.cps_samples[row][column];
      // Widened before the product: 2000000000 * 100 would not fit in 32 bits.
      analysis->cps_running_sum[row][column] =
          static_cast<int64_t>(analysis->stats.cps_average[row][column]) * samples;
      analysis->cps_sample_count[row][column] = samples;
    }
  }
}

void finish_rates(Analysis* analysis) {
  StatsRecord& stats = analysis->stats;
  const int last = protocol_count(analysis->config) - 1;
  int32_t downloads = stats.other_downloads;
  int32_t uploads = stats.other_uploads;
  for (int slot = 0; slot <= last; ++slot) {
    downloads = wrap_add(downloads, stats.protocol_downloads[slot]);
    uploads = wrap_add(uploads, stats.protocol_uploads[slot]);
  }
  analysis->total_downloads = downloads;
  analysis->total_uploads = uploads;

  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      const int64_t count = analysis->cps_sample_count[row][column];
      // Without samples the loaded average stays. The division truncates toward zero: 1001 / 2
      // gives 500.
      if (count > 0)
        stats.cps_average[row][column] =
            static_cast<int32_t>(analysis->cps_running_sum[row][column] / count);
      // The history of a cell weighs as at most 100 rates in the next run.
      stats.cps_samples[row][column] = static_cast<int16_t>(std::min<int64_t>(count, 100));
    }
  }
}

}  // namespace vostrel
