// The arithmetic of the usage graphs (the weekday bars and the hourly histogram), which the
// report and the editor's pages both draw from the record.
#pragma once

#include <cstdint>
#include <string_view>

namespace vostrel {

constexpr int kBarField = 50;  // columns of a weekday bar

// The largest of counts, or 0 when none is above 0 (signed, strictly greater wins).
int32_t largest_count(const int32_t* counts, int n);

// Columns of a day's bar: ((count * 100) / busiest) / 2 in 32-bit arithmetic, held to the
// 50-column field (a negative or wrapped count would ask for less than none or far more).
// 0 when busiest is 0.
int32_t bar_length(int32_t count, int32_t busiest);

// Level of an hour: ((count * 100) / busiest) / 5, 20 for the busiest hour, 0 when busiest is 0.
int32_t hour_level(int32_t count, int32_t busiest);

// What the histogram shows for an hour of the given level in row 1 (bottom) to 10 (top).
enum class HistogramCell { kBlank, kHalf, kFull };
HistogramCell histogram_cell(int32_t level, int row);
// The same cell as the three code page 437 bytes both programs draw: "   ", "▄▄ " or "██ ".
std::string_view histogram_cell_text(int32_t level, int row);

// Label k (1 to 10) of a scale whose top is the percentage scale: (scale * k) / 10 in 32-bit
// arithmetic, as "%2d" or "%3d" prints it (its low 16 bits).
int scale_label(int32_t scale, int k);

}  // namespace vostrel
