/*
 * Checks how transfer lines become counters and rate sums, and how those sums become the averages
 * and totals of the record. The lines go through the reference account_transfer and download_rate;
 * rebuild_cps_sums and finish_rates then work on the same Analysis. Rows of the rate tables are
 * speed classes and columns are protocol slots, with Other in the column after the last configured
 * slot. Most tests fill cells or lines by hand and compare them with figures worked out
 * beforehand.
 */
#include "analyser/scan/accounting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/reference/transfers.h"

namespace vostrel {
namespace {

using reference::account_transfer;
using reference::download_rate;

// An analysis whose configuration names the given protocols in slots 0, 1, ...
Analysis with_protocols(const std::vector<std::string>& names, int rate_class = kNoRateClass) {
  Analysis a;
  for (size_t i = 0; i < names.size(); ++i) {
    a.config.protocols[i].name = names[i];
  }
  // An index, not a count: three names give 2, and an empty list gives -1, which leaves no slot to
  // match and makes column 0 the one for Other.
  a.config.last_protocol = static_cast<int>(names.size()) - 1;
  a.rate_class = rate_class;
  return a;
}

// The texts are joined as given, so the caller supplies the blanks round the name that a match
// needs. An empty rate_text makes a download without a rate.
std::string download(const std::string& protocol_text, const std::string& rate_text) {
  return "      * File [GAME.ZIP] downloaded " + protocol_text + rate_text + "\n";
}

// Compares both tables whole, so a rate added to the wrong cell is noticed as well as one added to
// the expected cell.
bool same_sums(const Analysis& a, const Analysis& b) {
  return std::memcmp(a.cps_running_sum, b.cps_running_sum, sizeof a.cps_running_sum) == 0 &&
         std::memcmp(a.cps_sample_count, b.cps_sample_count, sizeof a.cps_sample_count) == 0;
}

// A result of -1 means no usable rate, as distinct from a rate of 0. The marker must have its
// blanks exactly, and the first one in the line decides. Digits are read up to the first other
// character, so 12a4 gives 12 and the closing bracket may be missing. 32767 is the highest value
// taken; 32768 gives -1 even in a class without a ceiling.
TEST(DownloadRate, DigitsAfterTheMarker) {
  struct Case {
    std::string line;
    int rate_class;
    int32_t expected;
  };
  const Case cases[] = {
      {"x (CPS = 1234)\n", 3, 1234},
      {"x (CPS = 1234\n", 3, 1234},
      {"x (CPS = 1234", 3, 1234},
      {"x (CPS = 12a4)\n", 3, 12},
      {"x (CPS = 0)\n", 3, 0},
      {"x (CPS = )\n", 3, -1},
      {"x (CPS = abc)\n", 3, -1},
      {"x (CPS = -5)\n", 8, -1},
      {"x (CPS=1234)\n", 3, -1},
      {"x (CPS = 1234)", 9, 1234},
      {"no marker\n", 3, -1},
      {"x (CPS = 12) (CPS = 34)\n", 3, 12},
      {"x (CPS = 32767)\n", 9, 32767},
      {"x (CPS = 32768)\n", 9, -1},
      {"x (CPS = 99999999999999999999)\n", 9, -1},
      {"x (CPS = 2500)\n", 8, 2500},
  };
  for (const Case& c : cases)
    EXPECT_EQ(download_rate(c.line, c.rate_class), c.expected)
        << c.line << " class " << c.rate_class;
}

// A rate equal to the ceiling is kept, and one above it becomes 0, not -1. Adding 5 to a class
// gives the same speed with MNP: 1921 is 0 in class 3 but stays 1921 in class 8.
TEST(DownloadRate, CeilingsOfTheClassesWithoutMnp) {
  const int32_t ceilings[5] = {30, 120, 240, 1920, 3840};
  for (int rate_class = 0; rate_class < 5; ++rate_class) {
    const int32_t c = ceilings[rate_class];
    EXPECT_EQ(download_rate("(CPS = " + std::to_string(c) + ")", rate_class), -1)
        << "the marker has a leading blank";
    EXPECT_EQ(download_rate(" (CPS = " + std::to_string(c) + ")", rate_class), c);
    EXPECT_EQ(download_rate(" (CPS = " + std::to_string(c + 1) + ")", rate_class), 0);
    // The same rate with MNP has no ceiling.
    EXPECT_EQ(download_rate(" (CPS = " + std::to_string(c + 1) + ")", rate_class + 5), c + 1);
  }
}

TEST(AccountTransfer, FirstRateInAnEmptyCell) {
  Analysis a = with_protocols({"Xmodem", "Ymodem", "Zmodem"}, 3);
  account_transfer(download(" Zmodem ", " (CPS = 1234)"), &a);
  EXPECT_EQ(a.stats.protocol_downloads[2], 1);
  EXPECT_EQ(a.cps_running_sum[3][2], 1234);
  EXPECT_EQ(a.cps_sample_count[3][2], 1);
  // Up to here the rate stands only in the sum and the count; this call writes 1234 / 1 into the
  // record.
  finish_rates(&a);
  EXPECT_EQ(a.stats.cps_average[3][2], 1234);
  EXPECT_EQ(a.stats.cps_samples[3][2], 1);
}

// Slot order decides, not the order in the line: with Puma before Zmodem, slot 2 is still found
// ahead of slot 5. An unmatched download puts its rate one column past the last slot, so column 4
// for four protocols.
TEST(AccountTransfer, DownloadColumns) {
  struct Case {
    const char* name;
    std::vector<std::string> protocols;
    std::string line;
    int slot;  // -1: Other
    int column;
  };
  const std::vector<std::string> six = {"Xmodem", "Ymodem", "Zmodem", "Kermit", "Jmodem", "Puma"};
  const Case cases[] = {
      {"first slot found wins", six, download(" Puma  Zmodem ", " (CPS = 100)"), 2, 2},
      {"name at line end has no blank after it", six, "  * File [A] downloaded  Zmodem\n", -1, 6},
      {"unmatched goes to the column after the last slot",
       {"Xmodem", "Ymodem", "Zmodem", "Kermit"},
       download(" Hslink ", " (CPS = 100)"),
       -1,
       4},
      {"no protocols configured", {}, download(" Zmodem ", " (CPS = 100)"), -1, 0},
      {"letter case matters", six, download(" ZMODEM ", " (CPS = 100)"), -1, 6},
  };
  for (const Case& c : cases) {
    Analysis a = with_protocols(c.protocols, 8);
    account_transfer(c.line, &a);
    StatsRecord expected;
    if (c.slot >= 0)
      expected.protocol_downloads[c.slot] = 1;
    else
      expected.other_downloads = 1;
    // The whole record is compared, so a transfer counted twice, or under both a slot and Other,
    // fails too. Averages play no part, as finish_rates has not run.
    EXPECT_TRUE(a.stats == expected) << c.name;
    // The case with the name at the line end has no rate, so its column is not looked at.
    if (c.line.find("CPS") != std::string::npos) {
      EXPECT_EQ(a.cps_running_sum[8][c.column], 100) << c.name;
      EXPECT_EQ(a.cps_sample_count[8][c.column], 1) << c.name;
    }
  }
}

// The transfer is counted even when its rate is not. 1921 is just over the ceiling of class 3,
// 40000 is too high even for class 8, which has no ceiling, and class 13 has no row in the tables.
TEST(AccountTransfer, RatesThatDoNotCountLeaveTheCellAlone) {
  struct Case {
    const char* name;
    int rate_class;
    std::string rate_text;
  };
  const Case cases[] = {
      {"no marker", 3, ""},
      {"rate zero", 3, " (CPS = 0)"},
      {"over the ceiling", 3, " (CPS = 1921)"},
      {"no digit", 3, " (CPS = n/a)"},
      {"above 16 bits", 8, " (CPS = 40000)"},
      {"class none", kNoRateClass, " (CPS = 500)"},
      {"class above 9", 13, " (CPS = 500)"},
  };
  for (const Case& c : cases) {
    Analysis a = with_protocols({"Zmodem"}, c.rate_class);
    // Every cell already holds rates, so a sample of 0 would show in its count.
    for (auto& row : a.cps_running_sum)
      for (auto& cell : row) cell = 700;
    for (auto& row : a.cps_sample_count)
      for (auto& cell : row) cell = 1;
    // Copied after the cells are filled, so that the comparison is with 700 and 1 and not with
    // empty tables.
    const Analysis before = a;
    account_transfer(download(" Zmodem ", c.rate_text), &a);
    EXPECT_EQ(a.stats.protocol_downloads[0], 1) << c.name;
    EXPECT_TRUE(same_sums(a, before)) << c.name;
  }
}

TEST(AccountTransfer, SumThatStaysNotPositiveTakesNoSample) {
  Analysis a = with_protocols({"Zmodem"}, 3);
  a.cps_running_sum[3][0] = -100;  // a negative average loaded with one sample
  a.cps_sample_count[3][0] = 1;
  // -100 + 50 is -50, still not positive, so the rate is dropped whole: neither sum nor count
  // moves.
  account_transfer(download(" Zmodem ", " (CPS = 50)"), &a);
  EXPECT_EQ(a.cps_running_sum[3][0], -100);
  EXPECT_EQ(a.cps_sample_count[3][0], 1);
  // Starts from -100 again, not from -50: -100 + 150 is 50, which is positive, so the sum is
  // stored and the count goes up.
  account_transfer(download(" Zmodem ", " (CPS = 150)"), &a);
  EXPECT_EQ(a.cps_running_sum[3][0], 50);
  EXPECT_EQ(a.cps_sample_count[3][0], 2);
}

TEST(AccountTransfer, SumsBeyondSixteenBitsStayWhole) {
  Analysis a = with_protocols({"Zmodem"}, 4);
  a.cps_running_sum[4][0] = 40000;
  a.cps_sample_count[4][0] = 20;
  // 3000 is below the ceiling of class 4, which is 3840, so it is added.
  account_transfer(download(" Zmodem ", " (CPS = 3000)"), &a);
  EXPECT_EQ(a.cps_running_sum[4][0], 43000);
  EXPECT_EQ(a.cps_sample_count[4][0], 21);
  finish_rates(&a);
  EXPECT_EQ(a.stats.cps_average[4][0], 2047);  // 43000 / 21, truncated
  EXPECT_EQ(a.stats.cps_samples[4][0], 21);
}

// The sum reaches 2400000000, beyond a signed 32-bit integer, and the count of 80000 is beyond 16
// bits. Both must stay whole until the division, or the average would not come back as 30000.
TEST(AccountTransfer, ManyRatesInOneRunNeitherWrapNorOverflow) {
  Analysis a = with_protocols({"Zmodem"}, 8);
  const std::string line = download(" Zmodem ", " (CPS = 30000)");
  for (int i = 0; i < 80000; ++i) account_transfer(line, &a);
  EXPECT_EQ(a.cps_running_sum[8][0], int64_t{30000} * 80000);
  EXPECT_EQ(a.cps_sample_count[8][0], 80000);
  EXPECT_EQ(a.stats.protocol_downloads[0], 80000);
  finish_rates(&a);
  EXPECT_EQ(a.stats.cps_average[8][0], 30000);
  // The cap has to come before the narrowing to 16 bits: 80000 narrowed directly would be stored
  // as 14464.
  EXPECT_EQ(a.stats.cps_samples[8][0], 100);
}

// A protocol that is the last word of the line is looked for first, and only then a name with a
// blank on both sides, in slot order. So Kermit at the end beats an earlier Ymodem, while Zmodem
// and Xmodem in mid-line give Xmodem, slot 0. The last word needs a blank before it too, which is
// why viaZmodem goes to Other.
TEST(AccountTransfer, Uploads) {
  struct Case {
    const char* name;
    std::string line;
    int slot;  // -1: Other
  };
  const std::vector<std::string> four = {"Xmodem", "Ymodem", "Zmodem", "Kermit"};
  const Case cases[] = {
      {"last word wins over an earlier padded name",
       "  * File [A.ZIP] uploaded by Ymodem and Kermit\n", 3},
      {"last word wins over a lower slot", "  * File [A.ZIP] Xmodem Zmodem\n", 2},
      {"padded name when no last word matches", "  * File [A.ZIP] uploaded Ymodem (5 min)\n", 1},
      {"first padded slot in slot order", "  * File [A.ZIP] Zmodem Xmodem  ok\n", 0},
      {"no name", "  * File [A.ZIP] uploaded Hslink\n", -1},
      {"name glued to other text", "  * File [A.ZIP] uploaded viaZmodem\n", -1},
      {"no downloaded marker is an upload", "  * File [A.ZIP] downloaded\n", -1},
  };
  for (const Case& c : cases) {
    Analysis a = with_protocols(four, 3);
    account_transfer(c.line, &a);
    StatsRecord expected;
    if (c.slot >= 0)
      expected.protocol_uploads[c.slot] = 1;
    else
      expected.other_uploads = 1;
    EXPECT_TRUE(a.stats == expected) << c.name;
  }
}

// Slots filled from empty or blank-only protocol lines keep their places but match nothing:
// their names (one blank, or a few) stand in almost every transfer line.
TEST(AccountTransfer, NamelessSlotsMatchNoTransfer) {
  struct Case {
    const char* name;
    std::vector<std::string> protocols;
    std::string line;
    bool download;
    int slot;  // -1: Other
  };
  // Slots 1 and 2 as two empty lines at the end of the configuration leave them; Other is
  // column 3.
  const std::vector<std::string> empty_tail = {"Zmodem", "", ""};
  const Case cases[] = {
      {"two blanks in a download", empty_tail, "  * File [A.ZIP] downloaded  Ymodem  (CPS = 100)\n",
       true, -1},
      {"two blanks in an upload", empty_tail, "  * File [A.ZIP] uploaded  Hslink \n", false, -1},
      {"a blank before the line end", empty_tail, "  * File [A.ZIP] uploaded Hslink \n", false, -1},
      {"blank-only line",
       {"  ", "Kermit"},
       "  * File [A.ZIP] downloaded    x  (CPS = 100)\n",
       true,
       -1},
      {"a named slot after a nameless one",
       {"", "Zmodem"},
       "  * File [A.ZIP] downloaded  Zmodem  (CPS = 100)\n",
       true,
       1},
      {"a named upload after a nameless one",
       {"", "Zmodem"},
       "  * File [A.ZIP] uploaded  Zmodem\n",
       false,
       1},
  };
  for (const Case& c : cases) {
    Analysis a = with_protocols(c.protocols, 3);
    account_transfer(c.line, &a);
    StatsRecord expected;
    // Nameless slots count here as well: a list of one name and two empty ones puts Other in
    // column 3, not 1.
    const int other_column = static_cast<int>(c.protocols.size());
    if (c.download && c.slot >= 0) expected.protocol_downloads[c.slot] = 1;
    if (c.download && c.slot < 0) expected.other_downloads = 1;
    if (!c.download && c.slot >= 0) expected.protocol_uploads[c.slot] = 1;
    if (!c.download && c.slot < 0) expected.other_uploads = 1;
    EXPECT_TRUE(a.stats == expected) << c.name;
    // Only downloads add to the rate tables, so the cells are checked for them alone.
    if (c.download) {
      const int column = c.slot >= 0 ? c.slot : other_column;
      EXPECT_EQ(a.cps_running_sum[3][column], 100) << c.name;
      EXPECT_EQ(a.cps_sample_count[3][column], 1) << c.name;
    }
  }
}

// The marker is readable and 1000 is under the ceiling of class 3, so it is only the direction of
// the transfer that keeps the rate out.
TEST(AccountTransfer, UploadsCarryNoRate) {
  Analysis a = with_protocols({"Zmodem"}, 3);
  const Analysis before = a;
  account_transfer("  * File [A.ZIP] uploaded (CPS = 1000) Zmodem\n", &a);
  EXPECT_EQ(a.stats.protocol_uploads[0], 1);
  EXPECT_TRUE(same_sums(a, before));
}

// A negative sample count is carried through as it stands, 7 * -2 = -14. An average of 555 without
// samples gives a sum of 0, but the average itself stays in the record.
TEST(RebuildCpsSums, SumIsAverageTimesSamples) {
  Analysis a;
  a.stats.cps_average[0][0] = 1000;
  a.stats.cps_samples[0][0] = 100;
  a.stats.cps_average[9][10] = 7;
  a.stats.cps_samples[9][10] = -2;
  a.stats.cps_average[5][5] = 2000000000;
  a.stats.cps_samples[5][5] = 100;
  a.stats.cps_average[4][4] = 555;  // no samples behind it
  rebuild_cps_sums(&a);
  EXPECT_EQ(a.cps_running_sum[0][0], 100000);
  EXPECT_EQ(a.cps_sample_count[0][0], 100);
  EXPECT_EQ(a.cps_running_sum[9][10], -14);
  EXPECT_EQ(a.cps_sample_count[9][10], -2);
  EXPECT_EQ(a.cps_running_sum[5][5], int64_t{200000000000});
  EXPECT_EQ(a.cps_running_sum[4][4], 0);
  EXPECT_EQ(a.cps_sample_count[4][4], 0);
}

// The sums are set directly, without rebuild_cps_sums. -7 / 2 gives -3 and not -4, as the division
// truncates toward zero. The cap of 100 is an upper bound only, so a count of -3 is stored
// unchanged.
TEST(FinishRates, AveragesAndCaps) {
  Analysis a;
  a.cps_running_sum[3][0] = 150000;
  a.cps_sample_count[3][0] = 150;
  a.cps_running_sum[3][1] = 1001;
  a.cps_sample_count[3][1] = 2;
  a.cps_running_sum[3][2] = -7;
  a.cps_sample_count[3][2] = 2;
  a.stats.cps_average[3][3] = 777;  // count 0: kept
  a.stats.cps_average[3][4] = 888;  // negative count: kept
  a.cps_sample_count[3][4] = -3;
  finish_rates(&a);
  EXPECT_EQ(a.stats.cps_average[3][0], 1000);
  EXPECT_EQ(a.stats.cps_samples[3][0], 100);
  EXPECT_EQ(a.stats.cps_average[3][1], 500);
  EXPECT_EQ(a.stats.cps_samples[3][1], 2);
  EXPECT_EQ(a.stats.cps_average[3][2], -3);
  EXPECT_EQ(a.stats.cps_average[3][3], 777);
  EXPECT_EQ(a.stats.cps_samples[3][3], 0);
  EXPECT_EQ(a.stats.cps_average[3][4], 888);
  EXPECT_EQ(a.stats.cps_samples[3][4], -3);
}

TEST(FinishRates, CapWeighsTheHistoryAsHundredRates) {
  // Run one ends with 150 rates summing to 150000; run two adds one rate of 1100.
  Analysis first = with_protocols({"Zmodem"}, 3);
  first.cps_running_sum[3][0] = 150000;
  first.cps_sample_count[3][0] = 150;
  finish_rates(&first);
  Analysis second = with_protocols({"Zmodem"}, 3);
  // The record is all that passes from one run to the next; sums and counts have to be rebuilt
  // from it.
  second.stats = first.stats;
  rebuild_cps_sums(&second);
  // 1000 * 100, not the 150000 of the first run. This is the check that shows the cap, because the
  // final average cannot: 151100 / 151 also truncates to 1000.
  EXPECT_EQ(second.cps_running_sum[3][0], 100000);
  account_transfer(download(" Zmodem ", " (CPS = 1100)"), &second);
  finish_rates(&second);
  EXPECT_EQ(second.stats.cps_average[3][0], 1000);  // (100 * 1000 + 1100) / 101 = 1000.99
  EXPECT_EQ(second.stats.cps_samples[3][0], 100);
}

// Slots past the last configured one hold figures too, and these must stay out of the totals: with
// four protocols, 5 to 10 are not added.
TEST(FinishRates, TotalsTakeTheConfiguredSlotsAndOther) {
  Analysis a = with_protocols({"A", "B", "C", "D"});
  for (int slot = 0; slot < kProtocolSlots; ++slot) {
    a.stats.protocol_downloads[slot] = slot + 1;       // 1..10
    a.stats.protocol_uploads[slot] = 10 * (slot + 1);  // 10..100
  }
  a.stats.other_downloads = 1000;
  a.stats.other_uploads = 2000;
  finish_rates(&a);
  EXPECT_EQ(a.total_downloads, 1 + 2 + 3 + 4 + 1000);
  EXPECT_EQ(a.total_uploads, 10 + 20 + 30 + 40 + 2000);

  // Calling finish_rates again is fine here, since it starts the totals afresh from the record
  // each time. Now all ten slots count, and 1 to 10 add up to 55.
  a.config.last_protocol = 9;
  finish_rates(&a);
  EXPECT_EQ(a.total_downloads, 55 + 1000);
  EXPECT_EQ(a.total_uploads, 550 + 2000);

  // No slot is configured, so the loop over the slots does not run and Other is the whole total.
  a.config.last_protocol = -1;
  finish_rates(&a);
  EXPECT_EQ(a.total_downloads, 1000);
  EXPECT_EQ(a.total_uploads, 2000);
}

// The sum is one past INT32_MAX + 1, which wraps to INT32_MIN + 1. A plain signed addition would
// be undefined behaviour, hence wrap_add.
TEST(FinishRates, TotalsWrapLikeThirtyTwoBitCounters) {
  Analysis a = with_protocols({"A"});
  a.stats.protocol_downloads[0] = INT32_MAX;
  a.stats.other_downloads = 2;
  finish_rates(&a);
  EXPECT_EQ(a.total_downloads, INT32_MIN + 1);
}

// The tables have ten slots and one column for Other. A last_protocol of 42 must be held to the
// tenth slot, so that the unmatched rate lands in column 10 and not in column 43, outside the row.
TEST(AccountTransfer, DamagedSlotCountStaysInsideTheTables) {
  Analysis a = with_protocols({"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"}, 3);
  a.config.last_protocol = 42;
  account_transfer(download(" Hslink ", " (CPS = 100)"), &a);
  EXPECT_EQ(a.stats.other_downloads, 1);
  EXPECT_EQ(a.cps_running_sum[3][10], 100);
}

}  // namespace
}  // namespace vostrel
