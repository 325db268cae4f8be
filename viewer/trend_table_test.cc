/*
 * Checks the display text that trend_table makes from a Trend: the choice of day, week or month
 * rows, the gap and correction rows, the bars and the screen breaks. The trends are built in
 * memory with day_of and nightly, so no archive is read. lines_of then cuts the text into rows,
 * where indexes 0 to 2 are the headings and 3 is the first row of data. Expected rows hold raw
 * colour codes and code page 437 bytes, so changing a column's width breaks them.
 */
#include "viewer/trend_table.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vostrel {
namespace {

TrendDay day_of(int year, int month, int day, int64_t calls) {
  TrendDay d;
  d.date = {year, month, day};
  d.runs = 1;
  d.calls = calls;
  d.new_users = 1;
  d.downloads = 2;
  d.uploads = 3;
  return d;
}

// Nightly runs from 2026-01-01 on, one a day for days days.
Trend nightly(int days) {
  Trend trend;
  int year = 2026, month = 1, day = 1;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int i = 0; i < days; ++i) {
    trend.days.push_back(day_of(year, month, day, 5));
    // February gets its 29th day when year divides by 4, which is enough for the years reached
    // here: 3 * 365 days from 2026-01-01 pass through the leap year 2028 and end on 2028-12-30.
    if (++day > kDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  return trend;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last newline is dropped, so a row counts only when its newline is there.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(TrendTable, ByDayWhileTheDaysTakeFewScreensThenByWeekThenByMonth) {
  // A row for each day and the total: 84 rows are four screens of 21.
  EXPECT_EQ(trend_rows(nightly(83), TrendPeriod::kDay), 84);
  EXPECT_EQ(trend_period(nightly(83)), TrendPeriod::kDay);
  // The 84th day makes 85 rows, one more than four screens hold, so the rows become weeks.
  EXPECT_EQ(trend_period(nightly(84)), TrendPeriod::kWeek);
  EXPECT_EQ(trend_period(nightly(365)), TrendPeriod::kWeek);  // 53 weeks
  EXPECT_EQ(trend_period(nightly(3 * 365)), TrendPeriod::kMonth);
  EXPECT_EQ(trend_rows(nightly(3 * 365), TrendPeriod::kMonth), 36 + 1);
}

TEST(TrendTable, GapsAndCorrectionsAreRowsOfTheirOwn) {
  Trend trend;
  trend.days = {day_of(2026, 11, 2, 10), day_of(2026, 11, 3, 5), day_of(2026, 11, 7, 1)};
  trend.days[1].runs = 2;
  // A correction stays out of the total: calls are 10 + 5 + 1 = 16 in spite of the -4, and runs
  // are 1 + 2 + 1 = 4.
  trend.corrections.push_back({{2026, 11, 7}, "2026-11-07", -4, 0, 1, 0});
  const std::vector<std::string> lines = lines_of(trend_table(trend, false));
  const std::string full(27, '\xDB');
  const std::vector<std::string> expected = {
      "@0E@What each vostrel --archive run added, by day",
      "@0F@Day           Calls  New users Downloads  Uploads  Calls",
      "@03@" + std::string(78, '\xC4'),
      "@07@2026-11-02       10          1         2        3  @0B@" + full,
      // 5 of 10 calls: 27 halves, 13 full blocks and a half.
      "@07@2026-11-03        5          1         2        3  @0B@" + std::string(13, '\xDB') +
          "\xDD",
      "@08@2026-11-04 no run for 3 days",
      "@0C@2026-11-07       -4         +0        +1       +0  correction, not a run",
      "@07@2026-11-07        1          1         2        3  @0B@\xDB\xDB\xDD",
      "@0F@Total            16          3         6        9  4 runs",
  };
  EXPECT_EQ(lines, expected);
  for (const std::string& line : lines) {
    // Without the colour codes, no row reaches column 80 (a PC would add an empty row).
    size_t shown = line.size();
    // A colour code is four bytes, @XX@; the search resumes behind it, or its closing @ would be
    // taken for the start of another.
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + 4))
      shown -= 4;
    EXPECT_LE(shown, 78u) << line;
  }
}

TEST(TrendTable, WeeksBeginOnMondayAndMonthsAreNamedAlone) {
  Trend trend = nightly(200);
  trend.days.insert(trend.days.begin(), day_of(2025, 12, 31, 5));  // a Wednesday
  EXPECT_EQ(trend_period(trend), TrendPeriod::kWeek);
  const std::vector<std::string> lines = lines_of(trend_table(trend, false));
  ASSERT_GE(lines.size(), 5u);
  // Five days of 5 calls fall in the first week, which gives 25; the full week after it gives 35.
  EXPECT_EQ(lines[1].substr(0, 11), "@0F@Week of");
  // 2025-12-31 to 2026-01-04 are one week, of Monday 2025-12-29; then the week of 2026-01-05.
  EXPECT_TRUE(lines[3].starts_with("@07@2025-12-29       25")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("@07@2026-01-05       35")) << lines[4];

  Trend months = nightly(3 * 365);
  // January fills indexes 0 to 30, so 31 to 58 are the 28 days of February 2026.
  months.days.erase(months.days.begin() + 31, months.days.begin() + 59);  // no run in February
  const std::vector<std::string> month_lines = lines_of(trend_table(months, false));
  EXPECT_TRUE(month_lines[3].starts_with("@07@2026-01         155")) << month_lines[3];
  EXPECT_EQ(month_lines[4], "@08@2026-02    no run for 1 month");
  EXPECT_TRUE(month_lines[5].starts_with("@07@2026-03         155")) << month_lines[5];
}

TEST(TrendTable, PagedScreensRepeatTheHeadingsAfterAPause) {
  const Trend trend = nightly(30);  // 31 rows: two screens
  const std::string paged = trend_table(trend, true);
  const std::string plain = trend_table(trend, false);
  const std::vector<std::string> paged_lines = lines_of(paged);
  // 3 headings and 21 rows fill 24 rows; the pause prompt takes the 25th.
  ASSERT_EQ(paged_lines.size(), 3u + 21u + 3u + 10u);
  // The pause has no newline of its own, so it shares a line with the second screen's first
  // heading.
  EXPECT_TRUE(paged_lines[24].starts_with("@PAUSE@@CLS@@0E@What each")) << paged_lines[24];
  EXPECT_EQ(paged.find("@PAUSE@"), paged.rfind("@PAUSE@"));
  EXPECT_EQ(plain.find("@PAUSE@"), std::string::npos);
  EXPECT_EQ(lines_of(plain).size(), 3u + 31u);
}

}  // namespace
}  // namespace vostrel
