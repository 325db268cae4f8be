#include "tests/reference/transfers.h"

#include <cstdint>
#include <string_view>

#include "analyser/scan/accounting.h"
#include "analyser/scan/line_rules.h"
#include "store/decimal.h"
#include "store/wrap.h"
#include "tests/reference/classifier.h"

namespace vostrel::reference {

namespace {

// True when the line holds text followed directly by a newline.
bool contains_before_newline(std::string_view line, std::string_view text) {
  for (size_t nl = line.find('\n'); nl != std::string_view::npos; nl = line.find('\n', nl + 1))
    if (line.substr(0, nl).ends_with(text)) return true;
  return false;
}

void count_download(std::string_view line, Analysis* analysis) {
  StatsRecord& stats = analysis->stats;
  const int last = protocol_count(analysis->config) - 1;
  int column = last + 1;
  for (int slot = 0; slot <= last; ++slot) {
    const ProtocolSlot& protocol = analysis->config.protocols[slot];
    if (has_protocol_name(protocol) && contains(line, protocol.padded_name())) {
      column = slot;
      break;
    }
  }
  if (column <= last)
    bump(&stats.protocol_downloads[column]);
  else
    bump(&stats.other_downloads);

  // Without a known speed (or past the last row after a second MNP line) the rate has no
  // row to go to; the download still counts above.
  const int row = analysis->rate_class;
  if (row < 0 || row >= kRateClasses) return;
  const int32_t rate = download_rate(line, row);
  if (rate <= 0) return;
  int64_t& sum = analysis->cps_running_sum[row][column];
  // A cell whose loaded average was negative keeps refusing rates until its sum is positive.
  if (sum + rate <= 0) return;
  sum += rate;
  ++analysis->cps_sample_count[row][column];
}

void count_upload(std::string_view line, Analysis* analysis) {
  StatsRecord& stats = analysis->stats;
  const int last = protocol_count(analysis->config) - 1;
  // The name as the last word of the line wins over a name met earlier in it.
  for (int slot = 0; slot <= last; ++slot) {
    const ProtocolSlot& protocol = analysis->config.protocols[slot];
    if (has_protocol_name(protocol) && contains_before_newline(line, protocol.prefixed_name())) {
      bump(&stats.protocol_uploads[slot]);
      return;
    }
  }
  for (int slot = 0; slot <= last; ++slot) {
    const ProtocolSlot& protocol = analysis->config.protocols[slot];
    if (has_protocol_name(protocol) && contains(line, protocol.padded_name())) {
      bump(&stats.protocol_uploads[slot]);
      return;
    }
  }
  bump(&stats.other_uploads);
}

}  // namespace

int32_t download_rate(std::string_view line, int rate_class) {
  const int at = find_text(line, kRateMarker);
  if (at < 0) return -1;
  int64_t value = 0;
  const size_t digits = leading_digits(line.substr(static_cast<size_t>(at) + kRateMarker.size()),
                                       kLargestRate + 1, &value);
  if (digits == 0 || value > kLargestRate) return -1;
  const auto rate = static_cast<int32_t>(value);
  if (rate_class >= 0 && rate_class < kClassesWithCeiling && rate > kRateCeiling[rate_class])
    return 0;
  return rate;
}

void account_transfer(std::string_view line, Analysis* analysis) {
  if (contains(line, kDownloaded))
    count_download(line, analysis);
  else
    count_upload(line, analysis);
}

}  // namespace vostrel::reference
