#include "analyser/warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vostrel {
namespace {

const std::string kSoundConfig =
    "Springfield Nights BBS\nSTATS.BBS\n1\n11\n14\n7\n15\nXmodem\nZmodem\n";

BoardBeforeCount board(const std::string& config_text) {
  BoardBeforeCount b;
  b.config_name = "vostrel.cfg";
  b.config_text = config_text;
  const ConfigParse parse = parse_configuration(config_text, ConfigVariant::kAnalyser);
  EXPECT_TRUE(parse.ok) << parse.error;
  b.config = parse.config;
  b.log_names = {"ACTIVITY.001", "ACTIVITY.LOG"};
  b.history_name = "vostrel.hst";
  b.history_present = true;
  b.history_size = 1016;
  return b;
}

constexpr WarningKind kFigures = WarningKind::kFigures;
constexpr WarningKind kLooks = WarningKind::kLooks;

TEST(Warnings, EachMistakeHasItsKind) {
  struct Case {
    const char* name;
    std::string config;
    std::function<void(BoardBeforeCount&)> change;
    std::vector<WarningKind> kinds;
    std::string first;  // the text of the first warning
  };
  const auto same = [](BoardBeforeCount&) {};
  const Case cases[] = {
      {"sound board", kSoundConfig, same, {}, ""},
      {"blank line at the top",
       "\n" + kSoundConfig,
       same,
       {kFigures, kFigures},
       "line 1, the board name, is empty: if a blank line came in at the top, every later value "
       "is read one line late"},
      {"a line missing",
       "Board\nSTATS.BBS\n1\n11\n14\n7\n",
       same,
       {kFigures},
       "vostrel.cfg has 6 lines, fewer than the 7 before the protocols: if one is missing, every "
       "later value is read one line early"},
      // Two empty lines after the last protocol: two slots that count nothing.
      {"empty protocol lines at the end",
       kSoundConfig + "\n\n",
       same,
       {kFigures, kFigures},
       "line 10, protocol slot 2, is empty: the slot keeps its place and counts no transfer"},
      {"a protocol line of blanks",
       "B\nR\n1\n11\n14\n7\n15\nXmodem\n   \nZmodem\n",
       same,
       {kFigures},
       "line 9, protocol slot 1, is only blanks: the slot keeps its place and counts no "
       "transfer"},
      {"a name with a trailing blank",
       "B\nR\n1\n11\n14\n7\n15\nZmodem \n",
       same,
       {kFigures},
       "protocol slot 0 'Zmodem ' has a blank at its start or end: only transfer lines that hold "
       "the name with that blank count for it, the others count as Other"},
      {"a name with a leading blank",
       "B\nR\n1\n11\n14\n7\n15\n Zmodem\n",
       same,
       {kFigures},
       "protocol slot 0 ' Zmodem' has a blank at its start or end: only transfer lines that hold "
       "the name with that blank count for it, the others count as Other"},
      {"a name with a blank inside", "B\nR\n1\n11\n14\n7\n15\nZ modem\n", same, {}, ""},
      {"DOS report path",
       "B\nC:\\WC30\\DISP\\STATS.BBS\n1\n11\n14\n7\n15\n",
       same,
       {kFigures},
       "the report path looks like a DOS path (a drive letter or backslashes): on Linux it is "
       "one file name in the board's directory"},
      {"a backup log",
       kSoundConfig,
       [](BoardBeforeCount& b) {
         b.log_names = {"ACTIVITY.LOG", "ACTIVITY.OLD"};
       },
       {kFigures},
       "ACTIVITY.OLD will be read and counted like every log; move it away if it was counted "
       "before"},
      {"a history of 508 bytes",
       kSoundConfig,
       [](BoardBeforeCount& b) { b.history_size = 508; },
       {kFigures},
       "vostrel.hst has 508 bytes, not the 1016 of a record: a run takes what is there, zeros "
       "for the rest, and saves 1016 bytes"},
      {"a counter below zero",
       kSoundConfig,
       [](BoardBeforeCount& b) { b.history.new_users = -1; },
       {kFigures},
       "counters below zero: new_users -1"},
      {"a colour word",
       "B\nR\n1\n11\nyellow\n7\n15\n",
       same,
       {kFigures},
       "line 5 (titles) 'yellow' is not a whole number; a run reads it as 0"},
      {"a colour of the background",
       "B\nR\n1\n1\n14\n7\n15\n",
       same,
       {kLooks},
       "line 4 (frames) is 1, the same as the background on line 3: that text does not show"},
      {"a long board name",
       std::string(45, 'N') + "\nR\n1\n11\n14\n7\n15\n",
       same,
       {kLooks},
       "the board name has 45 characters, more than 44: the report's lines grow past 80 "
       "columns"},
      {"a long protocol name",
       "B\nR\n1\n11\n14\n7\n15\nSuperZmodem-32\n",
       same,
       {kLooks},
       "protocol slot 0 'SuperZmodem-32' has 14 characters, more than 12: the report's lines "
       "grow past 80 columns"},
      {"many samples",
       kSoundConfig,
       [](BoardBeforeCount& b) { b.history.cps_samples[1][2] = 101; },
       {kLooks},
       "sample counts above 100 (a run keeps at most 100): cps_samples[1][2] 101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardBeforeCount b = board(c.config);
    c.change(b);
    const std::vector<Warning> warnings = board_warnings(b);
    std::vector<WarningKind> kinds;
    kinds.reserve(warnings.size());
    for (const Warning& w : warnings) kinds.push_back(w.kind);
    EXPECT_EQ(kinds, c.kinds);
    if (!warnings.empty()) {
      EXPECT_EQ(warnings[0].text, c.first);
    }
    EXPECT_EQ(any_figures(warnings),
              std::find(c.kinds.begin(), c.kinds.end(), kFigures) != c.kinds.end());
  }
}

TEST(Warnings, AnAbsurdlyLongValueIsQuotedInPart) {
  const std::string word(1000, 'A');
  const std::vector<Warning> warnings =
      board_warnings(board("B\nR\n" + word + "\n11\n14\n7\n15\n"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "line 3 (background) '" + std::string(60, 'A') +
                                  "...' is not a whole number; a run reads it as 0");
}

TEST(Warnings, WhatReadingTheLogsFound) {
  std::vector<LogFacts> logs(4);
  logs[0].name = "ACTIVITY.001";  // sound
  logs[0].size = 500;
  logs[1].name = "ACTIVITY.002";  // 500 bytes, a Ctrl-Z at offset 100: 399 after it
  logs[1].size = 500;
  logs[1].ctrl_z_at = 100;
  logs[2].name = "ACTIVITY.003";
  logs[2].size = 64;
  logs[2].control_bytes = 17;
  logs[3].name = "activity.\x1b";  // a name that could drive a terminal
  logs[3].size = 2;
  logs[3].ctrl_z_at = 0;
  logs[3].control_bytes = 1;
  const std::vector<Warning> warnings = log_warnings(logs);
  ASSERT_EQ(warnings.size(), 4u);
  for (const Warning& w : warnings) EXPECT_EQ(w.kind, kFigures);
  EXPECT_EQ(warnings[0].text,
            "ACTIVITY.002 ends at a Ctrl-Z at offset 100: the 399 bytes after it are not read");
  EXPECT_EQ(warnings[1].text,
            "ACTIVITY.003 holds 17 control bytes (other than CR, LF, tab and Ctrl-Z): it is most "
            "likely not an activity log");
  EXPECT_EQ(warnings[2].text,
            "activity.? ends at a Ctrl-Z at offset 0: the 1 bytes after it are not read");
  EXPECT_EQ(warnings[3].text,
            "activity.? holds 1 control bytes (other than CR, LF, tab and Ctrl-Z): it is most "
            "likely not an activity log");
}

TEST(Warnings, ALogThatSharesItsBeginningWithOneReadBefore) {
  struct Case {
    int64_t size;
    bool same_bytes;
    const char* text;
  };
  const Case cases[] = {
      {700, true,
       "ACTIVITY.LOG has the same bytes as ACTIVITY.001: the calls they share are counted twice; "
       "move one of them away"},
      {700, false,
       "ACTIVITY.LOG begins with the same bytes as ACTIVITY.001: the calls they share are "
       "counted twice; move one of them away"},
      {900, false,
       "ACTIVITY.LOG begins with the bytes of ACTIVITY.001 (a grown copy of it): the calls they "
       "share are counted twice; move one of them away"},
      {600, false,
       "ACTIVITY.LOG is the beginning of ACTIVITY.001: the calls they share are counted twice; "
       "move one of them away"},
  };
  for (const Case& c : cases) {
    std::vector<LogFacts> logs(2);
    logs[0].name = "ACTIVITY.001";
    logs[0].size = 700;
    logs[1].name = "ACTIVITY.LOG";
    logs[1].size = c.size;
    logs[1].shares_with = 0;
    logs[1].same_bytes = c.same_bytes;
    const std::vector<Warning> warnings = log_warnings(logs);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, kFigures);
    EXPECT_EQ(warnings[0].text, c.text);
  }
}

TEST(Warnings, LinesAsPrinted) {
  EXPECT_EQ(warning_lines({{kFigures, "one"}, {kLooks, "two"}}), "warning: one\nwarning: two\n");
  EXPECT_EQ(warning_lines({}), "");
}

}  // namespace
}  // namespace vostrel
