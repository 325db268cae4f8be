#include "analyser/accounting.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "analyser/classifier.h"
#include "analyser/line_rules.h"
#include "store/decimal.h"
#include "store/wrap.h"

namespace vostrel {

namespace {

// The configured slots are 0..last_protocol; a damaged value must not reach past the tables.
int last_slot(const Analysis& analysis) {
  return std::clamp(analysis.config.last_protocol, -1, kProtocolSlots - 1);
}

// True when the line holds text followed directly by a newline.
bool contains_before_newline(std::string_view line, std::string_view text) {
  for (size_t nl = line.find('\n'); nl != std::string_view::npos; nl = line.find('\n', nl + 1))
    if (line.substr(0, nl).ends_with(text)) return true;
  return false;
}

void count_download(std::string_view line, Analysis& analysis) {
  StatsRecord& stats = analysis.stats;
  const int last = last_slot(analysis);
  int column = last + 1;
  for (int slot = 0; slot <= last; ++slot) {
    const ProtocolSlot& protocol = analysis.config.protocols[slot];
    if (has_protocol_name(protocol) && contains(line, protocol.padded_name)) {
      column = slot;
      break;
    }
  }
  if (column <= last)
    bump(stats.protocol_downloads[column]);
  else
    bump(stats.other_downloads);

  // Without a known speed (or past the last row after a second MNP line) the rate has no
  // row to go to; the download still counts above.
  const int row = analysis.rate_class;
  if (row < 0 || row >= kRateClasses) return;
  const int32_t rate = download_rate(line, row);
  if (rate <= 0) return;
  int64_t& sum = analysis.cps_running_sum[row][column];
  // A cell whose loaded average was negative keeps refusing rates until its sum is positive.
  if (sum + rate <= 0) return;
  sum += rate;
  ++analysis.cps_sample_count[row][column];
}

void count_upload(std::string_view line, Analysis& analysis) {
  StatsRecord& stats = analysis.stats;
  const int last = last_slot(analysis);
  // The name as the last word of the line wins over a name met earlier in it.
  for (int slot = 0; slot <= last; ++slot) {
    const ProtocolSlot& protocol = analysis.config.protocols[slot];
    if (has_protocol_name(protocol) && contains_before_newline(line, protocol.prefixed_name)) {
      bump(stats.protocol_uploads[slot]);
      return;
    }
  }
  for (int slot = 0; slot <= last; ++slot) {
    const ProtocolSlot& protocol = analysis.config.protocols[slot];
    if (has_protocol_name(protocol) && contains(line, protocol.padded_name)) {
      bump(stats.protocol_uploads[slot]);
      return;
    }
  }
  bump(stats.other_uploads);
}

}  // namespace

int32_t download_rate(std::string_view line, int rate_class) {
  const int at = find_text(line, kRateMarker);
  if (at < 0) return -1;
  int64_t value = 0;
  const size_t digits = leading_digits(line.substr(static_cast<size_t>(at) + kRateMarker.size()),
                                       kLargestRate + 1, value);
  if (digits == 0 || value > kLargestRate) return -1;
  const auto rate = static_cast<int32_t>(value);
  if (rate_class >= 0 && rate_class < kClassesWithCeiling && rate > kRateCeiling[rate_class])
    return 0;
  return rate;
}

void rebuild_cps_sums(Analysis& analysis) {
  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      const int64_t samples = analysis.stats.cps_samples[row][column];
      analysis.cps_running_sum[row][column] =
          static_cast<int64_t>(analysis.stats.cps_average[row][column]) * samples;
      analysis.cps_sample_count[row][column] = samples;
    }
  }
}

void account_transfer(std::string_view line, Analysis& analysis) {
  if (contains(line, kDownloaded))
    count_download(line, analysis);
  else
    count_upload(line, analysis);
}

void finish_rates(Analysis& analysis) {
  StatsRecord& stats = analysis.stats;
  const int last = last_slot(analysis);
  int32_t downloads = stats.other_downloads;
  int32_t uploads = stats.other_uploads;
  for (int slot = 0; slot <= last; ++slot) {
    downloads = wrap_add(downloads, stats.protocol_downloads[slot]);
    uploads = wrap_add(uploads, stats.protocol_uploads[slot]);
  }
  analysis.total_downloads = downloads;
  analysis.total_uploads = uploads;

  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      const int64_t count = analysis.cps_sample_count[row][column];
      if (count > 0)
        stats.cps_average[row][column] =
            static_cast<int32_t>(analysis.cps_running_sum[row][column] / count);
      // The history of a cell weighs as at most 100 rates in the next run.
      stats.cps_samples[row][column] = static_cast<int16_t>(std::min<int64_t>(count, 100));
    }
  }
}

}  // namespace vostrel
