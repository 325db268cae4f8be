/*
 * Checks the trend logic on records built in memory, without touching a directory. run_of makes a
 * run from two call counts, trend_into records what TrendRuns hands to its two sinks as short
 * strings, and the tests compare those lists, so the order of rows is checked along with their
 * values. Further tests cover the wrapping difference, the date parser, the day totals and the CSV
 * columns.
 */
#include "viewer/trend_runs.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "store/sha256.h"
#include "store/stats_record.h"

namespace vostrel {
namespace {

// Different call counts give different images, and so different SHA-256 values, which is what the
// matching of runs depends on.
std::string history_with_calls(int32_t calls) {
  StatsRecord record;
  record.total_calls = calls;
  record.calls_2400 = calls;
  return encode_record(record);
}

TEST(TrendRuns, AChangeWrapsAsTheCounterDoes) {
  StatsRecord from, to;
  from.total_calls = 2147483647;  // one call more goes on from the lowest int32
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  to.total_calls = -2147483647 - 1;
  from.new_users = 5;  // a correction downwards
  to.new_users = 3;
  from.cps_samples[2][3] = 32767;  // an int16 wraps in its own width
  to.cps_samples[2][3] = -32768;
  // Crossing zero: as unsigned numbers 4 - 0xFFFFFFFF wraps to 5.
  from.calls_by_weekday[6] = -1;
  to.calls_by_weekday[6] = 4;
  const StatsRecord change = decode_record(record_change(encode_record(from), encode_record(to)));
  EXPECT_EQ(change.total_calls, 1);
  EXPECT_EQ(change.new_users, -2);
  EXPECT_EQ(change.cps_samples[2][3], 1);
  EXPECT_EQ(change.calls_by_weekday[6], 5);
  EXPECT_EQ(change.calls_300, 0);
}

TEST(TrendRuns, RunDirectoryDatesAreDatesOfTheCalendar) {
  // 2000 is a leap year as a multiple of 400, 1900 is not. "2026-1-100" has the right length but
  // its second dash is in the wrong place, and "2026-12-2x" fails on its last character.
  const struct {
    const char* text;
    bool date;
  } cases[] = {
      {"2026-12-24", true},  {"2024-02-29", true},  {"2000-02-29", true},  {"2026-02-29", false},
      {"1900-02-29", false}, {"2026-11-31", false}, {"2026-13-01", false}, {"2026-00-10", false},
      {"2026-01-00", false}, {"2026-1-100", false}, {"2026-12-2x", false},
  };
  for (const auto& c : cases) {
    CalendarDate date;
    EXPECT_EQ(parse_calendar_date(c.text, &date), c.date) << c.text;
  }
  CalendarDate date;
  ASSERT_TRUE(parse_calendar_date("2026-03-07", &date));
  EXPECT_EQ(date, (CalendarDate{2026, 3, 7}));
  EXPECT_EQ(date_text(date), "2026-03-07");
}

// A run whose histories before and after hold these calls; before < 0 for a first run.
TrendRunInput run_of(const std::string& name, int before, int after, bool keeps_after = true) {
  TrendRunInput run;
  run.name = name;
  // substr drops a suffix such as ".2" of a day's second run. EXPECT is used since ASSERT needs a
  // function that returns void.
  EXPECT_TRUE(parse_calendar_date(name.substr(0, 10), &run.date));
  run.logs = 1;
  run.lines = 2;
  run.complete = true;
  run.before_known = true;
  run.before = before < 0 ? std::string(kRecordSize, '\0') : history_with_calls(before);
  run.before_sha256 = before < 0 ? "" : sha256_hex(run.before);
  // Set even when the history after is not kept: this hash is what add and finish compare with the
  // next run's or the board's.
  run.after_sha256 = sha256_hex(history_with_calls(after));
  if (keeps_after) {
    run.after = history_with_calls(after);
    run.after_known = true;
  }
  return run;
}

struct Seen {
  std::vector<std::string> rows;  // "kind run calls"
  std::vector<std::string> left_out;
};

// Both sinks hold the pointer, so the Seen must outlive the TrendRuns returned.
TrendRuns trend_into(Seen* seen) {
  return TrendRuns(
      [seen](const TrendRow& row) {
        seen->rows.push_back(std::string(row.kind == TrendRowKind::kRun ? "run " : "correction ") +
                             row.run + " " + std::to_string(decode_record(row.change).total_calls));
      },
      [seen](const std::string& run, const std::string& why) {
        seen->left_out.push_back(run + ": " + why);
      });
}

TEST(TrendRuns, EachRunsChangeAndTheCorrectionsBetweenThem) {
  Seen seen;
  TrendRuns trend = trend_into(&seen);
  trend.add(run_of("2026-03-01", -1, 3));
  trend.add(run_of("2026-03-01.2", 3, 5));
  // The history after the last run held 5 calls and this one starts at 10: a correction of 5 under
  // this run's name, then the run's own 1.
  trend.add(run_of("2026-03-04", 10, 11));  // edited from 5 to 10 since
  trend.add(run_of("2026-03-05", 11, 11));  // a night without calls
  EXPECT_FALSE(trend.waits_for_board());
  // Nothing waits, so finish returns at once and the empty arguments are not looked at.
  trend.finish("", "");
  EXPECT_EQ(seen.rows, (std::vector<std::string>{"run 2026-03-01 3", "run 2026-03-01.2 2",
                                                 "correction 2026-03-04 5", "run 2026-03-04 1",
                                                 "run 2026-03-05 0"}));
  EXPECT_TRUE(seen.left_out.empty());
}

TEST(TrendRuns, ARunWithoutItsHistoryAfterTakesTheNextOnesBefore) {
  Seen seen;
  TrendRuns trend = trend_into(&seen);
  // Held until the next add, whose history before has 3 calls and matches the hash; the row then
  // reads 3 less 0.
  trend.add(run_of("2026-03-01", -1, 3, false));
  trend.add(run_of("2026-03-02", 3, 4, false));  // its manifest names 4: the next is 9
  trend.add(run_of("2026-03-03", 9, 12));
  // Starts at 12, where 03-03 ended, so there is no correction; the board's 20 calls then make its
  // row 8.
  trend.add(run_of("2026-03-04", 12, 20, false));  // the last: the board's history
  EXPECT_TRUE(trend.waits_for_board());
  const std::string board = history_with_calls(20);
  trend.finish(sha256_hex(board), board);
  // No correction before 03-03: the history after 03-02 is not known.
  EXPECT_EQ(seen.rows,
            (std::vector<std::string>{"run 2026-03-01 3", "run 2026-03-03 3", "run 2026-03-04 8"}));
  ASSERT_EQ(seen.left_out.size(), 1u);
  EXPECT_EQ(seen.left_out[0],
            "2026-03-02: it keeps no history after it (an earlier vostrel's run), and the next "
            "run's history before is not the one its manifest says it saved");

  Seen last;
  // One call more on the board changes its hash, so the waiting run is left out instead of being
  // credited with 9.
  TrendRuns edited = trend_into(&last);
  edited.add(run_of("2026-03-04", 12, 20, false));
  const std::string changed = history_with_calls(21);
  edited.finish(sha256_hex(changed), changed);
  EXPECT_TRUE(last.rows.empty());
  ASSERT_EQ(last.left_out.size(), 1u);
  EXPECT_NE(last.left_out[0].find("the board's history in the current directory is not"),
            std::string::npos);
}

TEST(TrendRuns, ARunCutShortOrUnreadableIsLeftOutAndStartsNoCorrection) {
  Seen seen;
  TrendRuns trend = trend_into(&seen);
  trend.add(run_of("2026-03-01", -1, 3));
  // Its histories are sound, but the incomplete manifest alone is enough to drop it, and the 3
  // calls remembered from 03-01 are forgotten with it.
  TrendRunInput cut_short = run_of("2026-03-02", 3, 6);
  cut_short.complete = false;
  trend.add(cut_short);
  TrendRunInput damaged = run_of("2026-03-03", 6, 7);
  damaged.fault = "its vostrel.hst cannot be read: a symbolic link";
  damaged.before_known = false;
  trend.add(damaged);
  // Starts at 8, while the last run shown ended at 3. A correction of 5 would be wrong, as the two
  // dropped runs may have added those calls.
  trend.add(run_of("2026-03-04", 8, 9));
  EXPECT_EQ(seen.rows, (std::vector<std::string>{"run 2026-03-01 3", "run 2026-03-04 1"}));
  EXPECT_EQ(seen.left_out, (std::vector<std::string>{
                               "2026-03-02: its run was cut short: its manifest is not "
                               "complete",
                               "2026-03-03: its vostrel.hst cannot be read: a symbolic link"}));
}

TEST(TrendRuns, ADaysRunsAddUpAndCorrectionsStandApart) {
  StatsRecord change;
  change.total_calls = 4;
  change.new_users = 1;
  change.calls_9600 = 3;
  change.local_logins = 1;
  // Downloads are 2 + 1 + 4 = 7 and uploads 3 + 1 = 4, with slots 0 and 9 showing that both ends
  // of the list are summed. Two runs make 14 and 8.
  change.protocol_downloads[0] = 2;
  change.protocol_downloads[9] = 1;
  change.other_downloads = 4;
  change.protocol_uploads[4] = 3;
  change.other_uploads = 1;
  TrendRow row{TrendRowKind::kRun, "2026-03-01", {2026, 3, 1}, 2, 40, encode_record(change)};
  Trend trend;
  add_to_trend(row, &trend);
  row.run = "2026-03-01.2";
  add_to_trend(row, &trend);
  // The same change as a correction, dated the next day: the day list must stay at one entry and
  // its figures at two runs' worth.
  row.kind = TrendRowKind::kCorrection;
  row.run = "2026-03-02";
  row.date = {2026, 3, 2};
  add_to_trend(row, &trend);
  ASSERT_EQ(trend.days.size(), 1u);
  const TrendDay& day = trend.days[0];
  EXPECT_EQ(day.date, (CalendarDate{2026, 3, 1}));
  EXPECT_EQ(day.runs, 2);
  EXPECT_EQ(day.logs, 4);
  EXPECT_EQ(day.lines, 80);
  EXPECT_EQ(day.calls, 8);
  EXPECT_EQ(day.new_users, 2);
  EXPECT_EQ(day.downloads, 14);
  EXPECT_EQ(day.uploads, 8);
  // Index 3 is calls_9600, 3 a run, and index 5 local_logins, 1 a run.
  EXPECT_EQ(day.calls_by_speed, (std::array<int64_t, 6>{0, 0, 0, 6, 0, 2}));
  ASSERT_EQ(trend.corrections.size(), 1u);
  EXPECT_EQ(trend.corrections[0].before_run, "2026-03-02");
  EXPECT_EQ(trend.corrections[0].calls, 4);
  EXPECT_EQ(trend.corrections[0].downloads, 7);
}

TEST(TrendCsv, EveryCountUnderItsNameInCrLfLines) {
  const std::string header = trend_csv_header();
  ASSERT_TRUE(header.ends_with("\r\n"));
  EXPECT_TRUE(header.starts_with("run,date,kind,logs,lines,total_calls,local_logins,calls_300,"));
  EXPECT_NE(header.find(",uploads_cancelled,protocol_downloads[0],"), std::string::npos);
  EXPECT_NE(header.find(",protocol_downloads[9],other_downloads,protocol_uploads[0],"),
            std::string::npos);
  EXPECT_TRUE(
      header.ends_with(",calls_by_hour[23],calls_by_weekday[0],calls_by_weekday[1],"
                       "calls_by_weekday[2],calls_by_weekday[3],calls_by_weekday[4],"
                       "calls_by_weekday[5],calls_by_weekday[6]\r\n"));
  EXPECT_EQ(header.find("cps_"), std::string::npos);
  // 36 counters, 22 transfer counts, 24 hours and 7 weekdays after the five of the run.
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 5 + 36 + 22 + 24 + 7 - 1);

  StatsRecord change;
  change.total_calls = -3;
  // The last column, so the largest int32 must stand right before the line end.
  change.calls_by_weekday[6] = 2147483647;
  change.cps_average[0][0] = 999;  // not a column
  const TrendRow row{TrendRowKind::kCorrection, "2026-03-01.2", {2026, 3, 1}, 0, 0,
                     encode_record(change)};
  const std::string line = trend_csv_row(row);
  EXPECT_TRUE(line.starts_with("2026-03-01.2,2026-03-01,correction,0,0,-3,0,0,")) << line;
  EXPECT_TRUE(line.ends_with(",0,2147483647\r\n")) << line;
  // Equal comma counts show that a row's numbers stay under their headings; no value in this row
  // holds a comma itself.
  EXPECT_EQ(std::count(line.begin(), line.end(), ','),
            std::count(header.begin(), header.end(), ','));
  // No other value in the row contains these digits, so finding them would mean that a rate table
  // had been written.
  EXPECT_EQ(line.find("999"), std::string::npos);
}

}  // namespace
}  // namespace vostrel
