/*
 * Pins down the report byte for byte. A test takes an Analysis from board(), sets the counts it is
 * about, formats it at the fixed time kWhen and compares the result with lines built by ex().
 * There are two views of a report: lines_of keeps macros and colour codes and turns the text into
 * UTF-8, while screen_rows strips the codes and keeps code page 437, one byte to a column, for
 * checks of width and position. The WriteReport tests go through write_report and the file system
 * instead.
 */
#include "analyser/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

// Day, month, hour and minute have one digit each, so the header has to pad them: 05/03/1994 at
// 09:07.
const Timestamp kWhen{5, 3, 1994, 9, 7};

// Distinct colour codes, so a code in the wrong place shows.
const char* const kFrame = "@1F@";
const char* const kTitle = "@1E@";
const char* const kLabel = "@17@";
const char* const kValue = "@1B@";

// An expected line in UTF-8 with {F}, {T}, {L}, {V} standing for the four colour codes.
std::string ex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A brace without a closing one two bytes on is copied as plain text.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      switch (text[i + 1]) {
        case 'F':
          out += kFrame;
          break;
        case 'T':
          out += kTitle;
          break;
        case 'L':
          out += kLabel;
          break;
        case 'V':
          out += kValue;
          break;
        default:
          // This fails the test but goes on, and the placeholder leaves nothing in the line.
          ADD_FAILURE() << "bad placeholder in " << text;
      }
      // The loop's own step adds the third byte, so the whole placeholder is passed over.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string blanks(size_t n) {
  return std::string(n, ' ');
}

// Takes a string rather than a char because a box glyph is several bytes in UTF-8. A count of zero
// gives an empty string.
std::string repeat(std::string_view glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

// A board with all counts at their defaults and the given number of protocol slots filled from the
// front: board() has Xmodem, Ymodem and Zmodem in slots 0 to 2. protocols must lie between 0 and
// 10, the length of names.
Analysis board(int protocols = 3) {
  Analysis a;
  a.config.system_name = "Springfield Nights BBS";
  a.config.report_path = "STATS.BBS";
  a.config.frame_colour = kFrame;
  a.config.title_colour = kTitle;
  a.config.label_colour = kLabel;
  a.config.value_colour = kValue;
  const char* names[] = {"Xmodem",  "Ymodem", "Zmodem", "Kermit", "Ymodem-G",
                         "Sealink", "Jmodem", "Lynx",   "Puma",   "Hslink"};
  for (int i = 0; i < protocols; ++i) {
    a.config.protocols[i].name = names[i];
  }
  // This is the index of the last slot in use, not a count, so a board without protocols has -1
  // here.
  a.config.last_protocol = protocols - 1;
  return a;
}

// The report's lines in UTF-8, split at CR LF.
std::vector<std::string> lines_of(const std::string& report) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find("\r\n", start);
    if (end == std::string::npos) {
      // Text after the last CR LF is kept as a line of its own. A report that ends in CR LF gives
      // no empty line at the end, since start then equals the size and the loop stops.
      lines.push_back(to_utf8(report.substr(start)));
      break;
    }
    lines.push_back(to_utf8(report.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> report_lines(const Analysis& a) {
  return lines_of(format_report(a, kWhen));
}

// The first line holding text; fails the test when there is none.
std::string line_with(const std::vector<std::string>& lines, std::string_view text,
                      int occurrence = 1) {
  // The counter goes down only on a line that holds the text, so an occurrence of 2 returns the
  // second such line. Several hits within one line count once.
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos && --occurrence == 0) return line;
  ADD_FAILURE() << "no line with " << text;
  return {};
}

int count_of(const std::string& text, std::string_view what) {
  int n = 0;
  // The search resumes one byte after the start of a hit, so overlapping hits would count as well;
  // the macros and line ends counted here cannot overlap themselves.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A raw report line (code page 437, no CR LF) as the caller's screen shows it: the macros
// and the @XY@ colour codes take no column, every other byte one.
std::string on_screen(std::string line) {
  // The macros have to go first: "@PAUSE@@CLS@" leaves nothing behind, and the colour code scan
  // below then meets only codes and text.
  for (const char* macro : {"@CLS@", "@PAUSE@"})
    for (size_t at; (at = line.find(macro)) != std::string::npos;)
      line.erase(at, std::string_view(macro).size());
  // Only upper-case hex digits make a colour code; anything else between two @ signs stays and
  // takes up columns.
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '@' && i + 3 < line.size() && hex(line[i + 1]) && hex(line[i + 2]) &&
        line[i + 3] == '@') {
      // With the loop's own step this passes over the four bytes of the code.
      i += 3;
      continue;
    }
    out += line[i];
  }
  return out;
}

// Rows are what a caller would see, so a line that held nothing but @PAUSE@ is dropped and indexes
// here differ from those of lines_of after the first screen. Bytes after the last CR LF are left
// out.
std::vector<std::string> screen_rows(const std::string& report) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string row = on_screen(report.substr(start, end - start));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The glyph in a 1-based column of a screen row, in UTF-8.
std::string glyph_at(const std::string& row, size_t column) {
  // A row that is too short gives an empty string, so a check of its border fails as a mismatch
  // instead of reading past the end.
  if (column == 0 || column > row.size()) return "";
  return std::string(cp437_to_utf8(static_cast<unsigned char>(row[column - 1])));
}

// Checks the frame around the screens by counting: six screens open and close, five closings end
// their line, and the sixth is followed directly by the next @CLS@.
TEST(Report, FramingMacrosAndLineEnds) {
  const std::string report = format_report(board(), kWhen);
  EXPECT_EQ(report.rfind("@CLS@", 0), 0u);
  // "@PAUSE@\r\n" is 9 bytes; on a shorter report the subtraction below would wrap round, so the
  // test stops here.
  ASSERT_GE(report.size(), 9u);
  EXPECT_EQ(report.substr(report.size() - 9), "@PAUSE@\r\n");
  EXPECT_EQ(count_of(report, "@CLS@"), 6);
  EXPECT_EQ(count_of(report, "@PAUSE@"), 6);
  EXPECT_EQ(count_of(report, "@PAUSE@\r\n"), 5);
  // Screen 4 runs straight into screen 5.
  EXPECT_EQ(count_of(report, "@PAUSE@@CLS@"), 1);
  // Every line end is CR LF; no bare LF or CR.
  EXPECT_EQ(count_of(report, "\n"), count_of(report, "\r\n"));
  // Together with the count of LF this proves that neither byte stands alone: a bare CR or LF
  // would make its count larger than that of the pairs.
  EXPECT_EQ(count_of(report, "\r"), count_of(report, "\r\n"));
  // Box glyphs are single code page 437 bytes: ║ is 0xBA.
  EXPECT_NE(report.find('\xBA'), std::string::npos);
  EXPECT_EQ(report.find("\xE2\x95"), std::string::npos);  // no UTF-8 box glyph left
}

TEST(Report, HeaderBoxOnFiveScreensWithOneDate) {
  const auto lines = report_lines(board());
  // With the colour codes taken out the line is 79 columns: 3 for the corner and bracket, 16 of
  // title, 1 bracket, 58 of rule and 1 corner. The other two lines of the box come to the same
  // width.
  const std::string h1 = ex("@CLS@{F}╔═[{T} Statistics for {F}]" + repeat("═", 58) + "╗");
  const std::string h2 =
      ex("{F}║{L} Springfield Nights BBS" + blanks(22) + " Created on 05/03/1994 at 09:07 {F}║");
  const std::string h3 = ex("{F}╚" + repeat("═", 77) + "╝");
  int boxes = 0;
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i].find("Statistics for") == std::string::npos) continue;
    ++boxes;
    // The compare starts at @CLS@ because the header of screen 5 shares its line with the @PAUSE@
    // of screen 4.
    EXPECT_EQ(lines[i].substr(lines[i].find("@CLS@")), h1);
    EXPECT_EQ(lines[i + 1], h2);
    EXPECT_EQ(lines[i + 2], h3);
  }
  EXPECT_EQ(boxes, 5);
  // Screen 4 is the one without a header box.
  EXPECT_EQ(line_with(lines, "Non MNP CPS rates"),
            ex("{F}║{L} Non MNP CPS rates                  Average CPS by Baud Rate           "
               "      {F}║"));
}

// 1 of 3 calls shows as 33% and 2 of 3 as 66%, where rounding would give 67%. Three lines of
// header box, two titles and two count rows come first, so the rows of speeds begin at lines[7].
TEST(Report, CallerScreenPercentagesTruncate) {
  Analysis a = board();
  a.stats.total_calls = 3;
  a.stats.calls_300 = 1;
  a.stats.calls_1200 = 2;
  a.stats.logoff_normal = 3;
  a.stats.logoff_carrier_drop = 0;
  const auto lines = report_lines(a);
  EXPECT_EQ(lines[7], ex("{F}║{L}    Calls at   300 Baud :{V}     1  33%  "
                         "{F}│{L}         Normal Logoffs :{V}     3 100%  {F}║"));
  EXPECT_EQ(lines[8], ex("{F}║{L}    Calls at  1200 Baud :{V}     2  66%  "
                         "{F}│{L}          Drop Carriers :{V}     0   0%  {F}║"));
}

// Every field gets a value of its own, so two fields swapped in the layout cannot pass. With 1000
// calls in all, a count of 10 is 1%, which keeps the percentages easy to follow.
TEST(Report, CallerScreenShowsEachField) {
  Analysis a = board();
  StatsRecord& s = a.stats;
  s.total_calls = 1000;
  s.calls_mnp = 11;
  s.calls_8bit = 12;
  s.calls_ansi = 13;
  s.calls_300 = 10;
  s.calls_1200 = 20;
  s.calls_2400 = 30;
  s.calls_9600 = 40;
  s.calls_19200 = 50;
  s.local_logins = 60;
  s.logoff_normal = 100;
  s.logoff_carrier_drop = 200;
  s.logoff_inactivity = 300;
  s.logoff_time_exceeded = 400;
  s.logoff_forced = 500;
  s.denied_access = 600;
  // A figure no other field could produce: it must not turn up in the report, which is looked for
  // below.
  s.reserved_speed = 777777;
  const std::vector<std::string> expected = {
      ex("{F}╔═[{T} Caller Statistics {F}]" + repeat("═", 16) + "╤" + repeat("═", 38) + "╗"),
      ex("{F}║{L}            Total Calls :{V}    1000     {F}│{L}        Total MNP Calls :{V}"
         "      11     {F}║"),
      ex("{F}║{L}      Total 8 bit Calls :{V}      12     {F}│{L}       Total Ansi Calls :{V}"
         "      13     {F}║"),
      ex("{F}╠═[{T} Login Statistics {F}]" + repeat("═", 17) + "╪═[{T} Logoff Statistics {F}]" +
         repeat("═", 16) + "╣"),
      ex("{F}║{L}    Calls at   300 Baud :{V}    10   1%  "
         "{F}│{L}         Normal Logoffs :{V}   100  10%  {F}║"),
      ex("{F}║{L}    Calls at  1200 Baud :{V}    20   2%  "
         "{F}│{L}          Drop Carriers :{V}   200  20%  {F}║"),
      ex("{F}║{L}    Calls at  2400 Baud :{V}    30   3%  "
         "{F}│{L}     Inactivity Logoffs :{V}   300  30%  {F}║"),
      ex("{F}║{L}    Calls at  9600 Baud :{V}    40   4%  "
         "{F}│{L}    Exceed Time Logoffs :{V}   400  40%  {F}║"),
      ex("{F}║{L}    Calls at 19200 Baud :{V}    50   5%  "
         "{F}│{L}             Forced Off :{V}   500  50%  {F}║"),
      ex("{F}║{L}           Local Logins :{V}    60   6%  "
         "{F}│{L}          Denied Access :{V}   600  60%  {F}║"),
      ex("{F}╚" + repeat("═", 38) + "╧" + repeat("═", 38) + "╝"),
      "@PAUSE@",
  };
  const auto lines = report_lines(a);
  // The last line compared is lines[14], the @PAUSE@ of screen 1.
  ASSERT_GT(lines.size(), 15u);
  // The offset of 3 passes over the header box.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 3], expected[i]) << i;
  const std::string all = format_report(a, kWhen);
  // All six screens are searched, not just the caller screen, as the figure could have leaked into
  // any of them.
  EXPECT_EQ(all.find("777777"), std::string::npos);
}

// Counts up from 1 through the fields in the order the screen shows them, so a field in the wrong
// place shows as a number out of sequence.
TEST(Report, GeneralScreenShowsEachField) {
  Analysis a = board();
  StatsRecord& s = a.stats;
  s.system_events = 1;
  s.bbs_errors = 2;
  s.bulletins_read = 3;
  s.doors_run = 4;
  s.tomcat_runs = 5;
  s.newsletters_read = 6;
  s.login_verifications = 7;
  s.new_users = 8;
  s.conference_changes = 9;
  s.online_upgrades = 10;
  s.sysop_paged = 11;
  s.comments_to_sysop = 12;
  s.archives_viewed = 13;
  s.file_stats_viewed = 14;
  s.ratio_warnings = 15;
  s.over_download_limit = 16;
  s.virus_scan_failures = 17;
  s.downloads_cancelled = 18;
  s.uploads_cancelled = 19;
  // The last two figures come from the analysis itself and not from its stats record like the
  // rest.
  a.total_downloads = 20;
  a.total_uploads = 21;
  // Labels and counts are passed already padded to their columns, so the helper adds only frame,
  // colour codes and the seven blanks after each count. The ratio warnings row has an empty right
  // half and no colour code there, and is written out in full for that reason.
  auto row = [](const char* left, const char* l, const char* right, const char* r) {
    return ex(std::string("{F}║{L}") + left + " :{V}" + l + "       {F}│{L}" + right + " :{V}" + r +
              "       {F}║");
  };
  const std::string bottom = ex("{F}╚" + repeat("═", 38) + "╧" + repeat("═", 38) + "╝");
  const std::vector<std::string> expected = {
      ex("{F}╔═[{T} General Statistics {F}]" + repeat("═", 15) + "╤" + repeat("═", 38) + "╗"),
      row("          System Events", "     1", "             BBS Errors", "     2"),
      row("         Bulletins Read", "     3", "              Doors Run", "     4"),
      row("             Tomcat Run", "     5", "        Newsletter read", "     6"),
      row("    Login verifications", "     7", "              New Users", "     8"),
      row("     Conference changed", "     9", "        Online Upgrades", "    10"),
      row("            Sysop Paged", "    11", "      Comments to Sysop", "    12"),
      bottom,
      ex("{F}╔═[{T} File Statistics {F}]" + repeat("═", 18) + "╤" + repeat("═", 38) + "╗"),
      row("        Archives Viewed", "    13", " File Statistics Viewed", "    14"),
      ex("{F}║{L}    Ratio Warnings sent :{V}    15       {F}│" + blanks(38) + "║"),
      row("    Over Download Limit", "    16", "  CRC/VIRUS scan Failed", "    17"),
      row("    Cancelled Downloads", "    18", "      Cancelled Uploads", "    19"),
      row("              Downloads", "    20", "                Uploads", "    21"),
      bottom,
      "@PAUSE@",
  };
  const auto lines = report_lines(a);
  // Screen 2 starts after screen 1's 15 lines and its own header box.
  ASSERT_GT(lines.size(), 18u + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 18], expected[i]) << i;
}

// Downloads are 1 and 3 of 4, uploads 1 and 1 of 2, which makes 25, 75 and 50%. Each half is
// measured against its own total. The Other row is drawn across both halves though only uploads
// have a count, and its download half then shows 0.
TEST(Report, ProtocolScreenRows) {
  Analysis a = board();
  a.stats.protocol_downloads[0] = 1;
  a.stats.protocol_downloads[2] = 3;
  a.stats.protocol_uploads[1] = 1;
  a.total_downloads = 4;
  a.total_uploads = 2;
  a.stats.other_uploads = 1;
  const auto lines = report_lines(a);
  const std::string heading =
      ex("{F}║{L}                         Downloads    {F}│{L}"
         "                         Uploads      {F}║");
  size_t at = 0;
  while (at < lines.size() && lines[at] != heading) ++at;
  // Seven lines are compared from the heading on, the last at at + 6; if the heading was not
  // found, at equals the size and the test stops here.
  ASSERT_LT(at + 6, lines.size());
  const std::vector<std::string> expected = {
      heading,
      ex("{F}╠" + repeat("═", 38) + "╪" + repeat("═", 38) + "╣"),
      ex("{F}║{L}                Xmodem  :{V}     1  25%  "
         "{F}│{L}                Xmodem  :{V}     0   0%  {F}║"),
      ex("{F}║{L}                Ymodem  :{V}     0   0%  "
         "{F}│{L}                Ymodem  :{V}     1  50%  {F}║"),
      ex("{F}║{L}                Zmodem  :{V}     3  75%  "
         "{F}│{L}                Zmodem  :{V}     0   0%  {F}║"),
      ex("{F}║{L}        Other Protocols :{V}     0   0%  "
         "{F}│{L}        Other Protocols :{V}     1  50%  {F}║"),
      ex("{F}╠" + repeat("═", 38) + "╧" + repeat("═", 38) + "╣"),
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[at + i], expected[i]) << i;
  // The title stands on the line above the heading.
  EXPECT_EQ(lines[at - 1], ex("{F}╔═[{T} Protocol Statistics {F}]" + repeat("═", 14) + "╤" +
                              repeat("═", 38) + "╗"));
}

// Which Other rows a report shows for the two Other counters.
struct OtherCase {
  int32_t other_downloads, other_uploads;
  // files_row is the row of counts on screen 3, wanted when either counter is set; rates_row is
  // the row of speeds on screen 4, wanted for downloads alone.
  bool files_row, rates_row;
};
// Named in a failure by its values (the struct's padding bytes are not set).
void PrintTo(const OtherCase& c, std::ostream* os) {
  *os << "downloads " << c.other_downloads << ", uploads " << c.other_uploads;
}

class OtherRows : public testing::TestWithParam<OtherCase> {};

// Counts the two rows over the whole report, so a row drawn twice or on another screen would fail
// as well as one left out.
TEST_P(OtherRows, FollowTheirOwnConditions) {
  const OtherCase& c = GetParam();
  Analysis a = board();
  a.stats.other_downloads = c.other_downloads;
  a.stats.other_uploads = c.other_uploads;
  a.total_downloads = c.other_downloads;
  a.total_uploads = c.other_uploads;
  const auto lines = report_lines(a);
  int files = 0, rates = 0;
  for (const std::string& line : lines) {
    // Blanks tell the two rows apart: one before the colon on screen 3, two before the frame
    // colour and divider on screen 4. A row of screen 3 holds the text in both halves but counts
    // once.
    if (line.find("Other Protocols :") != std::string::npos) ++files;
    if (line.find(ex("Other Protocols  {F}│")) != std::string::npos) ++rates;
  }
  EXPECT_EQ(files, c.files_row ? 1 : 0);
  EXPECT_EQ(rates, c.rates_row ? 1 : 0);
}

// The last case has a negative counter, which still brings up both rows: the condition is "not
// zero", not "more than zero".
INSTANTIATE_TEST_SUITE_P(Report, OtherRows,
                         testing::Values(OtherCase{0, 0, false, false},
                                         OtherCase{0, 2, true, false}, OtherCase{3, 0, true, true},
                                         OtherCase{3, 2, true, true},
                                         OtherCase{-1, 0, true, true}));

// Each speed column shows a pair, the rate without MNP and then the one with it. Zmodem at 300
// baud reads row 0 and row 5, 25 and 28; at 19200 baud rows 4 and 9, 1800 and 2500.
TEST(Report, RatesScreenRowsAndOtherColumn) {
  Analysis a = board();
  StatsRecord& s = a.stats;
  // Zmodem (slot 2): every speed, non-MNP in row s, MNP in row s + 5.
  const int32_t zmodem[10] = {25, 110, 231, 960, 1800, 28, 115, 238, 1100, 2500};
  for (int r = 0; r < 10; ++r) s.cps_average[r][2] = zmodem[r];
  // Unmatched downloads keep their rates in the column after the last slot: column 3.
  s.other_downloads = 1;
  // Rows 2 and 7 are the 2400 baud pair, so 200 and 220 belong in the third speed column.
  s.cps_average[2][3] = 200;
  s.cps_average[7][3] = 220;
  s.cps_average[2][10] = 999;  // column 10 is not the Other column with three slots
  const auto lines = report_lines(a);
  // The two blanks and the divider after the name pick the row on screen 4; on screen 3 a colon
  // follows the blanks.
  EXPECT_EQ(
      line_with(lines, ex("Zmodem  {F}│")),
      ex("{F}║{L}             Zmodem  {F}│{L}  25 {V} 28 {F}│{L} 110 {V}115 {F}│{L} 231 {V}238 "
         "{F}│{L}  960  {V}1100 {F}│{L} 1800  {V}2500 {F}║"));
  EXPECT_EQ(
      line_with(lines, ex("Xmodem  {F}│")),
      ex("{F}║{L}             Xmodem  {F}│{L}   0 {V}  0 {F}│{L}   0 {V}  0 {F}│{L}   0 {V}  0 "
         "{F}│{L}    0  {V}   0 {F}│{L}    0  {V}   0 {F}║"));
  EXPECT_EQ(
      line_with(lines, ex("Other Protocols  {F}│")),
      ex("{F}║{L}    Other Protocols  {F}│{L}   0 {V}  0 {F}│{L}   0 {V}  0 {F}│{L} 200 {V}220 "
         "{F}│{L}    0  {V}   0 {F}│{L}    0  {V}   0 {F}║"));
  EXPECT_EQ(line_with(lines, ex("MNP CPS rates{L}")),
            ex("{F}║     {V}MNP CPS rates{L}        300      1200      2400       9600       19200"
               "     {F}║"));
  // Two screens have this title. The first hit is the two-column box of screen 3, the second the
  // undivided one of screen 4.
  EXPECT_EQ(line_with(lines, ex("═[{T} Protocol Statistics"), 2),
            ex("@CLS@{F}╔═[{T} Protocol Statistics {F}]" + repeat("═", 53) + "╗"));
}

// With no slots the column after the last slot is column 0, so the Other row must read its rates
// there. Rows 0 and 5 fill the 300 baud pair, rows 3 and 8 the 9600 baud pair.
TEST(Report, NoProtocolsConfigured) {
  Analysis a = board(0);
  a.stats.other_downloads = 2;
  a.stats.cps_average[0][0] = 25;
  a.stats.cps_average[5][0] = 28;
  a.stats.cps_average[3][0] = 900;
  a.stats.cps_average[8][0] = 1100;
  a.total_downloads = 2;
  const auto lines = report_lines(a);
  // Screen 3: straight from the divider to the Other row.
  const std::string divider = ex("{F}╠" + repeat("═", 38) + "╪" + repeat("═", 38) + "╣");
  size_t at = 0;
  while (at < lines.size() && lines[at] != divider) ++at;
  ASSERT_LT(at + 2, lines.size());
  // Both downloads are unmatched, which makes the row 2 of 2 or 100%.
  EXPECT_EQ(lines[at + 1], ex("{F}║{L}        Other Protocols :{V}     2 100%  "
                              "{F}│{L}        Other Protocols :{V}     0   0%  {F}║"));
  EXPECT_EQ(lines[at + 2], ex("{F}╠" + repeat("═", 38) + "╧" + repeat("═", 38) + "╣"));
  // Screen 4: the Other row reads column 0.
  const std::string grid =
      ex("{F}╠" + repeat("═", 21) + "╤" + repeat("═", 9) + "╤" + repeat("═", 9) + "╤" +
         repeat("═", 9) + "╤" + repeat("═", 12) + "╤" + repeat("═", 12) + "╣");
  // The second search starts again from the top for the divider that opens the grid of speeds.
  at = 0;
  while (at < lines.size() && lines[at] != grid) ++at;
  ASSERT_LT(at + 2, lines.size());
  EXPECT_EQ(
      lines[at + 1],
      ex("{F}║{L}    Other Protocols  {F}│{L}  25 {V} 28 {F}│{L}   0 {V}  0 {F}│{L}   0 {V}  0 "
         "{F}│{L}  900  {V}1100 {F}│{L}    0  {V}   0 {F}║"));
  EXPECT_EQ(lines[at + 2],
            ex("{F}╠" + repeat("═", 21) + "╧" + repeat("═", 9) + "╧" + repeat("═", 9) + "╧" +
               repeat("═", 9) + "╧" + repeat("═", 12) + "╧" + repeat("═", 12) + "╣"));
}

// Works on stripped rows first, where a byte index is a column less one, and then on full lines to
// check the colour codes.
TEST(Report, FooterOnScreensThreeToSix) {
  const std::string report = format_report(board(), kWhen);
  const auto rows = screen_rows(report);
  int footers = 0;
  for (const std::string& row : rows) {
    // rfind with position 0 asks whether the row begins with this text; 0xBA is the border in code
    // page 437.
    if (row.rfind("\xBA  Vostrel V1.2 for Wildcat V3.xx", 0) != 0) continue;
    ++footers;
    // The checks below index into the row, so a row of another width has to stop the test here.
    ASSERT_EQ(row.size(), 79u);
    // The text matched above is 33 bytes long, so index 33 is the first byte after it.
    EXPECT_EQ(row.substr(33, 6), blanks(6));  // columns 34 to 39
    EXPECT_NE(row[39], ' ');                  // the credit begins in column 40
    EXPECT_EQ(glyph_at(row, 79), "║");
  }
  EXPECT_EQ(footers, 4);
  // Screen 1 and 2 end without one: their last box line comes right before the pause.
  const auto lines = lines_of(report);
  EXPECT_EQ(lines[14], "@PAUSE@");
  EXPECT_EQ(lines[13].find("Vostrel"), std::string::npos);
  // The footer line is in the frame colour alone.
  const std::string footer = line_with(lines, "Vostrel V1.2");
  EXPECT_EQ(footer.rfind(kFrame, 0), 0u);
  // One colour code has two @ signs, so exactly two of them leave no room for a second code.
  EXPECT_EQ(count_of(footer, "@"), 2);
}

// Every line 79 columns, dividers of the two-column boxes in column 40, border in 79.
void expect_column_rule(const Analysis& a) {
  const auto rows = screen_rows(format_report(a, kWhen));
  // Guards the loop: a report with few rows would pass its checks without having proved much.
  ASSERT_GT(rows.size(), 80u);
  bool two_columns = true;  // screens 1 to 3, up to screen 4's legend
  int divided = 0;
  for (const std::string& row : rows) {
    const std::string text = to_utf8(row);
    EXPECT_EQ(row.size(), 79u) << text;
    const std::string last = glyph_at(row, 79);
    EXPECT_TRUE(last == "║" || last == "╗" || last == "╝" || last == "╣") << text;
    // Turned off on the legend row itself, since the grid below it has its dividers in other
    // columns. The title of screen 4 comes before this but has no divider glyph, so it passes.
    if (text.find("Non MNP CPS rates") != std::string::npos) two_columns = false;
    if (!two_columns) continue;
    bool has_divider = false;
    for (const char* glyph : {"│", "╤", "╪", "╧"})
      if (text.find(glyph) != std::string::npos) has_divider = true;
    // Single-column rows, such as those of the header box, have no divider to place; only their
    // width and border are checked.
    if (!has_divider) continue;
    ++divided;
    const std::string at40 = glyph_at(row, 40);
    EXPECT_TRUE(at40 == "│" || at40 == "╤" || at40 == "╪" || at40 == "╧") << text;
  }
  // The legend must have been met and enough divided rows seen, or the check of column 40 was
  // skipped or went on too far.
  EXPECT_FALSE(two_columns);
  EXPECT_GE(divided, 30);
}

// Every count is zero here, so the widths have to come from the padding alone.
TEST(Report, ColumnRuleOnAFreshHistory) {
  expect_column_rule(board());
}

// Large counts that still fit their fields, eight digits for total calls and six for calls at a
// speed. One more digit in such a field would push the line past 79 columns.
TEST(Report, ColumnRuleOnABusyBoard) {
  Analysis a = board(10);
  StatsRecord& s = a.stats;
  s.total_calls = 99999999;
  s.calls_mnp = 12345678;
  s.calls_300 = 999999;
  s.logoff_normal = 100000;
  s.system_events = 999999;
  for (int i = 0; i < 10; ++i) {
    s.protocol_downloads[i] = 99999;
    s.protocol_uploads[i] = 9999;
  }
  s.other_downloads = 5;
  s.other_uploads = 7;
  // These are the sums of the counts above: ten slots of 99999 and 5 others make 999995, ten of
  // 9999 and 7 others make 99997.
  a.total_downloads = 999995;
  a.total_uploads = 99997;
  for (auto& row : s.cps_average)
    for (auto& cell : row) cell = 999;
  // Only rows 3 and 8, the 9600 baud pair, get four digits. The 19200 baud rows 4 and 9 keep 999
  // like the rest.
  for (int r = 3; r < 10; r += 5)
    for (auto& cell : s.cps_average[r]) cell = 9999;
  for (int h = 0; h < 24; ++h) s.calls_by_hour[h] = 1000 + h;
  for (int d = 0; d < 7; ++d) s.calls_by_weekday[d] = 10000000 + d;
  expect_column_rule(a);
}

// A count wider than its field is not cut: it moves the remainder of the line to the right.
// 1000000 has seven digits in a field of six, so the divider lands in column 41 and the border in
// column 80.
TEST(Report, WideCountPushesItsLine) {
  Analysis a = board();
  a.stats.total_calls = 2000000;
  a.stats.calls_300 = 1000000;
  const auto lines = report_lines(a);
  EXPECT_EQ(lines[7], ex("{F}║{L}    Calls at   300 Baud :{V}1000000  50%  "
                         "{F}│{L}         Normal Logoffs :{V}     0   0%  {F}║"));
  const auto rows = screen_rows(format_report(a, kWhen));
  // Row 8 of screen 1 (after the header box, the caller box and the login title).
  const std::string& pushed = rows[7];
  EXPECT_EQ(pushed.size(), 80u);
  EXPECT_EQ(glyph_at(pushed, 41), "│");
  EXPECT_EQ(glyph_at(pushed, 80), "║");
  // "%8ld" fields hold eight digits before they push.
  EXPECT_EQ(rows[4].size(), 79u);
  a.stats.total_calls = 123456789;
  // Nine digits in a field of eight, so the row of total calls is now one column too wide too.
  EXPECT_EQ(screen_rows(format_report(a, kWhen))[4].size(), 80u);
}

// A total of zero makes every percentage 0 while the count itself is still shown, on the caller,
// protocol and weekday screens alike.
TEST(Report, ZeroDenominators) {
  Analysis a = board();
  a.stats.calls_300 = 5;              // no calls counted, but an edited speed count
  a.stats.protocol_downloads[0] = 4;  // no total of downloads
  a.stats.protocol_uploads[1] = 6;
  const auto lines = report_lines(a);
  EXPECT_EQ(lines[7], ex("{F}║{L}    Calls at   300 Baud :{V}     5   0%  "
                         "{F}│{L}         Normal Logoffs :{V}     0   0%  {F}║"));
  EXPECT_EQ(line_with(lines, "Xmodem  :"),
            ex("{F}║{L}                Xmodem  :{V}     4   0%  "
               "{F}│{L}                Xmodem  :{V}     0   0%  {F}║"));
  EXPECT_EQ(line_with(lines, "Ymodem  :"),
            ex("{F}║{L}                Ymodem  :{V}     0   0%  "
               "{F}│{L}                Ymodem  :{V}     6   0%  {F}║"));
  // No weekday and no hour counts: empty bars, scale 0, blank histogram.
  EXPECT_EQ(line_with(lines, "Monday :"),
            ex("{F}║{L}    Monday :{V}       0   0% {F}│" + blanks(50) + "{F}║"));
  // The frame and 26 blanks are found in the scale line because no colour code comes between them.
  // Its ten labels of five columns fill the 50 of the bars.
  EXPECT_EQ(line_with(lines, "║                          │"),
            ex("{F}║                          │{L}" + repeat("... 0", 10) + "{F}║"));
  int rows = 0;
  for (const std::string& line : lines)
    if (line == ex("{F}║{L}   0 {F}" + blanks(72) + "{F}║")) ++rows;
  EXPECT_EQ(rows, 10);
}

TEST(Report, PercentageOfMinusOneDoesNotTrap) {
  Analysis a = board();
  a.stats.total_calls = -1;
  // 536870912 * 100 keeps the low 32 bits INT32_MIN; INT32_MIN / -1 wraps to INT32_MIN,
  // whose low 16 bits are 0.
  a.stats.calls_300 = 536870912;
  a.stats.calls_1200 = 7;  // 700 / -1
  // In 32 bits INT32_MIN * 100 wraps to 0, so the percentage is 0 and the bar empty. The count
  // takes 11 characters in a field of 8 and pushes its line.
  a.stats.calls_by_weekday[0] = INT32_MIN;
  const auto lines = report_lines(a);
  EXPECT_EQ(lines[7], ex("{F}║{L}    Calls at   300 Baud :{V}536870912   0%  "
                         "{F}│{L}         Normal Logoffs :{V}     0   0%  {F}║"));
  // -700 needs four columns where the percentage has three, so this line is pushed by one.
  EXPECT_EQ(lines[8], ex("{F}║{L}    Calls at  1200 Baud :{V}     7 -700%  "
                         "{F}│{L}          Drop Carriers :{V}     0   0%  {F}║"));
  EXPECT_EQ(line_with(lines, "Monday :"),
            ex("{F}║{L}    Monday :{V}-2147483648   0% {F}│" + blanks(50) + "{F}║"));
}

struct DayRow {
  const char* label;
  const char* count;
  const char* percent;
  // Length of the bar in full blocks, out of the 50 columns it may fill.
  int bar;
};

// Percentages are of all 200 calls, while bars are measured against the busiest day, whose 40
// calls fill all 50 columns. Saturday's 25 calls show as 12% and a bar of 25 * 50 / 40 = 31.
// Working from the truncated percentages would give 12 * 50 / 20 = 30, so the bars must keep the
// finer figure.
TEST(Report, WeekdayBarsAndScale) {
  Analysis a = board();
  a.stats.total_calls = 200;
  const int32_t days[7] = {40, 30, 20, 30, 40, 25, 15};
  for (int d = 0; d < 7; ++d) a.stats.calls_by_weekday[d] = days[d];
  const DayRow expected[] = {
      {"    Monday", "      40", " 20", 50}, {"   Tuesday", "      30", " 15", 37},
      {" Wednesday", "      20", " 10", 25}, {"  Thursday", "      30", " 15", 37},
      {"    Friday", "      40", " 20", 50}, {"  Saturday", "      25", " 12", 31},
      {"    Sunday", "      15", "  7", 18},
  };
  const auto lines = report_lines(a);
  const std::string headings =
      ex("{F}║{L}     Days    No Calls     {F}│  Percentage calls" + blanks(32) + "║");
  size_t at = 0;
  while (at < lines.size() && lines[at] != headings) ++at;
  // Seven days, the scale and the closing divider follow the headings, the last of them at at +
  // 10.
  ASSERT_LT(at + 10, lines.size());
  EXPECT_EQ(lines[at - 1], ex("{F}╔═[{T} Days usage statistics {F}]╤" + repeat("═", 50) + "╗"));
  EXPECT_EQ(lines[at + 1], ex("{F}╠" + repeat("═", 26) + "╪" + repeat("═", 50) + "╣"));
  for (int d = 0; d < 7; ++d) {
    const DayRow& row = expected[d];
    EXPECT_EQ(
        lines[at + 2 + static_cast<size_t>(d)],
        ex(std::string("{F}║{L}") + row.label + " :{V}" + row.count + " " + row.percent + "% {F}│" +
           repeat("█", row.bar) + blanks(static_cast<size_t>(50 - row.bar)) + "{F}║"))
        << row.label;
  }
  // The scale ends at the busiest day's 20%, in ten steps of 2.
  EXPECT_EQ(lines[at + 9], ex("{F}║                          │{L}... 2... 4... 6... 8...10...12..."
                              "14...16...18...20{F}║"));
  EXPECT_EQ(lines[at + 10], ex("{F}╠" + repeat("═", 26) + "╧" + repeat("═", 50) + "╣"));
}

TEST(Report, WeekdayBarEdges) {
  Analysis a = board();
  a.stats.total_calls = 7;
  a.stats.calls_by_weekday[2] = 7;   // every call on Wednesday: Pw is 100
  a.stats.calls_by_weekday[0] = -3;  // entered with the editor
  a.stats.calls_by_weekday[1] = 2;   // 200 / 7 = 28, half of it 14
  const std::string report = format_report(a, kWhen);
  const auto lines = lines_of(report);
  // -300 / 7 truncates towards zero, to -42. A negative share draws no bar at all.
  EXPECT_EQ(line_with(lines, "Monday :"),
            ex("{F}║{L}    Monday :{V}      -3 -42% {F}│" + blanks(50) + "{F}║"));
  EXPECT_EQ(line_with(lines, "Tuesday :"),
            ex("{F}║{L}   Tuesday :{V}       2  28% {F}│" + repeat("█", 14) + blanks(36) + "{F}║"));
  const std::string scale = line_with(lines, "║                          │");
  // With the busiest day at 100% the steps are 10.
  EXPECT_EQ(scale, ex("{F}║                          │{L}...10...20...30...40...50...60...70..."
                      "80...90...100{F}║"));
  for (const std::string& row : screen_rows(report)) {
    if (to_utf8(row).find("...90...100") != std::string::npos) {
      // The label 100 has three digits in the place of two, so the scale takes 51 columns and its
      // row 80.
      EXPECT_EQ(row.size(), 80u);
    }
  }
}

// Friday has 10 calls against Thursday's 30: a third of 50 is 16.67, cut to 16.
TEST(Report, WeekdayAThirdOfTheBusiest) {
  Analysis a = board();
  a.stats.total_calls = 40;
  a.stats.calls_by_weekday[3] = 30;
  a.stats.calls_by_weekday[4] = 10;
  EXPECT_EQ(line_with(report_lines(a), "Friday :"),
            ex("{F}║{L}    Friday :{V}      10  25% {F}│" + repeat("█", 16) + blanks(34) + "{F}║"));
}

// Cells of the first hours: F full, H half, . blank; the remaining hours are blank.
std::string cells(std::string_view pattern) {
  std::string out;
  // A cell is two glyphs and a blank, three columns in all.
  for (char c : pattern) out += c == 'F' ? "██ " : c == 'H' ? "▄▄ " : "   ";
  // The pattern may hold 24 hours at most; a longer one would make the unsigned difference wrap
  // round.
  return out + blanks(3 * (24 - pattern.size()));
}

// An hour's percentage is cut to a whole number and compared with the label of each row: above it
// the cell is full, equal to it half, below it blank. 37 of 200 calls is 18%, half at row 18 and
// full at 16; 38 calls is 19%, full at 18 and blank at 20. Even the busiest hour, exactly 20%, has
// only a half cell in the top row.
TEST(Report, HourHistogramCells) {
  Analysis a = board();
  a.stats.total_calls = 200;
  const int32_t hours[] = {40, 39, 38, 37, 10, 8, 7, 4, 3, 0};
  for (size_t h = 0; h < std::size(hours); ++h) a.stats.calls_by_hour[h] = hours[h];
  // One call of 200 is 0%, so the last hour stays blank in every row.
  a.stats.calls_by_hour[23] = 1;
  // Hours:       0 1 2 3 4 5 6 7 8 9
  const struct {
    const char* label;
    const char* cells;
  } expected[] = {
      {" 20", "H"},    {" 18", "FFFH"}, {" 16", "FFFF"}, {" 14", "FFFF"},   {" 12", "FFFF"},
      {" 10", "FFFF"}, {"  8", "FFFF"}, {"  6", "FFFF"}, {"  4", "FFFFFH"}, {"  2", "FFFFFFFH"},
  };
  const auto lines = report_lines(a);
  const std::string title =
      ex("{F}╔═[{T} Percentage Time usage statistics {F}]" + repeat("═", 40) + "╗");
  size_t at = 0;
  while (at < lines.size() && lines[at] != title) ++at;
  ASSERT_LT(at + 13, lines.size());
  // expected runs from the top row down, so index 0 is row 10 in the failure message and index 9
  // is row 1.
  for (size_t r = 0; r < std::size(expected); ++r)
    EXPECT_EQ(lines[at + 1 + r], ex(std::string("{F}║{L} ") + expected[r].label + " {F}" +
                                    cells(expected[r].cells) + "{F}║"))
        << "row " << 10 - r;
  EXPECT_EQ(lines[at + 11],
            ex("{F}║{L}     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 "
               "23 {F}║"));
  EXPECT_EQ(lines[at + 12], ex("{F}╠" + repeat("═", 77) + "╣"));
  EXPECT_EQ(lines[at + 13].find(ex("{F}║  Vostrel V1.2 for Wildcat V3.xx")), 0u);
  EXPECT_EQ(lines[at + 14], ex("{F}╚" + repeat("═", 77) + "╝"));
  EXPECT_EQ(lines[at + 15], "@PAUSE@");
  // Nothing may follow the last pause: the sixteen lines from this title on are the end of the
  // report.
  EXPECT_EQ(lines.size(), at + 16);
}

// Configured names come from outside the program, so they may only be arguments of a format and
// never the format. Otherwise %s and %n would be acted on; here they must appear letter for
// letter, and count towards the padding as ordinary text.
TEST(Report, ConfiguredTextIsNeverAFormat) {
  Analysis a = board();
  a.config.system_name = "100% %s %n %d Board";
  a.config.protocols[0].name = "Z%n%s";
  const auto lines = report_lines(a);
  EXPECT_EQ(lines[1], ex("{F}║{L} 100% %s %n %d Board" + blanks(25) +
                         " Created on 05/03/1994 at 09:07 {F}║"));
  EXPECT_EQ(line_with(lines, "Z%n%s"), ex("{F}║{L}                 Z%n%s  :{V}     0   0%  "
                                          "{F}│{L}                 Z%n%s  :{V}     0   0%  {F}║"));
}

// Both names are far longer than their fields. They must push the line instead of being cut, which
// also rules out an intermediate buffer of fixed size that shortens them.
TEST(Report, LongConfiguredValuesPassWhole) {
  Analysis a = board();
  const std::string name(300, 'N');
  a.config.system_name = name;
  a.config.protocols[1].name = std::string(200, 'P');
  const auto lines = report_lines(a);
  EXPECT_EQ(lines[1], ex("{F}║{L} " + name + " Created on 05/03/1994 at 09:07 {F}║"));
  EXPECT_EQ(line_with(lines, std::string(200, 'P') + "  :"),
            ex("{F}║{L}         " + std::string(200, 'P') + "  :{V}     0   0%  {F}│{L}         " +
               std::string(200, 'P') + "  :{V}     0   0%  {F}║"));
}

TEST(Report, NulByteInANameShowsAsABlank) {
  Analysis a = board();
  // The explicit length keeps the NUL inside the name. The blank in its place takes one column, so
  // 9 bytes and 35 blanks still fill the field of 44.
  a.config.system_name = std::string("Night\0Owl", 9);
  const auto lines = report_lines(a);
  EXPECT_EQ(lines[1],
            ex("{F}║{L} Night Owl" + blanks(35) + " Created on 05/03/1994 at 09:07 {F}║"));
}

// last_protocol points far past the ten slots. The count of slots has to stop at ten, which puts
// the Other column at 10, and the 3000 set there must show in the 19200 baud column.
TEST(Report, SlotCountBeyondTheTableStaysInside) {
  Analysis a = board(10);
  a.config.last_protocol = 42;
  a.stats.other_downloads = 1;
  a.stats.cps_average[4][10] = 3000;
  const auto lines = report_lines(a);
  EXPECT_EQ(
      line_with(lines, ex("Other Protocols  {F}│")),
      ex("{F}║{L}    Other Protocols  {F}│{L}   0 {V}  0 {F}│{L}   0 {V}  0 {F}│{L}   0 {V}  0 "
         "{F}│{L}    0  {V}   0 {F}│{L} 3000  {V}   0 {F}║"));
  // The tenth and last slot is still drawn, so the limit does not cost a real protocol.
  EXPECT_EQ(line_with(lines, "Hslink  :"),
            ex("{F}║{L}                Hslink  :{V}     0   0%  "
               "{F}│{L}                Hslink  :{V}     0   0%  {F}║"));
}

TEST(WriteReport, MissingDirectoryIsReported) {
  Analysis a = board();
  a.config.report_path = "/nonexistent-vostrel-dir/STATS.BBS";
  std::string err;
  EXPECT_FALSE(write_report(a, &err));
  // The message carries the path just as configured and no newline.
  EXPECT_EQ(err, "Cannot open output file :/nonexistent-vostrel-dir/STATS.BBS");
}

TEST(WriteReport, WritesTheWholeReport) {
  test_support::TempDir dir;
  Analysis a = board();
  a.stats.total_calls = 3;
  a.config.report_path = dir.file("STATS.BBS");
  std::string err;
  ASSERT_TRUE(write_report(a, &err)) << err;
  const std::string bytes = dir.read("STATS.BBS");
  // Only the clock can differ from a report formatted here.
  const std::string same_size = format_report(a, kWhen);
  // The sizes can be compared though the times differ, because date and time have a fixed width.
  EXPECT_EQ(bytes.size(), same_size.size());
  EXPECT_EQ(bytes.rfind("@CLS@", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 9), "@PAUSE@\r\n");
}

TEST(WriteReport, SweepsWhatKilledSavesOfItLeftAndNothingElse) {
  // Boards may share the report's directory: another board's report has a name of its own,
  // and its temporary may be a save in progress. This report's own are only ever written by a
  // run that holds this board's lock.
  test_support::TempDir dir;
  dir.write(".STATS.BBS.0a1b2c", "a killed run's report, half written");
  dir.write(".OTHER.BBS.0a1b2c", "another board's report, half written");
  // Its ending has six characters like that of the first file, so the sweep cannot go by length
  // alone.
  dir.write(".STATS.BBS.notour", "not a name the save makes");
  Analysis a = board();
  a.config.report_path = dir.file("STATS.BBS");
  std::string err;
  ASSERT_TRUE(write_report(a, &err)) << err;
  // The full listing is compared, so a temporary left behind, a neighbour's file removed and a
  // missing report would each fail.
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{".OTHER.BBS.0a1b2c", ".STATS.BBS.notour", "STATS.BBS"}));
}

}  // namespace
}  // namespace vostrel
