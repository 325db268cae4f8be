/*
 * Turns the histories of successive runs into trend rows, then folds those rows into day totals or
 * CSV lines. TrendRuns::add takes the runs in order and finish closes the series; both pass a run
 * to emit once its two histories are known, and emit hands the byte-wise difference from
 * record_change to the row sink. The state shared between calls is one waiting run and the last
 * known history after, so the order of calls decides what counts as a correction. The record's
 * layout table drives the differences and the CSV, which keeps header and rows in step.
 */
#include "viewer/trend_runs.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "console/formatted.h"
#include "store/stats_record.h"

namespace vostrel {
namespace {

// Reads low byte first: the bytes 34 12 give 0x1234. Going through unsigned char keeps a byte of
// 0x80 or more from sign-extending over the higher ones. The caller keeps at + width inside the
// image and width at 4 or less.
uint32_t bits_at(std::string_view image, size_t at, size_t width) {
  uint32_t bits = 0;
  for (size_t i = 0; i < width; ++i)
    bits |= static_cast<uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  return bits;
}

// The sign comes from the field's own width: FE FF in two bytes is -2, where a plain widening
// would give 65534.
int64_t number_at(std::string_view image, size_t at, size_t width) {
  const uint32_t bits = bits_at(image, at, width);
  if (width == 2) return static_cast<int16_t>(static_cast<uint16_t>(bits));
  return static_cast<int32_t>(bits);
}

// The rate tables are averages and their sample counts, not counts a run adds to.
bool is_count(const FieldLayout& field) {
  return field.columns == 0;
}

// Totals in 64 bits, since a few int32 counts can already exceed an int32.
int64_t sum(const int32_t* counts, size_t size) {
  int64_t total = 0;
  for (size_t i = 0; i < size; ++i) total += counts[i];
  return total;
}

}  // namespace

std::string record_change(std::string_view from, std::string_view to) {
  std::string change(kRecordSize, '\0');
  for (const FieldLayout& field : record_layout()) {
    // A lone number has no rows, a list has rows but no columns, a table has both; a 0 counts as 1
    // in the product.
    const size_t numbers =
        (field.rows == 0 ? 1 : field.rows) * (field.columns == 0 ? 1 : field.columns);
    for (size_t n = 0; n < numbers; ++n) {
      const size_t at = field.offset + n * field.width;
      // Unsigned, so that the subtraction wraps as the counter does.
      const uint32_t bits = bits_at(to, at, field.width) - bits_at(from, at, field.width);
      // Keeping the low width bytes makes an int16 wrap too: from -1 to 4 is 4 - 65535 =
      // 0xFFFF0005, stored as 05 00, which reads back as 5.
      for (size_t i = 0; i < field.width; ++i)
        change[at + i] = static_cast<char>(static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu));
    }
  }
  return change;
}

// The length is checked first, so the fixed indexes below stay in range. *date is untouched when
// the result is false.
bool parse_calendar_date(std::string_view text, CalendarDate* date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {};
  const size_t starts[3] = {0, 5, 8};
  const size_t lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (size_t i = 0; i < lengths[p]; ++i) {
      const char c = text[starts[p] + i];
      if (c < '0' || c > '9') return false;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day day{std::chrono::year{parts[0]} /
                                        std::chrono::month{static_cast<unsigned>(parts[1])} /
                                        std::chrono::day{static_cast<unsigned>(parts[2])}};
  if (!day.ok()) return false;
  *date = CalendarDate{parts[0], parts[1], parts[2]};
  return true;
}

std::string date_text(const CalendarDate& date) {
  return formatted("%04d-%02d-%02d", date.year, date.month, date.day);
}

// A waiting run is settled before this one is judged, so even a run that is itself left out can
// supply the history its predecessor lacks.
void TrendRuns::add(TrendRunInput run) {
  if (waiting_) {
    // The run before kept no history after: this run's history before is it when that is the
    // one its manifest says it saved.
    waiting_ = false;
    if (run.before_known && run.before_sha256 == waiting_run_.after_sha256 &&
        !run.before_sha256.empty()) {
      // Copied, not moved: this run still needs its own history before further down.
      waiting_run_.after = run.before;
      waiting_run_.after_known = true;
      // Emitting here keeps run order and leaves last_after_ equal to this run's history before,
      // so no correction appears between the two.
      emit(waiting_run_);
    } else {
      left_out_(waiting_run_.name,
                "it keeps no history after it (an earlier vostrel's run), and the next run's "
                "history before is not the one its manifest says it saved");
      // What the dropped run added is unknown; comparing across it would report its calls as a
      // correction.
      have_last_after_ = false;
    }
    waiting_run_ = TrendRunInput{};
  }
  if (!run.fault.empty() || !run.complete || !run.before_known) {
    left_out_(run.name, !run.fault.empty() ? run.fault
                                           : "its run was cut short: its manifest is not complete");
    have_last_after_ = false;
    return;
  }
  if (!run.after_known) {
    // have_last_after_ stays as it is, so a correction before the held run can still be found when
    // it is emitted.
    waiting_ = true;
    waiting_run_ = std::move(run);
    return;
  }
  emit(run);
}

void TrendRuns::finish(const std::string& board_sha256, const std::string& board_history) {
  if (!waiting_) return;
  waiting_ = false;
  // record_change indexes both images without a bounds check, so the size is tested as well as the
  // hash.
  if (!board_sha256.empty() && board_sha256 == waiting_run_.after_sha256 &&
      board_history.size() == kRecordSize) {
    waiting_run_.after = board_history;
    waiting_run_.after_known = true;
    emit(waiting_run_);
  } else {
    left_out_(waiting_run_.name,
              "it keeps no history after it (an earlier vostrel's run), and the board's history "
              "in the current directory is not the one its manifest says it saved");
  }
  waiting_run_ = TrendRunInput{};
}

// Needs both histories as whole records. If the last run ended at 5 calls and this one goes from
// 10 to 11, a correction of 5 goes out first, then the run with 1.
void TrendRuns::emit(const TrendRunInput& run) {
  // The history changed between the last run and this one: a correction, not a night.
  if (have_last_after_ && run.before != last_after_) {
    TrendRow correction;
    correction.kind = TrendRowKind::kCorrection;
    correction.run = run.name;
    correction.date = run.date;
    correction.change = record_change(last_after_, run.before);
    rows_(correction);
  }
  TrendRow row;
  row.run = run.name;
  row.date = run.date;
  row.logs = run.logs;
  row.lines = run.lines;
  row.change = record_change(run.before, run.after);
  rows_(row);
  have_last_after_ = true;
  last_after_ = run.after;
}

void add_to_trend(const TrendRow& row, Trend* trend) {
  const StatsRecord change = decode_record(row.change);
  const int64_t downloads = sum(change.protocol_downloads, kProtocolSlots) + change.other_downloads;
  const int64_t uploads = sum(change.protocol_uploads, kProtocolSlots) + change.other_uploads;
  // Kept out of the day's totals, and it opens no day of its own.
  if (row.kind == TrendRowKind::kCorrection) {
    trend->corrections.push_back(
        {row.date, row.run, change.total_calls, change.new_users, downloads, uploads});
    return;
  }
  // Rows come in run order, and so by date: a day's runs follow one another.
  if (trend->days.empty() || trend->days.back().date != row.date) {
    trend->days.push_back(TrendDay{});
    trend->days.back().date = row.date;
  }
  TrendDay& day = trend->days.back();
  ++day.runs;
  day.logs += row.logs;
  day.lines += row.lines;
  day.calls += change.total_calls;
  day.new_users += change.new_users;
  day.downloads += downloads;
  day.uploads += uploads;
  // The order must follow kTrendSpeedLabels; the assertion compares the lengths and would not
  // notice two swapped entries.
  const int32_t speeds[] = {change.calls_300,  change.calls_1200,  change.calls_2400,
                            change.calls_9600, change.calls_19200, change.local_logins};
  static_assert(std::size(speeds) == kTrendSpeedLabels.size());
  for (size_t i = 0; i < day.calls_by_speed.size(); ++i) day.calls_by_speed[i] += speeds[i];
}

std::string trend_csv_header() {
  std::string line = "run,date,kind,logs,lines";
  for (const FieldLayout& field : record_layout()) {
    if (!is_count(field)) continue;
    if (field.rows == 0) {
      line += ',';
      line += field.name;
      continue;
    }
    for (size_t i = 0; i < field.rows; ++i) append_formatted(&line, ",%s[%zu]", field.name, i);
  }
  return line + "\r\n";
}

std::string trend_csv_row(const TrendRow& row) {
  // A run's name is a date and a number, nothing a field must be quoted for; quoted all the
  // same when it would need it.
  std::string run = row.run;
  // A name a"b would come out as "a""b".
  if (run.find_first_of(",\"\r\n") != std::string::npos) {
    std::string quoted = "\"";
    for (char c : run) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    run = quoted + "\"";
  }
  std::string line = run + "," + date_text(row.date) + "," +
                     (row.kind == TrendRowKind::kRun ? "run" : "correction");
  append_formatted(&line, ",%lld,%lld", static_cast<long long>(row.logs),
                   static_cast<long long>(row.lines));
  for (const FieldLayout& field : record_layout()) {
    if (!is_count(field)) continue;
    // Rows alone suffice here, as is_count has already dropped the tables with columns.
    const size_t numbers = field.rows == 0 ? 1 : field.rows;
    for (size_t n = 0; n < numbers; ++n) {
      append_formatted(&line, ",%lld",
                       static_cast<long long>(
                           number_at(row.change, field.offset + n * field.width, field.width)));
    }
  }
  return line + "\r\n";
}

}  // namespace vostrel
