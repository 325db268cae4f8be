/*
 * Pins down the counting rules of the reference classifier with literal log lines. The find_text
 * tests come first, because the classification rests on that search. Most of the others feed a
 * line to a fresh Analysis and compare the whole StatsRecord, so a counter that moves without
 * being expected fails the test just as a missing count does. The rate class tests and the
 * transfer test instead send several lines through one Analysis, since there the result depends on
 * what earlier lines left behind.
 */
#include "tests/reference/classifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vostrel::reference {
namespace {

TEST(FindText, FirstOccurrenceOrMinusOne) {
  struct Case {
    std::string_view text, pattern;
    int expected;
  };
  // The last case has a pattern with leading blanks, where the search runs on '*' and must still
  // report the index of the first blank, 1. The empty patterns expect -1, unlike
  // std::string::find, which would return 0.
  const Case cases[] = {
      {"abc", "a", 0},   {"abc", "c", 2},     {"abcabc", "bc", 1},   {"aab", "ab", 1},
      {"abc", "abc", 0}, {"abc", "abcd", -1}, {"ABC", "b", -1},      {"abc", "", -1},
      {"", "a", -1},     {"", "", -1},        {"12:05 x:y", ":", 2}, {"x  * y", "  * ", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_text(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
}

TEST(FindText, AgreesWithAPlainSearchOnBlankHeavyTexts) {
  // Small alphabet, so that blanks, partial matches and overlaps are everywhere.
  const char alphabet[] = {' ', ' ', '*', 'a', 'b'};
  // The fixed seed makes each run repeat the same texts, so a failure can be reproduced.
  std::mt19937 random(20240305);
  auto pick = [&](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += alphabet[random() % sizeof alphabet];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = pick(random() % 24);
    // Patterns have 1 to 5 characters and texts 0 to 23, so empty texts and patterns longer than
    // the text both come up. An empty pattern is left out because text.find would answer 0 where
    // find_text answers -1.
    const std::string pattern = pick(1 + random() % 5);
    const size_t at = text.find(pattern);
    const int expected = at == std::string::npos ? -1 : static_cast<int>(at);
    ASSERT_EQ(find_text(text, pattern), expected) << "'" << text << "' / '" << pattern << "'";
  }
}

// One line with the counts it should leave; name only labels a failure.
struct LineCase {
  const char* name;
  std::string line;
  std::function<void(StatsRecord&)> expect;  // applied to an all-zero record
};

// Each case gets its own Analysis, so the order of cases does not matter. Only stats is compared:
// a wrong rate_class goes unnoticed here and is left to the RateClass tests.
void check_cases(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    Analysis analysis;
    classify_line(c.line, &analysis);
    StatsRecord expected;
    c.expect(expected);
    EXPECT_TRUE(analysis.stats == expected) << c.name << ": " << c.line;
  }
}

// For lines that must leave each counter at zero.
void nothing(StatsRecord&) {}

// Lines here carry markers of several kinds, and only the first in the order ready, event, error,
// logoff may act. The ready line also shows that this text suppresses counting altogether. A
// logoff without a known reason counts nothing, and in particular is not taken for a login.
TEST(ClassifyLine, TimestampedMarkersDecideInOrder) {
  check_cases({
      {"ready wins over everything", "13:05 EVENT ( Time Logged: READY FOR CALLS\n", nothing},
      {"event", "02:00 EVENT (Nightly maintenance) started\n",
       [](StatsRecord& r) { r.system_events = 1; }},
      {"event before logoff", "13:05 EVENT (3) Time Logged: 10 off NORMALLY\n",
       [](StatsRecord& r) { r.system_events = 1; }},
      {"error", "13:05 BBS ERROR - Cannot open file\n", [](StatsRecord& r) { r.bbs_errors = 1; }},
      {"error before logoff", "13:05 BBS ERROR - x Time Logged: 3 DROPPING CARRIER\n",
       [](StatsRecord& r) { r.bbs_errors = 1; }},
      {"logoff without reason", "13:05 Time Logged: 12 minutes\n", nothing},
  });
}

// Each reason is tried alone, then two together. In the "forced needs its blank" case a newline
// follows the text directly, so the pattern with its trailing blank does not match.
TEST(ClassifyLine, LogoffReasonsEachCount) {
  check_cases({
      {"normal", "14:10 John Time Logged: 5 min, logged off NORMALLY\n",
       [](StatsRecord& r) { r.logoff_normal = 1; }},
      {"carrier", "14:10 Time Logged: 5 DROPPING CARRIER\n",
       [](StatsRecord& r) { r.logoff_carrier_drop = 1; }},
      {"inactivity", "14:10 Time Logged: 5 NO ACTIVITY\n",
       [](StatsRecord& r) { r.logoff_inactivity = 1; }},
      {"forced", "14:10 Time Logged: 5 FORCED OFF by sysop\n",
       [](StatsRecord& r) { r.logoff_forced = 1; }},
      {"forced needs its blank", "14:10 Time Logged: 5 FORCED OFF\n", nothing},
      {"exceeded", "14:10 Time Logged: 5 EXCEEDED their time\n",
       [](StatsRecord& r) { r.logoff_time_exceeded = 1; }},
      {"two reasons", "14:10 Time Logged: 5 DROPPING CARRIER, NO ACTIVITY\n",
       [](StatsRecord& r) {
         r.logoff_carrier_drop = 1;
         r.logoff_inactivity = 1;
       }},
  });
}

// A timestamped line without any of the other markers is a login and always adds to total_calls;
// hour, weekday, speed, local and denied counts are added independently of each other.
TEST(ClassifyLine, LoginLines) {
  check_cases({
      {"call without speed", "13:05 Tue, John Doe\n",
       [](StatsRecord& r) {
         r.total_calls = 1;
         r.calls_by_hour[13] = 1;
         // Weekdays are indexed from Monday as 0, so "Tue," is 1 and "Sun," is 6.
         r.calls_by_weekday[1] = 1;
       }},
      {"speed needs bps on", "13:05 John Doe at 2400 bps\n",
       [](StatsRecord& r) {
         // The line says "2400 bps" but not "bps on", so no speed counter is expected.
         r.total_calls = 1;
         r.calls_by_hour[13] = 1;
       }},
      {"9600 on a Wednesday", "08:30 Wed, 02 Mar 94  Jane at 9600 bps on node 1\n",
       [](StatsRecord& r) {
         r.total_calls = 1;
         r.calls_by_hour[8] = 1;
         r.calls_by_weekday[2] = 1;
         r.calls_9600 = 1;
       }},
      {"every weekday pattern found counts", "10:00 Mon, Sun, Sat,\n",
       [](StatsRecord& r) {
         r.total_calls = 1;
         r.calls_by_hour[10] = 1;
         r.calls_by_weekday[0] = 1;
         r.calls_by_weekday[5] = 1;
         r.calls_by_weekday[6] = 1;
       }},
      {"thursday friday", "10:00 Thu, Fri,\n",
       [](StatsRecord& r) {
         r.total_calls = 1;
         r.calls_by_hour[10] = 1;
         r.calls_by_weekday[3] = 1;
         r.calls_by_weekday[4] = 1;
       }},
      {"local", "23:59 Sysop logged on locally\n",
       [](StatsRecord& r) {
         r.total_calls = 1;
         r.calls_by_hour[23] = 1;
         r.local_logins = 1;
       }},
      {"denied with a speed", "00:01 Joe at 300 bps on 1 DENIED access\n",
       [](StatsRecord& r) {
         r.total_calls = 1;
         r.calls_by_hour[0] = 1;
         r.calls_300 = 1;
         // A denied caller still counts as a call, with hour and speed.
         r.denied_access = 1;
       }},
      {"every speed found counts", "12:00 at 1200 bps on 2400 bps 19200 bps\n",
       [](StatsRecord& r) {
         // One "bps on" anywhere in the line opens the check for all speeds, so the 2400 and 19200
         // further on count as well.
         r.total_calls = 1;
         r.calls_by_hour[12] = 1;
         r.calls_1200 = 1;
         r.calls_2400 = 1;
         r.calls_19200 = 1;
       }},
      {"virus text in a timestamped line is a login", "12:00 FAILED VIRUS SCAN!\n",
       [](StatsRecord& r) {
         // The virus text is looked for only in lines that are neither timestamped nor detail
         // lines.
         r.total_calls = 1;
         r.calls_by_hour[12] = 1;
       }},
  });
}

// Each head is two characters long, which puts the colon of ":15" at index 2 and makes the line
// timestamped. The cases show how lenient the hour is: a leading blank, tab or plus is accepted,
// reading stops at the first non-digit ("7x" is 7), and text without digits gives 0. From 24 on
// there is no hour.
TEST(ClassifyLine, LoginHour) {
  struct Case {
    std::string head;
    int hour;  // -1: the call counts but no hour does
  };
  const Case cases[] = {
      {"09", 9}, {" 9", 9},  {"+9", 9},  {"ab", 0},  {"  ", 0},  {"7x", 7},
      {"00", 0}, {"23", 23}, {"24", -1}, {"99", -1}, {"\t5", 5}, {"+a", 0},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    classify_line(c.head + ":15 caller\n", &analysis);
    StatsRecord expected;
    expected.total_calls = 1;
    // The check also keeps -1 from being used as an array index.
    if (c.hour >= 0) expected.calls_by_hour[c.hour] = 1;
    EXPECT_TRUE(analysis.stats == expected) << "hour text '" << c.head << "'";
  }
}

// Shows where the line kinds part. A colon at index 1 rules out a timestamp, even with a second
// one at index 2. The detail marker is tested before the virus text, so the indented virus line
// ends up among the caller actions and matches none. With a single blank before the '*' a line is
// no detail line, and its bulletin text is never looked at.
TEST(ClassifyLine, LineKinds) {
  check_cases({
      {"one-digit hour is not timestamped", "9:05 Tue, caller\n", nothing},
      {"colon at index 1 first", "1::05 caller\n", nothing},
      {"empty line", "\n", nothing},
      {"empty text", "", nothing},
      {"other line virus", "UPLOAD.ZIP FAILED VIRUS SCAN!\n",
       [](StatsRecord& r) { r.virus_scan_failures = 1; }},
      {"detail line virus", "     * UPLOAD.ZIP FAILED VIRUS SCAN!\n", nothing},
      {"single blank is not a detail line", " * Bulletin #3 read\n", nothing},
  });
}

// The three modem flags count independently. The last case adds a transfer to a modem line; the
// whole-record comparison would show it if the transfer were counted too.
TEST(ClassifyLine, ModemLines) {
  check_cases({
      {"all three", "      * 8 Databits:YES ANSI Detected:YES MNP:YES\n",
       [](StatsRecord& r) {
         r.calls_8bit = 1;
         r.calls_ansi = 1;
         r.calls_mnp = 1;
       }},
      {"all no", "      * 8 Databits:NO ANSI Detected:NO MNP:NO\n", nothing},
      {"modem wins over transfer", "      * 8 Databits:YES * File [A.ZIP] downloaded  Zmodem \n",
       [](StatsRecord& r) { r.calls_8bit = 1; }},
  });
}

TEST(ClassifyLine, CallerActions) {
  struct Case {
    const char* text;
    // A pointer to member lets one loop name a different counter for each text.
    int32_t StatsRecord::*counter;
  };
  const Case cases[] = {
      {"* Bulletin #3 read", &StatsRecord::bulletins_read},
      {"* Comment to sysop left", &StatsRecord::comments_to_sysop},
      {"* Compressed file viewed X.ZIP", &StatsRecord::archives_viewed},
      {"* Changed to conference 2", &StatsRecord::conference_changes},
      {"* DOOR #: 4", &StatsRecord::doors_run},
      {"* Download cancelled by caller", &StatsRecord::downloads_cancelled},
      {"* MENU HOOK (MAIL.BAT)", &StatsRecord::tomcat_runs},
      {"* New user added", &StatsRecord::new_users},
      {"* Newsletter file read", &StatsRecord::newsletters_read},
      {"* Over daily download limit", &StatsRecord::over_download_limit},
      {"* Over download ratio, warned", &StatsRecord::ratio_warnings},
      {"* User upgraded to level 20", &StatsRecord::online_upgrades},
      {"* Paged sysop at 13:10", &StatsRecord::sysop_paged},
      {"* Upload cancelled by caller", &StatsRecord::uploads_cancelled},
      {"* Viewed File Statistics", &StatsRecord::file_stats_viewed},
      {"* Verified User", &StatsRecord::login_verifications},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    // The blanks in front make the text a detail line; without them it would not reach the caller
    // actions.
    classify_line(std::string("      ") + c.text + "\n", &analysis);
    StatsRecord expected;
    expected.*c.counter = 1;
    EXPECT_TRUE(analysis.stats == expected) << c.text;
  }
  check_cases({
      {"two actions in one line", "      * Bulletin #1 read * DOOR #: 2\n",
       [](StatsRecord& r) {
         // Different actions in a line each count, whereas the next case repeats one action and
         // expects 1.
         r.bulletins_read = 1;
         r.doors_run = 1;
       }},
      {"a pattern twice counts once", "      * Bulletin #1 * Bulletin #2\n",
       [](StatsRecord& r) { r.bulletins_read = 1; }},
      {"trailing blank belongs to the pattern", "      * Comment to sysop\n", nothing},
  });
}

// Both counters start at INT32_MAX and must come out as INT32_MIN. A plain signed ++ would be
// undefined behaviour in C++ at this point, so increments have to keep going through bump.
TEST(ClassifyLine, CountersWrapAtTheTop) {
  Analysis analysis;
  analysis.stats.total_calls = INT32_MAX;
  analysis.stats.calls_by_hour[5] = INT32_MAX;
  classify_line("05:00 caller\n", &analysis);
  EXPECT_EQ(analysis.stats.total_calls, INT32_MIN);
  EXPECT_EQ(analysis.stats.calls_by_hour[5], INT32_MIN);
}

// Each inner list is a run of lines through one Analysis, with the class checked after each step.
TEST(RateClass, FollowsLoginAndModemLines) {
  struct Step {
    std::string line;
    int rate_class;  // after the line
  };
  // A login sets the class from its speed, 0 for 300 up to 4 for 19200, and an MNP line adds 5:
  // 2400 gives 2, then 7. Without a class MNP has nothing to raise. A new login without "bps on"
  // drops the class of the caller before, even if it names a speed. With two speeds the later
  // table entry wins, hence 4 for 300 and 19200.
  const std::vector<std::vector<Step>> sequences = {
      {{"13:05 Tue, at 2400 bps on 1\n", 2}, {"  * 8 Databits:YES MNP:YES\n", 7}},
      {{"13:05 at 9600 bps on 1\n", 3}, {"  * 8 Databits:NO MNP:YES\n", 8}},
      {{"13:05 at 300 bps on 1\n", 0}, {"  * 8 Databits:NO MNP:NO\n", 0}},
      {{"13:05 at 19200 bps on 1\n", 4}, {"  * 8 Databits:NO MNP:YES\n", 9}},
      {{"13:05 at 1200 bps on 1\n", 1}, {"13:30 caller without speed\n", kNoRateClass}},
      {{"13:05 at 1200 bps on 1\n", 1}, {"13:30 logged on locally at 1200 bps\n", kNoRateClass}},
      {{"13:05 at 2400 bps\n", kNoRateClass}, {"  * 8 Databits:NO MNP:YES\n", kNoRateClass}},
      {{"13:05 at 300 bps on 1 and 19200 bps\n", 4}},
      // Non-login lines leave the class alone.
      {{"13:05 at 9600 bps on 1\n", 3},
       {"13:10 EVENT (1)\n", 3},
       {"13:20 Time Logged: 5 off NORMALLY\n", 3},
       {"      * Bulletin #1\n", 3}},
  };
  for (const auto& steps : sequences) {
    Analysis analysis;
    EXPECT_EQ(analysis.rate_class, kNoRateClass);
    for (const Step& s : steps) {
      classify_line(s.line, &analysis);
      EXPECT_EQ(analysis.rate_class, s.rate_class) << s.line;
    }
  }
}

// The class goes from 3 to 8 and then to 13, which is past the tables; a further MNP line would
// leave it there. Each of the lines still counts in calls_mnp.
TEST(RateClass, SecondMnpLineLeavesTheTables) {
  Analysis analysis;
  classify_line("13:05 at 9600 bps on 1\n", &analysis);
  classify_line("  * 8 Databits:NO MNP:YES\n", &analysis);
  classify_line("  * 8 Databits:NO MNP:YES\n", &analysis);
  EXPECT_GE(analysis.rate_class, kRateClasses);
  EXPECT_EQ(analysis.stats.calls_mnp, 2);
}

// The login has to come first, because its class 3 is the first index of the CPS tables checked
// below; the second index is protocol 0. The upload line carries no CPS figure, so the sum stays
// at 900 with one sample.
TEST(ClassifyLine, HandsTransfersToTheAccounting) {
  Analysis analysis;
  analysis.config.last_protocol = 0;
  analysis.config.protocols[0] = {"Zmodem"};
  classify_line("13:05 at 9600 bps on 1\n", &analysis);
  classify_line("  * File [A.ZIP] downloaded  Zmodem  (CPS = 900)\n", &analysis);
  classify_line("  * File [B.ZIP] uploaded Zmodem\n", &analysis);
  EXPECT_EQ(analysis.stats.protocol_downloads[0], 1);
  EXPECT_EQ(analysis.stats.protocol_uploads[0], 1);
  EXPECT_EQ(analysis.cps_running_sum[3][0], 900);
  EXPECT_EQ(analysis.cps_sample_count[3][0], 1);
}

}  // namespace
}  // namespace vostrel::reference
