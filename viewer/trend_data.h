// What the archive says of the board over time: the figures of each day on which runs
// counted logs, and the corrections (history changes no run made) between them. Read from
// the run directories by the trend reader; drawn by the trend table and the trend page.
#pragma once

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace vostrel {

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  auto operator<=>(const CalendarDate&) const = default;
};

// Days since 1970-01-01 of a date of the (proleptic Gregorian) calendar, and back: the day
// after another is one more, so days without a run are a gap of their number.
inline int64_t day_number(const CalendarDate& date) {
  using namespace std::chrono;
  const sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} /
                     std::chrono::day{static_cast<unsigned>(date.day)}};
  return day.time_since_epoch().count();
}

inline CalendarDate date_of(int64_t number) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{number}}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// The connect speeds of the record, in the order of TrendDay::calls_by_speed.
inline constexpr std::array<const char*, 6> kTrendSpeedLabels = {"300",  "1200",  "2400",
                                                                 "9600", "19200", "local"};

// What the runs of one day added (their changes summed; corrections are not in them). Only a
// few numbers a day, so ten thousand nights stay small.
struct TrendDay {
  CalendarDate date;
  int runs = 0;
  int64_t logs = 0;
  int64_t lines = 0;
  int64_t calls = 0;      // total_calls
  int64_t new_users = 0;  // new_users
  int64_t downloads = 0;  // every protocol's downloads and the other downloads
  int64_t uploads = 0;    // the same for uploads
  // calls_300, calls_1200, calls_2400, calls_9600, calls_19200, local_logins
  std::array<int64_t, kTrendSpeedLabels.size()> calls_by_speed{};
};

// A change of the history between two runs that no run made (an edit, an import): on the
// date of the run it came before, never a night's traffic.
struct TrendCorrection {
  CalendarDate date;
  std::string before_run;  // the run directory's name
  int64_t calls = 0;       // the change of total_calls
  // The changes of the other figures of TrendDay, the same way.
  int64_t new_users = 0;
  int64_t downloads = 0;
  int64_t uploads = 0;
};

struct Trend {
  std::vector<TrendDay> days;  // in date order; a day without a run is absent (a gap)
  std::vector<TrendCorrection> corrections;
  int runs_left_out = 0;  // run directories named on standard error and not drawn
};

}  // namespace vostrel
