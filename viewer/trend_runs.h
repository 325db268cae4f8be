// What each run of an archive added, from the histories its run directory keeps: the logic of
// vostview --trend, apart from reading the files (trend_reader.h). Runs come in run order; each
// run's change is its history after less its history before, and a change of the history
// between two runs that no run made is a correction of its own. Only the run at hand and the
// one before it are held, so ten thousand runs take no more memory than two.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "viewer/trend_data.h"

namespace vostrel {

// One run directory as the reader found it. The images are 1016-byte history records.
struct TrendRunInput {
  std::string name;  // in the archive
  CalendarDate date;
  int64_t logs = 0;  // listed in its manifest
  int64_t lines = 0;
  bool complete = false;  // its manifest ends in "complete"
  // The history before the run, checked against its manifest's SHA-256 (zeros, and no
  // SHA-256, for a board's first run); unknown when it could not be read or did not agree.
  bool before_known = false;
  std::string before_sha256;  // "" for a first run
  std::string before;
  std::string after_sha256;  // the manifest's history-after
  // The history the run saved, as kept beside it and checked; an earlier vostrel kept none.
  bool after_known = false;
  std::string after;
  // Why the run directory is left out as it stands ("" when it is not): it could not be read
  // or does not agree with its manifest.
  std::string fault;
};

enum class TrendRowKind { kRun, kCorrection };

// One row of the trend: what a run added, or a correction before a run.
struct TrendRow {
  TrendRowKind kind = TrendRowKind::kRun;
  std::string run;  // the run's name; for a correction, the run it came before
  CalendarDate date;
  int64_t logs = 0;
  int64_t lines = 0;
  std::string change;  // a 1016-byte image: each number's change, wrapping as the counter does
};

// The image of every number's change from one history to the other: to less from, in the
// number's own width and wrapping as it does (a counter past 2147483647 goes on from
// -2147483648, and the change is still what was added).
std::string record_change(std::string_view from, std::string_view to);

// "YYYY-MM-DD" of a run directory's name parsed into a date of the calendar; false for a
// date no calendar has (a month 13, a 31 November).
bool parse_calendar_date(std::string_view text, CalendarDate* date);

class TrendRuns {
 public:
  using RowSink = std::function<void(const TrendRow&)>;
  // A run directory left out, and why (one phrase, no newline).
  using LeftOut = std::function<void(const std::string& run, const std::string& why)>;

  TrendRuns(RowSink rows, LeftOut left_out)
      : rows_(std::move(rows)), left_out_(std::move(left_out)) {}

  // The next run directory, in run order.
  void add(TrendRunInput run);
  // Whether the last run waits for the board's history: it kept no history after.
  bool waits_for_board() const { return waiting_; }
  // After the last run: the board's history now (its SHA-256, "" when there is none) is the
  // last run's history after when its manifest names it.
  void finish(const std::string& board_sha256, const std::string& board_history);

 private:
  void emit(const TrendRunInput& run);

  RowSink rows_;
  LeftOut left_out_;
  bool waiting_ = false;  // waiting_run_ lacks its history after
  TrendRunInput waiting_run_;
  bool have_last_after_ = false;  // the history after the last run shown
  std::string last_after_;
};

// Adds a row to the figures of the table and the page: a run's to its day's, a correction as
// one of its own.
void add_to_trend(const TrendRow& row, Trend* trend);

// The CSV of vostview --trend (RFC 4180: CR LF line ends, a field quoted when it holds a comma,
// a quote or a line end). The header: run, date, kind, logs, lines, then every number of the
// record under the name of its history JSON (a list as name[0], name[1], ...), but the rate
// tables cps_average and cps_samples, which are no counts.
std::string trend_csv_header();
std::string trend_csv_row(const TrendRow& row);

// "YYYY-MM-DD".
std::string date_text(const CalendarDate& date);

}  // namespace vostrel
