#include "screens/usage.h"

#include <gtest/gtest.h>

#include <climits>

namespace vostrel {
namespace {

TEST(UsageTest, BarsOfTheWeekdayExample) {
  // 200 calls, Monday to Sunday 40, 30, 20, 30, 40, 25, 15.
  const int32_t days[7] = {40, 30, 20, 30, 40, 25, 15};
  const int32_t busiest = largest_count(days, 7);
  EXPECT_EQ(busiest, 40);
  const int32_t bars[7] = {50, 37, 25, 37, 50, 31, 18};
  for (int d = 0; d < 7; ++d) EXPECT_EQ(bar_length(days[d], busiest), bars[d]) << d;
}

TEST(UsageTest, BarsStayInTheirField) {
  struct Case {
    int32_t count, busiest, length;
  };
  const Case cases[] = {
      {10, 30, 16},               // a third: 33 / 2
      {5, 0, 0},                  // no busiest day
      {-5, 10, 0},                // a negative count
      {-21474837, 1, 50},         // the product wraps to a large positive percentage
      {INT32_MAX, INT32_MAX, 0},  // the product wraps negative
  };
  for (const Case& c : cases) EXPECT_EQ(bar_length(c.count, c.busiest), c.length) << c.count;
}

TEST(UsageTest, LargestIsZeroWithoutPositiveCounts) {
  const int32_t none[3] = {0, -4, -1};
  EXPECT_EQ(largest_count(none, 3), 0);
}

TEST(UsageTest, HistogramCellTextIsBlankHalfOrFullInCodePage437) {
  // Level 20 in row 10 is the half cell on top; rows below are full; level 1 draws nothing.
  EXPECT_EQ(histogram_cell_text(20, 10), "\xDC\xDC ");
  EXPECT_EQ(histogram_cell_text(20, 9), "\xDB\xDB ");
  EXPECT_EQ(histogram_cell_text(1, 1), "   ");
}

TEST(UsageTest, HistogramCellsOfTheHourExample) {
  // Busiest hour 40 calls; for each count, the rows (1 bottom to 10 top) with a full and a
  // half cell.
  struct Case {
    int32_t calls;
    int full_rows;  // rows 1..full_rows are full
    int half_row;   // 0 when none
  };
  const Case cases[] = {{40, 9, 10}, {39, 9, 0}, {38, 9, 0}, {37, 8, 9}, {10, 2, 0},
                        {8, 1, 2},   {7, 1, 0},  {4, 0, 1},  {3, 0, 0},  {0, 0, 0}};
  for (const Case& c : cases) {
    const int32_t level = hour_level(c.calls, 40);
    for (int row = 1; row <= 10; ++row) {
      const HistogramCell want = row <= c.full_rows  ? HistogramCell::kFull
                                 : row == c.half_row ? HistogramCell::kHalf
                                                     : HistogramCell::kBlank;
      EXPECT_EQ(histogram_cell(level, row), want) << c.calls << " calls, row " << row;
    }
  }
  EXPECT_EQ(hour_level(5, 0), 0);
}

TEST(UsageTest, ScaleLabels) {
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(scale_label(20, k), 2 * k);
  EXPECT_EQ(scale_label(100, 10), 100);
  EXPECT_EQ(scale_label(0, 10), 0);
  // A scale beyond 16 bits (counts edited far above the calls) prints its low 16 bits.
  EXPECT_EQ(scale_label(100000, 10), static_cast<int16_t>(100000 & 0xFFFF));
}

}  // namespace
}  // namespace vostrel
