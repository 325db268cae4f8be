/*
 * Lays the trend out as display text with colour codes. Days are gathered into periods by an
 * integer key, and table_rows turns the groups into finished rows, adding gaps, corrections and
 * the total. trend_period picks the finest period whose rows fit by building them and counting, so
 * the choice rests on the same rows that trend_table then prints under its headings, with pauses
 * when paged. Days and corrections must arrive in date order, since both are walked once from the
 * front.
 */
#include "viewer/trend_table.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/formatted.h"

namespace vostrel {
namespace {

constexpr unsigned char kFullBlock = 0xDB;      // code page 437
constexpr unsigned char kLeftHalfBlock = 0xDD;  // the half of a step
constexpr unsigned char kRule = 0xC4;
constexpr int kTableWidth = 78;  // a row of 80 would be followed by an empty one on a PC
// The label takes 11 cells, the figures 8 + 11 + 10 + 9 and the gap 2, which is 51; with 27 for
// the bar the row fills kTableWidth.
constexpr int kBarWidth = 27;    // cells, after the figures

constexpr const char* kTitleColours = "@0E@";
constexpr const char* kHeadingColours = "@0F@";
constexpr const char* kRuleColours = "@03@";
constexpr const char* kFigureColours = "@07@";
constexpr const char* kBarColours = "@0B@";
constexpr const char* kGapColours = "@08@";
constexpr const char* kCorrectionColours = "@0C@";

// A period's number: the day's, the day of its week's Monday, or the month's since year 0.
int64_t period_key(const CalendarDate& date, TrendPeriod period) {
  switch (period) {
    case TrendPeriod::kDay:
      return day_number(date);
    case TrendPeriod::kWeek: {
      const int64_t day = day_number(date);
      // Moves back to Monday. Day 0 gives 3, so its key is -3; the second % 7 keeps the remainder
      // in 0 to 6 before 1970 as well, where day -4, a Sunday, goes back 6 to -10.
      return day - ((day + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
    }
    case TrendPeriod::kMonth:
      // Counting months from 0 makes December and January neighbours: 2025-12 is 24311 and 2026-01
      // is 24312. period_label undoes it with / 12 and % 12 + 1.
      return int64_t{date.year} * 12 + date.month - 1;
  }
  return 0;
}

// The distance between the keys of two neighbouring periods; week keys are day numbers, hence 7.
int64_t period_step(TrendPeriod period) {
  return period == TrendPeriod::kWeek ? 7 : 1;
}

std::string period_label(int64_t key, TrendPeriod period) {
  if (period == TrendPeriod::kMonth) {
    return formatted("%04lld-%02lld", static_cast<long long>(key / 12),
                     static_cast<long long>(key % 12 + 1));
  }
  const CalendarDate date = date_of(key);
  return formatted("%04d-%02d-%02d", date.year, date.month, date.day);
}

const char* period_unit(TrendPeriod period) {
  switch (period) {
    case TrendPeriod::kDay:
      return "day";
    case TrendPeriod::kWeek:
      return "week";
    case TrendPeriod::kMonth:
      return "month";
  }
  return "";
}

struct Figures {
  int64_t calls = 0;
  int64_t new_users = 0;
  int64_t downloads = 0;
  int64_t uploads = 0;
  int runs = 0;
};

struct Group {
  int64_t key = 0;
  Figures figures;
};

std::vector<Group> groups_of(const Trend& trend, TrendPeriod period) {
  std::vector<Group> groups;
  for (const TrendDay& day : trend.days) {
    const int64_t key = period_key(day.date, period);
    // Looks at the last group alone, so days out of order would split a period into two groups.
    if (groups.empty() || groups.back().key != key) groups.push_back({key, {}});
    Figures& figures = groups.back().figures;
    figures.calls += day.calls;
    figures.new_users += day.new_users;
    figures.downloads += day.downloads;
    figures.uploads += day.uploads;
    figures.runs += day.runs;
  }
  return groups;
}

// Both forms have the same column widths; the signed one shows a correction's direction.
std::string figures_text(const Figures& figures, bool signed_numbers) {
  return signed_numbers
             ? formatted("%+8lld%+11lld%+10lld%+9lld", static_cast<long long>(figures.calls),
                         static_cast<long long>(figures.new_users),
                         static_cast<long long>(figures.downloads),
                         static_cast<long long>(figures.uploads))
             : formatted("%8lld%11lld%10lld%9lld", static_cast<long long>(figures.calls),
                         static_cast<long long>(figures.new_users),
                         static_cast<long long>(figures.downloads),
                         static_cast<long long>(figures.uploads));
}

// Calls as full and half blocks, the most calls of a row filling the bar.
std::string bar(int64_t calls, int64_t most) {
  if (calls <= 0 || most <= 0) return "";
  // Rounds to the nearest half cell: 1 call of at most 2 gives (54 + 1) / 2 = 27 halves, 13 full
  // blocks and a half one. The minimum of 1 keeps a few calls visible beside a very busy period.
  const int64_t halves = std::max<int64_t>(1, (calls * 2 * kBarWidth + most / 2) / most);
  std::string text(static_cast<size_t>(halves / 2), static_cast<char>(kFullBlock));
  if (halves % 2 != 0) text += static_cast<char>(kLeftHalfBlock);
  return text;
}

std::string label(const std::string& text) {
  return formatted("%-11s", text.c_str());
}

// Every row below the headings, in date order.
std::vector<std::string> table_rows(const Trend& trend, TrendPeriod period) {
  const std::vector<Group> groups = groups_of(trend, period);
  // Corrections do not enter the maximum, so a large edit does not shrink the bars.
  int64_t most = 0;
  for (const Group& group : groups) most = std::max(most, group.figures.calls);
  std::vector<std::string> rows;
  Figures total;
  size_t correction = 0;
  bool have_last = false;
  int64_t last = 0;
  for (const Group& group : groups) {
    if (have_last && group.key - last > period_step(period)) {
      // Days 10 and 14 differ by 4, so 3 are missing. A gap takes one row however long it is,
      // labelled with its first missing period.
      const int64_t missing = (group.key - last) / period_step(period) - 1;
      rows.push_back(std::string(kGapColours) +
                     label(period_label(last + period_step(period), period)) +
                     formatted("no run for %lld %s%s", static_cast<long long>(missing),
                               period_unit(period), missing == 1 ? "" : "s"));
    }
    // The corrections came before a run of this period, and stand before its figures.
    while (correction < trend.corrections.size() &&
           period_key(trend.corrections[correction].date, period) <= group.key) {
      // The index runs on across the groups, so a correction is printed once. One dated midweek
      // stands before its whole week's figures, under that week's label.
      const TrendCorrection& c = trend.corrections[correction++];
      rows.push_back(std::string(kCorrectionColours) + label(period_label(group.key, period)) +
                     figures_text({c.calls, c.new_users, c.downloads, c.uploads, 0}, true) +
                     "  correction, not a run");
    }
    rows.push_back(std::string(kFigureColours) + label(period_label(group.key, period)) +
                   figures_text(group.figures, false) + "  " + kBarColours +
                   bar(group.figures.calls, most));
    // Adds up runs alone; the corrections above are not part of the total.
    total.calls += group.figures.calls;
    total.new_users += group.figures.new_users;
    total.downloads += group.figures.downloads;
    total.uploads += group.figures.uploads;
    total.runs += group.figures.runs;
    have_last = true;
    last = group.key;
  }
  // Added even to an empty trend, so the table has at least one row and trend_table prints its
  // headings.
  rows.push_back(std::string(kHeadingColours) + label("Total") + figures_text(total, false) +
                 formatted("  %d run%s", total.runs, total.runs == 1 ? "" : "s"));
  return rows;
}

std::string headings(TrendPeriod period) {
  const char* first = period == TrendPeriod::kDay    ? "Day"
                      : period == TrendPeriod::kWeek ? "Week of"
                                                     : "Month";
  std::string text =
      std::string(kTitleColours) +
      formatted("What each vostrel --archive run added, by %s\n", period_unit(period));
  text += std::string(kHeadingColours) + formatted("%-11s%8s%11s%10s%9s  %s\n", first, "Calls",
                                                   "New users", "Downloads", "Uploads", "Calls");
  text += std::string(kRuleColours) +
          std::string(static_cast<size_t>(kTableWidth), static_cast<char>(kRule)) + "\n";
  return text;
}

}  // namespace

int trend_rows(const Trend& trend, TrendPeriod period) {
  return static_cast<int>(table_rows(trend, period).size());
}

TrendPeriod trend_period(const Trend& trend) {
  for (TrendPeriod period : {TrendPeriod::kDay, TrendPeriod::kWeek}) {
    // The limit is 4 * 21 = 84 rows, with gaps, corrections and the total counted. Months are the
    // fallback and are not measured.
    if (trend_rows(trend, period) <= kTrendFewScreens * kTrendRowsPerScreen) return period;
  }
  return TrendPeriod::kMonth;
}

std::string trend_table(const Trend& trend, bool paged) {
  const TrendPeriod period = trend_period(trend);
  const std::vector<std::string> rows = table_rows(trend, period);
  const std::string head = headings(period);
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Paged, 42 rows get headings at rows 0 and 21. The pause goes before a new screen, not after
    // a full one, so none follows the last row.
    if (i == 0 || (paged && i % kTrendRowsPerScreen == 0)) {
      if (i > 0) text += "@PAUSE@@CLS@";
      text += head;
    }
    text += rows[i] + "\n";
  }
  return text;
}

}  // namespace vostrel
