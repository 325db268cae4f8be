#include "screens/usage.h"

#include <algorithm>

#include "store/wrap.h"

namespace vostrel {

int32_t largest_count(const int32_t* counts, int n) {
  int32_t most = 0;
  for (int i = 0; i < n; ++i) most = std::max(most, counts[i]);
  return most;
}

int32_t bar_length(int32_t count, int32_t busiest) {
  return std::clamp(percentage(count, busiest) / 2, 0, kBarField);
}

int32_t hour_level(int32_t count, int32_t busiest) {
  return percentage(count, busiest) / 5;
}

HistogramCell histogram_cell(int32_t level, int row) {
  if (level < 2 * row) return HistogramCell::kBlank;
  return level == 2 * row ? HistogramCell::kHalf : HistogramCell::kFull;
}

std::string_view histogram_cell_text(int32_t level, int row) {
  switch (histogram_cell(level, row)) {
    case HistogramCell::kHalf:
      return "\xDC\xDC ";
    case HistogramCell::kFull:
      return "\xDB\xDB ";
    case HistogramCell::kBlank:
      break;
  }
  return "   ";
}

int scale_label(int32_t scale, int k) {
  return low16(wrap_mul(scale, k) / 10);
}

}  // namespace vostrel
