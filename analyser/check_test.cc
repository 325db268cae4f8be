/*
 * Checks the text, error and status that format_check makes from board facts, along with the DOS
 * path test and the colour names, all in memory and without reading a real board directory. A
 * helper builds the facts of a faultless board through the real configuration parser; a test then
 * changes what it is about and formats the result. Likely mistakes must show as warning lines and
 * leave the status at 0, while a refusal must go to the error text and turn the status to 1. The
 * expected strings are exact, so a change of wording or column width in the report has to be made
 * here too.
 */
#include "analyser/check.h"

#include <gtest/gtest.h>

#include <functional>

namespace vostrel {
namespace {

const std::string kSoundConfig =
    "Springfield Nights BBS\nSTATS.BBS\n1\n11\n14\n7\n15\nXmodem\nZmodem\n";

// The logs as the search finds them and as the check opened them.
void set_logs(BoardFacts& facts, const std::vector<LogFacts>& logs) {
  facts.logs = logs;
  // board() has already filled both lists when a case calls this again. Without the clear, the old
  // names would stay in front of the new ones and the "no logs" case would still carry two names.
  facts.log_names.clear();
  for (const LogFacts& log : logs) facts.log_names.push_back(log.name);
}

// A board as a run in /bbs would find it, from the text of its configuration.
BoardFacts board(const std::string& config_text = kSoundConfig) {
  BoardFacts facts;
  facts.directory = "/bbs";
  facts.config_name = "vostrel.cfg";
  facts.config_text = config_text;
  std::string err;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns BoardFacts. A failed parse is recorded and the facts are still handed back.
  EXPECT_TRUE(parse_configuration(config_text, ConfigVariant::kAnalyser, &facts.config, &err))
      << err;
  // Needs the parsed configuration, so it comes after the parse. The path is simply joined to
  // /bbs, which is right for relative paths only. The state is set by hand: even a DOS-looking
  // path counts as writable here, so that its case yields a warning and no refusal.
  facts.report = {"/bbs/" + facts.config.report_path, "/bbs", OutputState::kWritable};
  set_logs(facts, {{.name = "ACTIVITY.001", .size = 1529}, {.name = "ACTIVITY.LOG", .size = 747}});
  facts.history_name = "vostrel.hst";
  facts.history_present = true;
  // The size of a whole record. The report compares the size with it exactly, so 1000 in a case
  // below is no longer a record.
  facts.history_size = 1016;
  facts.history.total_calls = 42;
  facts.history_output = {"/bbs/vostrel.hst", "/bbs", OutputState::kWritable};
  return facts;
}

// Takes the warnings out of the report in the order they are printed, each from "warning: " up to
// its line end.
std::vector<std::string> warnings_of(const std::string& out) {
  std::vector<std::string> found;
  size_t at = 0;
  while ((at = out.find("warning: ", at)) != std::string::npos) {
    const size_t end = out.find('\n', at);
    found.push_back(out.substr(at, end - at));
    // The search goes on from the line end, so the same word later in a warning's text does not
    // start a second entry. If the last line had no line end, both positions would be npos and the
    // loop would stop after taking the rest.
    at = end;
  }
  return found;
}

TEST(Check, SoundBoardInFull) {
  const CheckResult result = format_check(board());
  // Compared whole, so order and padding count too: the size 1529 is right-aligned in ten places
  // after a twelve-place name and a blank, which gives the seven blanks seen before it.
  EXPECT_EQ(result.out,
            "Board directory  /bbs\n"
            "Configuration    vostrel.cfg, 9 lines\n"
            "Board name       Springfield Nights BBS\n"
            "Report           STATS.BBS\n"
            "  absolute       /bbs/STATS.BBS\n"
            "  a run writes   yes: its directory /bbs exists and is writable\n"
            "Colours          line 3 background  1 blue\n"
            "                 line 4 frames     11 light cyan\n"
            "                 line 5 titles     14 yellow\n"
            "                 line 6 labels      7 light grey\n"
            "                 line 7 numbers    15 white\n"
            "Protocols        slot 0  Xmodem\n"
            "                 slot 1  Zmodem\n"
            "Logs, in order   ACTIVITY.001       1529 bytes\n"
            "                 ACTIVITY.LOG        747 bytes\n"
            "History          vostrel.hst, 1016 bytes, a whole record; Total Calls 42\n"
            "  a run saves    yes: its directory /bbs exists and is writable\n"
            "A run would succeed.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Check, UpperCaseFilesAreNamedWithTheNameTheyStandFor) {
  BoardFacts facts = board();
  facts.config_name = "VOSTREL.CFG";
  facts.history_name = "VOSTREL.HST";
  const CheckResult result = format_check(facts);
  // The leading line break ties the match to the start of a line.
  EXPECT_NE(result.out.find("\nConfiguration    VOSTREL.CFG (for vostrel.cfg), 9 lines\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nHistory          VOSTREL.HST (for vostrel.hst), 1016 bytes, a "
                            "whole record; Total Calls 42\n"),
            std::string::npos)
      << result.out;
  // Another letter case is shown in the report but is not a mistake to warn of.
  EXPECT_EQ(warnings_of(result.out), std::vector<std::string>{});
}

// The expected list is compared whole, so a warning too many, one missing or a changed order fails
// the case. Rows with an empty list hold the limits: a board name of 44 characters and a protocol
// of 12 still pass.
TEST(Check, EachLikelyMistakeIsOneWarning) {
  struct Case {
    const char* name;
    std::string config;
    std::function<void(BoardFacts&)> change;
    std::vector<std::string> warnings;
  };
  // For rows where the configuration text alone causes the warning.
  const auto same = [](BoardFacts&) {};
  const Case cases[] = {
      {"blank line at the top",
       "\n" + kSoundConfig,
       same,
       // The name shifts onto the report line, the report path onto the background...
       {"warning: line 1, the board name, is empty: if a blank line came in at the top, every "
        "later value is read one line late; remove the blank line at the top of vostrel.cfg, or "
        "write the board's name on line 1",
        "warning: line 3 (background) 'STATS.BBS' is not a whole number; a run reads it as 0; "
        "write a colour number 0 to 15 on that line; a word there is most often a line that "
        "moved"}},
      {"missing line",
       "Board\nSTATS.BBS\n1\n11\n14\n7\n",
       same,
       {"warning: vostrel.cfg has 6 lines, fewer than the 7 before the protocols: if one is "
        "missing, every later value is read one line early; put back the missing line (man 5 "
        "vostrel.cfg lists them all)"}},
      {"colour as a word",
       "Board\nSTATS.BBS\n1\n11\nyellow\n7\n15\nZmodem\n",
       same,
       {"warning: line 5 (titles) 'yellow' is not a whole number; a run reads it as 0; write a "
        "colour number 0 to 15 on that line; a word there is most often a line that moved"}},
      {"colour of the background",
       "Board\nSTATS.BBS\n1\n11\n14\n1\n15\nZmodem\n",
       same,
       {"warning: line 6 (labels) is 1, the same as the background on line 3: that text does "
        "not show; choose another colour for that line or for the background"}},
      {"long names",
       std::string(45, 'N') + "\nSTATS.BBS\n1\n11\n14\n7\n15\nZmodem\nSuperZmodem-32\n",
       same,
       {"warning: the board name has 45 characters, more than 44: the report's lines grow "
        "past 80 columns; shorten the board name on line 1 of vostrel.cfg to 44 characters",
        "warning: protocol slot 1 'SuperZmodem-32' has 14 characters, more than 12: the "
        "report's lines grow past 80 columns; shorten the name if a shorter one still stands in "
        "the log lines as written"}},
      {"names that fit",
       std::string(44, 'N') + "\nR\n1\n11\n14\n7\n15\n" + std::string(12, 'P') + "\n",
       same,
       {}},
      {"DOS report path",
       "Board\nC:\\WILDCAT\\DISP\\STATS.BBS\n1\n11\n14\n7\n15\nZmodem\n",
       same,
       {"warning: the report path looks like a DOS path (a drive letter or backslashes): on "
        "Linux it is one file name in the board's directory; write the report's Linux path on line "
        "2 of vostrel.cfg, for example /home/bbs/display/STATS.BBS"}},
      {"old logs",
       kSoundConfig,
       [](BoardFacts& f) {
         // Three logs but two warnings: the numbered one passes, while the .bak name is caught in
         // lower case just as .OLD is in upper case.
         set_logs(f, {{.name = "ACTIVITY.001", .size = 10},
                      {.name = "activity.bak", .size = 10},
                      {.name = "ACTIVITY.OLD", .size = 10}});
       },
       {"warning: activity.bak will be read and counted like every log; move it away if it "
        "was counted before",
        "warning: ACTIVITY.OLD will be read and counted like every log; move it away if it was "
        "counted before"}},
      {"no logs",
       kSoundConfig,
       [](BoardFacts& f) { set_logs(f, {}); },
       {"warning: no activity logs (ACTIVITY.*) here: a run counts nothing new; run vostrel in the "
        "directory the board writes its logs to"}},
      {"short history",
       kSoundConfig,
       [](BoardFacts& f) { f.history_size = 1000; },
       {"warning: vostrel.hst has 1000 bytes, not the 1016 of a record: a run takes what is "
        "there, zeros for the rest, and saves 1016 bytes; put back a whole history from a backup "
        "or from an archived run, or let one plain run save these figures as a record"}},
      {"no history yet",
       kSoundConfig,
       [](BoardFacts& f) {
         // A size of 0 is not 1016 either, yet no warning is expected: with no history present,
         // the length must not be judged. The record is reset as well, since board() set its call
         // total to 42.
         f.history_present = false;
         f.history_size = 0;
         f.history = StatsRecord{};
       },
       {}},
      {"counters below zero",
       kSoundConfig,
       [](BoardFacts& f) {
         // The expected text lists cps_samples before calls_by_hour although they are set the
         // other way round here: the order does not come from these assignments.
         f.history.total_calls = -5;
         f.history.calls_by_hour[3] = -1;
         f.history.cps_samples[7][2] = -2;
         f.history.cps_average[0][0] = -9;  // an average, not a count
       },
       {"warning: counters below zero: total_calls -5, cps_samples[7][2] -2, calls_by_hour[3] "
        "-1; correct them with vostedit, or with vostedit --export and --import"}},
      {"many counters below zero",
       kSoundConfig,
       [](BoardFacts& f) {
         // Sets eight counters, -1 to -8. The warning names the first six and sums up the rest, 8
         // - 6 = 2, as "and 2 more".
         for (int h = 0; h < 8; ++h) f.history.calls_by_hour[h] = -h - 1;
       },
       {"warning: counters below zero: calls_by_hour[0] -1, calls_by_hour[1] -2, "
        "calls_by_hour[2] -3, calls_by_hour[3] -4, calls_by_hour[4] -5, calls_by_hour[5] -6 "
        "and 2 more; correct them with vostedit, or with vostedit --export and --import"}},
      {"sample counts",
       kSoundConfig,
       [](BoardFacts& f) {
         // One sample count just above the limit and one exactly on it; only the 101 may be named.
         f.history.cps_samples[9][10] = 101;
         f.history.cps_samples[0][0] = 100;
       },
       {"warning: sample counts above 100 (a run keeps at most 100): cps_samples[9][10] 101; "
        "nothing to do: the next run keeps at most 100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each row, so that one row's change cannot reach the next.
    BoardFacts facts = board(c.config);
    c.change(facts);
    const CheckResult result = format_check(facts);
    EXPECT_EQ(warnings_of(result.out), c.warnings) << result.out;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

// The refusal is the run's own, taken by its steps; the check prints it beside what it is about.
TEST(Check, ARefusalGoesToStandardErrorBesideWhatItIsAbout) {
  // The rows set both the state and the refusal, because format_check does not derive one from the
  // other: the state only chooses the words in the report, while the refusal alone fills the error
  // text and makes the status 1.
  struct Case {
    const char* name;
    std::function<void(BoardFacts&)> change;
    std::string err;
    std::string shown;
  };
  const Case cases[] = {
      {"log that cannot be opened",
       [](BoardFacts& f) {
         f.logs[1].readable = false;
         // Given without a line end; format_check adds it, which is why the expected error has
         // one.
         f.refusal = "Cannot open input file.";
       },
       "Cannot open input file.\n",
       "                 ACTIVITY.LOG        747 bytes, cannot be opened\n"},
      {"report directory missing",
       [](BoardFacts& f) {
         f.config.report_path = "display/STATS.BBS";
         // Replaced together with the path, since board() worked out the old value from STATS.BBS.
         // The directory in it is what the report's sentence names.
         f.report = {"/bbs/display/STATS.BBS", "/bbs/display", OutputState::kNoDirectory};
         f.refusal = "Cannot open output file :display/STATS.BBS";
       },
       "Cannot open output file :display/STATS.BBS\n",
       "  a run writes   no: its directory /bbs/display does not exist\n"},
      {"report directory read-only",
       [](BoardFacts& f) {
         f.report.state = OutputState::kDirectoryNotWritable;
         f.refusal = "Cannot open output file :STATS.BBS";
       },
       "Cannot open output file :STATS.BBS\n",
       "  a run writes   no: its directory /bbs is not writable\n"},
      {"report path names a directory",
       [](BoardFacts& f) {
         f.report.state = OutputState::kNotAFile;
         f.refusal = "Cannot open output file :STATS.BBS";
       },
       "Cannot open output file :STATS.BBS\n",
       "  a run writes   no: it is a directory or a special file\n"},
      {"another run holds the history",
       [](BoardFacts& f) {
         // The same message twice, for two places: in_use prints the "in use" line of the report,
         // refusal goes to the error text.
         f.in_use = kHistoryInUse;
         f.refusal = kHistoryInUse;
       },
       "vostrel.hst is in use by another vostrel or vostedit run; try again when it has ended\n",
       "  a run saves    yes: its directory /bbs exists and is writable\n"
       "  in use         a run now is refused: vostrel.hst is in use by another vostrel or "
       "vostedit run; try again when it has ended\n"},
      {"a log that fails while read",
       [](BoardFacts& f) { f.refusal = "Cannot read input file ACTIVITY.001: Input/output error"; },
       "Cannot read input file ACTIVITY.001: Input/output error\n",
       "Logs, in order   ACTIVITY.001       1529 bytes\n"},
      {"history under its own name may not be written",
       [](BoardFacts& f) {
         f.history_name = "VOSTREL.HST";
         f.history_output.state = OutputState::kFileNotWritable;
         f.refusal = "Cannot open output file VOSTREL.HST";
       },
       "Cannot open output file VOSTREL.HST\n",
       "  a run saves    no: the file may not be written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFacts facts = board();
    c.change(facts);
    const CheckResult result = format_check(facts);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nA run would fail with the message on standard error.\n"),
              std::string::npos);
  }
}

TEST(Check, ControlBytesOfFileNamesAreNotShown) {
  BoardFacts facts = board();
  // The hex escape ends at the bracket, which is no hex digit, so the name holds one ESC byte
  // followed by "[H". That byte is shown as one question mark, which keeps the name at twelve
  // characters and the size in its column.
  set_logs(facts, {{.name = "activity.\x1b[H", .size = 5}});
  const CheckResult result = format_check(facts);
  EXPECT_NE(result.out.find("Logs, in order   activity.?[H          5 bytes\n"), std::string::npos)
      << result.out;
  // Searches the whole report and not just the log line, as a raw ESC [ H would move the cursor of
  // a terminal showing it.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST(Check, DosPaths) {
  EXPECT_TRUE(looks_like_dos_path("C:\\WILDCAT\\STATS.BBS"));
  // A drive letter is enough without a backslash, in lower case too; the next line has the
  // reverse, a backslash without a drive.
  EXPECT_TRUE(looks_like_dos_path("c:STATS.BBS"));
  EXPECT_TRUE(looks_like_dos_path("display\\STATS.BBS"));
  EXPECT_FALSE(looks_like_dos_path("/home/bbs/STATS.BBS"));
  EXPECT_FALSE(looks_like_dos_path("STATS.BBS"));
  // A digit before the colon is no drive letter.
  EXPECT_FALSE(looks_like_dos_path("1:STATS"));
}

TEST(Check, ColourNames) {
  // 0 and 15 are the two ends of the name table. STREQ compares the characters, where EXPECT_EQ
  // would compare the pointers.
  EXPECT_STREQ(colour_name(0), "black");
  EXPECT_STREQ(colour_name(7), "light grey");
  EXPECT_STREQ(colour_name(11), "light cyan");
  EXPECT_STREQ(colour_name(15), "white");
}

}  // namespace
}  // namespace vostrel
