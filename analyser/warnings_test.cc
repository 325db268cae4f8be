/*
 * Checks the warnings on two levels: the list a board or a set of logs yields, and the exact text
 * printed for it. The board cases start from a sound configuration parsed by parse_configuration,
 * spoil one thing, and pass the result through board_warnings and warning_lines. The log cases
 * fill LogFacts by hand and call log_warnings, so no log file is read. The last test goes the
 * other way: it turns lines of man/vostrel.1 into plain text and matches them with the fixes in
 * warning_rules. Expected sentences stand here in full, so rewording a warning means changing this
 * file, and rewording a fix means changing the manual as well.
 */
#include "analyser/warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vostrel {
namespace {

const std::string kSoundConfig =
    "Springfield Nights BBS\nSTATS.BBS\n1\n11\n14\n7\n15\nXmodem\nZmodem\n";

// Builds a board on which nothing but the given configuration can cause a warning: the log names,
// the history's size and its counters are all sound. A case that needs another mistake changes the
// result afterwards.
BoardBeforeCount board(const std::string& config_text) {
  BoardBeforeCount b;
  b.config_name = "vostrel.cfg";
  b.config_text = config_text;
  std::string err;
  // Even a mistaken configuration has to parse here, because these mistakes are warned about and
  // not refused. EXPECT lets the test go on after a failure and prints the parser's message.
  EXPECT_TRUE(parse_configuration(config_text, ConfigVariant::kAnalyser, &b.config, &err)) << err;
  b.log_names = {"ACTIVITY.001", "ACTIVITY.LOG"};
  b.history_name = "vostrel.hst";
  b.history_present = true;
  // The size of a whole history record; any other size would add a warning to every case built on
  // this board.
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
    std::string first;  // the first warning as printed, with its fix, without "warning: "
  };
  const auto same = [](BoardBeforeCount&) {};
  const Case cases[] = {
      {"sound board", kSoundConfig, same, {}, ""},
      {"blank line at the top",
       "\n" + kSoundConfig,
       same,
       {kFigures, kFigures},
       "line 1, the board name, is empty: if a blank line came in at the top, every later value "
       "is read one line late; remove the blank line at the top of vostrel.cfg, or write the "
       "board's name on line 1"},
      {"a line missing",
       "Board\nSTATS.BBS\n1\n11\n14\n7\n",
       same,
       {kFigures},
       "vostrel.cfg has 6 lines, fewer than the 7 before the protocols: if one is missing, every "
       "later value is read one line early; put back the missing line (man 5 vostrel.cfg lists "
       "them all)"},
      // Two empty lines after the last protocol: two slots that count nothing.
      {"empty protocol lines at the end",
       kSoundConfig + "\n\n",
       same,
       {kFigures, kFigures},
       "line 10, protocol slot 2, is empty: the slot keeps its place and counts no transfer; "
       "remove the line, or write the protocol's name on it"},
      {"a protocol line of blanks",
       "B\nR\n1\n11\n14\n7\n15\nXmodem\n   \nZmodem\n",
       same,
       {kFigures},
       "line 9, protocol slot 1, is only blanks: the slot keeps its place and counts no "
       "transfer; remove the line, or write the protocol's name on it"},
      {"a name with a trailing blank",
       "B\nR\n1\n11\n14\n7\n15\nZmodem \n",
       same,
       {kFigures},
       "protocol slot 0 'Zmodem ' has a blank at its start or end: only transfer lines that hold "
       "the name with that blank count for it, the others count as Other; remove the blanks around "
       "the name"},
      {"a name with a leading blank",
       "B\nR\n1\n11\n14\n7\n15\n Zmodem\n",
       same,
       {kFigures},
       "protocol slot 0 ' Zmodem' has a blank at its start or end: only transfer lines that hold "
       "the name with that blank count for it, the others count as Other; remove the blanks around "
       "the name"},
      {"a name with a blank inside", "B\nR\n1\n11\n14\n7\n15\nZ modem\n", same, {}, ""},
      {"DOS report path",
       "B\nC:\\WC30\\DISP\\STATS.BBS\n1\n11\n14\n7\n15\n",
       same,
       {kFigures},
       "the report path looks like a DOS path (a drive letter or backslashes): on Linux it is "
       "one file name in the board's directory; write the report's Linux path on line 2 of "
       "vostrel.cfg, for example /home/bbs/display/STATS.BBS"},
      {"a backup log",
       kSoundConfig,
       [](BoardBeforeCount& b) {
         // Replaces the sound list. ACTIVITY.LOG stays in it to show that only the .OLD name is
         // reported.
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
       "for the rest, and saves 1016 bytes; put back a whole history from a backup or from an "
       "archived run, or let one plain run save these figures as a record"},
      {"a counter below zero",
       kSoundConfig,
       [](BoardBeforeCount& b) { b.history.new_users = -1; },
       {kFigures},
       "counters below zero: new_users -1; correct them with vostedit, or with vostedit --export "
       "and --import"},
      {"a colour word",
       "B\nR\n1\n11\nyellow\n7\n15\n",
       same,
       {kFigures},
       "line 5 (titles) 'yellow' is not a whole number; a run reads it as 0; write a colour number "
       "0 to 15 on that line; a word there is most often a line that moved"},
      {"a colour of the background",
       "B\nR\n1\n1\n14\n7\n15\n",
       same,
       {kLooks},
       "line 4 (frames) is 1, the same as the background on line 3: that text does not show; "
       "choose another colour for that line or for the background"},
      {"a long board name",
       std::string(45, 'N') + "\nR\n1\n11\n14\n7\n15\n",
       same,
       {kLooks},
       "the board name has 45 characters, more than 44: the report's lines grow past 80 "
       "columns; shorten the board name on line 1 of vostrel.cfg to 44 characters"},
      {"a long protocol name",
       "B\nR\n1\n11\n14\n7\n15\nSuperZmodem-32\n",
       same,
       {kLooks},
       "protocol slot 0 'SuperZmodem-32' has 14 characters, more than 12: the report's lines "
       "grow past 80 columns; shorten the name if a shorter one still stands in the log lines as "
       "written"},
      {"many samples",
       kSoundConfig,
       [](BoardBeforeCount& b) { b.history.cps_samples[1][2] = 101; },
       {kLooks},
       "sample counts above 100 (a run keeps at most 100): cps_samples[1][2] 101; nothing to do: "
       "the next run keeps at most 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh board, and the change comes after the parsing, so it can spoil the
    // logs or the history without touching the configuration.
    BoardBeforeCount b = board(c.config);
    c.change(b);
    const std::vector<Warning> warnings = board_warnings(b);
    std::vector<WarningKind> kinds;
    kinds.reserve(warnings.size());
    for (const Warning& w : warnings) kinds.push_back(w.kind);
    EXPECT_EQ(kinds, c.kinds);
    // The comparison of kinds above does not stop the test, so this guard keeps warnings[0] from
    // being read in an empty list. Only the first warning's words are compared; later ones are
    // checked by kind alone.
    if (!warnings.empty()) {
      EXPECT_EQ(warning_lines({warnings[0]}), "warning: " + c.first + "\n");
    }
    // The expected answer comes from the case's own list: true when kFigures stands anywhere in
    // it, false for a list of kLooks alone and for an empty one.
    EXPECT_EQ(any_figures(warnings),
              std::find(c.kinds.begin(), c.kinds.end(), kFigures) != c.kinds.end());
  }
}

// A quoted value is cut to its first 60 characters and marked with three dots, so 1000 letters on
// one line cannot flood the output. The text field is compared here, so the fix is not part of the
// expected sentence.
TEST(Warnings, AnAbsurdlyLongValueIsQuotedInPart) {
  const std::string word(1000, 'A');
  const std::vector<Warning> warnings =
      board_warnings(board("B\nR\n" + word + "\n11\n14\n7\n15\n"));
  // ASSERT and not EXPECT, since the next statement indexes the list and must not run if it is
  // empty.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "line 3 (background) '" + std::string(60, 'A') +
                                  "...' is not a whole number; a run reads it as 0");
}

TEST(Warnings, WhatReadingTheLogsFound) {
  // Fields left at their defaults mean that nothing was found: the first log sets only a name and
  // a size and must give no warning.
  std::vector<LogFacts> logs(4);
  logs[0].name = "ACTIVITY.001";  // sound
  logs[0].size = 500;
  logs[1].name = "ACTIVITY.002";  // 500 bytes, a Ctrl-Z at offset 100: 399 after it
  logs[1].size = 500;
  logs[1].ctrl_z_at = 100;
  logs[2].name = "ACTIVITY.003";
  logs[2].size = 64;
  logs[2].control_bytes = 17;
  // The escape byte in this name must come out as a question mark in both of its warnings.
  logs[3].name = "activity.\x1b";  // a name that could drive a terminal
  logs[3].size = 2;
  // Offset 0 is a real position and must not be taken for "no Ctrl-Z". With a size of 2 it leaves
  // 2 - 0 - 1 = 1 byte unread.
  logs[3].ctrl_z_at = 0;
  logs[3].control_bytes = 1;
  const std::vector<Warning> warnings = log_warnings(logs);
  // Four warnings from three faulty logs: the last log has both mistakes and gives two, the Ctrl-Z
  // before the control bytes.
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
  // The earlier log always has 700 bytes, so the size picks the sentence: 900 is a grown copy and
  // 600 a beginning. At an equal 700 the size cannot decide, and same_bytes tells a full copy from
  // a log that only starts alike.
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
    // An index into the same vector, here the log read first; the warning takes the other log's
    // name from there.
    logs[1].shares_with = 0;
    logs[1].same_bytes = c.same_bytes;
    const std::vector<Warning> warnings = log_warnings(logs);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, kFigures);
    EXPECT_EQ(warning_lines(warnings), std::string("warning: ") + c.text + "\n");
  }
}

TEST(Warnings, LinesAsPrintedEndWithTheirFix) {
  // The texts are arbitrary, which shows that the fix is found through the id and joined on when
  // the line is printed.
  EXPECT_EQ(warning_lines({Warning(WarningId::kProtocolBlankEdged, "one"),
                           Warning(WarningId::kManySamples, "two")}),
            "warning: one; remove the blanks around the name\n"
            "warning: two; nothing to do: the next run keeps at most 100\n");
  EXPECT_EQ(warning_lines({}), "");
}

// The text of a line of man/vostrel.1 as groff prints it: the font macros' arguments joined
// (with blanks for .B and .I, without for the alternating ones) and the escapes the list uses
// replaced.
std::string man_text(const std::string& line) {
  std::string macro, rest = line;
  if (!line.empty() && line[0] == '.') {
    const size_t blank = line.find(' ');
    macro = line.substr(0, blank);
    rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  // With an alternating macro the words are joined without blanks: ".BR vostrel (1)" gives
  // "vostrel(1)", while ".B one two" gives "one two". A line without a macro is joined with single
  // blanks, so runs of blanks shrink to one.
  const bool alternating = macro.size() == 3;  // .BI, .IB, .RB, .BR, .IR, .RI
  std::vector<std::string> words;
  for (size_t i = 0; i < rest.size();) {
    if (rest[i] == ' ') {
      ++i;
    } else if (rest[i] == '"') {
      // A quoted argument keeps its blanks, so '.BI "move " it' gives "move it". Without a closing
      // quote the argument runs to the end of the line.
      const size_t end = rest.find('"', i + 1);
      words.push_back(rest.substr(i + 1, end - i - 1));
      i = end == std::string::npos ? rest.size() : end + 1;
    } else {
      const size_t end = std::min(rest.find(' ', i), rest.size());
      words.push_back(rest.substr(i, end - i));
      i = end;
    }
  }
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i > 0 && !alternating ? " " : "") + words[i];
  // The order counts: "\-" is replaced before "\e", so "\e-" ends as a backslash and a hyphen. The
  // other way round, the new backslash would join the hyphen and be lost.
  const std::pair<const char*, const char*> escapes[] = {
      {"\\(aq", "'"}, {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}, {"\\|", ""}};
  for (const auto& [escape, glyph] : escapes) {
    for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at)) {
      text.replace(at, std::strlen(escape), glyph);
      // Goes on behind the glyph just written, so that it is not searched again: "\ee" becomes a
      // backslash and an "e", which would otherwise match once more.
      at += std::strlen(glyph);
    }
  }
  return text;
}

bool ends_with(const std::string& text, const std::string& end) {
  // The size is compared first because the subtraction is unsigned and would wrap round for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The manual lists every warning with its fix, in the program's words: each item of its lists
// of the first kind (figures), the second (looks) and --check's own ends with the fix of one
// rule of that kind, and each rule stands there once.
TEST(Warnings, TheManualListsEachWarningWithTheProgramsFix) {
  // VOSTREL_SOURCE_DIR has to be defined as a string when this is compiled, so that the manual is
  // found from any working directory.
  std::ifstream man(std::string(VOSTREL_SOURCE_DIR) + "/man/vostrel.1");
  ASSERT_TRUE(man.good());
  enum class Part { kBefore, kFigureList, kLookList, kCheckOnly, kAfter };
  Part part = Part::kBefore;
  std::vector<std::pair<Part, std::string>> items;
  bool item_next = false;
  for (std::string line; std::getline(man, line);) {
    const std::string text = man_text(line);
    // The headings are recognised by the opening words of these four sentences. If the manual
    // rewords one or breaks its line earlier, the items after it fall into the wrong part or are
    // left out.
    if (text.find("The first kind means figures") == 0) part = Part::kFigureList;
    if (text.find("The second kind changes nothing") == 0) part = Part::kLookList;
    if (text.find("And one that only") == 0) part = Part::kCheckOnly;
    if (text.find("The last line is") == 0) part = Part::kAfter;
    if (part == Part::kBefore || part == Part::kAfter) continue;
    // Runs before item_next is set again, so it takes the line after a bullet macro. An item must
    // therefore stand on a single source line, with its fix at the end.
    if (item_next) items.emplace_back(part, text);
    item_next = line.rfind(".IP \\(bu", 0) == 0;
  }
  // Indexed by the id's number, which works because the rules stand in the order of WarningId
  // without gaps.
  std::vector<int> listed(warning_rules().size(), 0);
  for (const auto& [where, text] : items) {
    SCOPED_TRACE(text);
    int found = -1;
    for (const WarningRule& rule : warning_rules()) {
      // The "; " in front makes the whole fix match, not just the tail of a longer one. The last
      // match wins, so if two rules had the same fix, the earlier would stay at 0 and fail the
      // count below.
      if (ends_with(text, std::string("; ") + rule.fix)) found = static_cast<int>(rule.id);
    }
    ASSERT_GE(found, 0) << "an item of the manual ends with no fix of the program";
    ++listed[static_cast<size_t>(found)];
    const WarningRule& rule = warning_rule(static_cast<WarningId>(found));
    // kNoLogs is tested before the kind, because its rule has one of the two kinds as well but is
    // listed in a part of its own.
    const Part expected = rule.id == WarningId::kNoLogs        ? Part::kCheckOnly
                          : rule.kind == WarningKind::kFigures ? Part::kFigureList
                                                               : Part::kLookList;
    EXPECT_EQ(where, expected);
  }
  // Catches what the loop over the items cannot see: a rule that the manual leaves out, with a
  // count of 0, or lists twice.
  for (const WarningRule& rule : warning_rules()) {
    EXPECT_EQ(listed[static_cast<size_t>(rule.id)], 1) << "listed in the manual: " << rule.fix;
  }
}

}  // namespace
}  // namespace vostrel
