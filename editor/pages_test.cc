#include "editor/pages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "console/cp437.h"
#include "console/memory_console.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using Screen = std::array<std::string, kScreenRows + 1>;  // UTF-8 rows, index 1 to 25

// A virtual console that keeps a copy of the screen as a page drew it: page lines are placed
// at column 1 of their rows, so the first cursor placement elsewhere after a clear (or after
// the start) is the first field's.
class PageScreen : public MemoryConsole {
 public:
  void clear_screen() override {
    finished.push_back(rows());
    ++clears;
    armed_ = true;
    MemoryConsole::clear_screen();
  }
  void move_cursor(int column, int row) override {
    if (armed_ && column != 1) {
      drawn.push_back(rows());
      drawn_cp437.push_back(raw_rows());
      cursor_after_drawing.push_back(cursor_row());
      armed_ = false;
    }
    MemoryConsole::move_cursor(column, row);
  }
  Screen rows() const {
    Screen s;
    for (int r = 1; r <= kScreenRows; ++r) s[static_cast<size_t>(r)] = row_utf8(r);
    return s;
  }
  Screen raw_rows() const {
    Screen s;
    for (int r = 1; r <= kScreenRows; ++r) s[static_cast<size_t>(r)] = row_text(r);
    return s;
  }
  void enters(int n) { push_keys(std::string(static_cast<size_t>(n), '\r')); }
  // Clears the field, types the value's digits and accepts it.
  void type_value(int value) {
    for (int i = 0; i < 11; ++i) push_extended(kScanDelete);
    push_keys(std::to_string(value));
    push_keys("\r");
  }

  std::vector<Screen> drawn;  // each page as drawn, before its first field
  std::vector<Screen> drawn_cp437;
  std::vector<Screen> finished;  // the screen as it stood when the next page cleared it
  std::vector<int> cursor_after_drawing;
  int clears = 0;

 private:
  bool armed_ = true;
};

std::string blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}
std::string repeat(const std::string& glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}
// Screen cells of a UTF-8 row.
int cells(const std::string& utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}
// The cells of a row from column to column + count - 1, as UTF-8.
std::string cells_at(const MemoryConsole& screen, int row, int column, int count) {
  return to_utf8(
      screen.row_text(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(count)));
}

const std::string kTop =
    "╔═[ Statistics for ]══════════════════════════════════════════════════════════╗";
const std::string kBottom =
    "╚═════════════════════════════════════════════════════════════════════════════╝";

class PagesTest : public ::testing::Test {
 protected:
  PagesTest() {
    inputs.system_name = "Night Owl BBS";
    const char* names[kProtocolSlots] = {"Zmodem",    "Xmodem", "Ymodem", "Kermit", "Ymodem-G",
                                         "Xmodem-1K", "",       "",       "",       ""};
    for (int i = 0; i < kProtocolSlots; ++i) {
      inputs.padded_names[i] = std::string(" ") + names[i] + " ";
    }
    // Five past nine in the morning of the 3rd of February 1992.
    inputs.when = Timestamp{3, 2, 1992, 9, 5};
  }

  void expect_header(const Screen& s) {
    EXPECT_EQ(s[1], kTop);
    EXPECT_EQ(s[2], "║ Night Owl BBS" + blanks(31) + " Created on 03/02/1992 at 09:05 ║");
    EXPECT_EQ(s[3], kBottom);
  }

  PageScreen screen;
  StatsRecord stats;
  EditorInputs inputs;
};

TEST_F(PagesTest, CallerPageRowsAndNoClear) {
  // Something left on a row the page does not draw: the page must not clear it.
  screen.MemoryConsole::move_cursor(1, 20);
  screen.write("left on the screen");
  screen.MemoryConsole::move_cursor(1, 1);
  stats.total_calls = 1234;
  stats.calls_mnp = 567;
  stats.calls_8bit = 89;
  stats.calls_ansi = 1000;
  stats.calls_300 = 11;
  stats.logoff_normal = 21;
  stats.calls_1200 = 12;
  stats.logoff_carrier_drop = 22;
  stats.calls_2400 = 13;
  stats.logoff_inactivity = 23;
  stats.calls_9600 = 14;
  stats.logoff_time_exceeded = 24;
  stats.calls_19200 = 15;
  stats.logoff_forced = 25;
  stats.local_logins = 16;
  stats.denied_access = 26;
  screen.enters(16);
  show_page(screen, ScreenName::kCallers, &stats, inputs);
  ASSERT_EQ(screen.drawn.size(), 1u);
  EXPECT_EQ(screen.clears, 0);
  const Screen& page = screen.drawn[0];
  EXPECT_EQ(page[20], "left on the screen");
  EXPECT_EQ(screen.cursor_after_drawing[0], 15);
  expect_header(page);
  EXPECT_EQ(page[4],
            "╔═[ Caller Statistics ]════════════════╤══════════════════════════════════════╗");
  EXPECT_EQ(page[5],
            "║            Total Calls :    1234     │        Total MNP Calls :     567     ║");
  EXPECT_EQ(page[6],
            "║      Total 8 bit Calls :      89     │       Total Ansi Calls :    1000     ║");
  EXPECT_EQ(page[7],
            "╠═[ Login Statistics ]═════════════════╪═[ Logoff Statistics ]════════════════╣");
  EXPECT_EQ(page[8],
            "║    Calls at   300 Baud :    11       │         Normal Logoffs :    21       ║");
  EXPECT_EQ(page[9],
            "║    Calls at  1200 Baud :    12       │          Drop Carriers :    22       ║");
  EXPECT_EQ(page[10],
            "║    Calls at  2400 Baud :    13       │     Inactivity Logoffs :    23       ║");
  EXPECT_EQ(page[11],
            "║    Calls at  9600 Baud :    14       │    Exceed Time Logoffs :    24       ║");
  EXPECT_EQ(page[12],
            "║    Calls at 19200 Baud :    15       │             Forced Off :    25       ║");
  EXPECT_EQ(page[13],
            "║           Local Logins :    16       │          Denied Access :    26       ║");
  EXPECT_EQ(page[14],
            "╚══════════════════════════════════════╧══════════════════════════════════════╝");
  EXPECT_EQ(page[15], "");
  for (int r = 1; r <= 14; ++r) EXPECT_EQ(cells(page[static_cast<size_t>(r)]), 79) << "row " << r;
}

TEST_F(PagesTest, GeneralPageTotalsLeaveOtherOut) {
  for (int i = 0; i < kProtocolSlots; ++i) {
    stats.protocol_downloads[i] = i + 1;  // 1 + 2 + ... + 10 = 55
    stats.protocol_uploads[i] = 2;
  }
  stats.other_downloads = 5;
  stats.other_uploads = 9;
  stats.system_events = 3;
  stats.bbs_errors = 4;
  stats.ratio_warnings = 77;
  stats.archives_viewed = 100000;
  stats.file_stats_viewed = 999999;
  screen.enters(19);
  screen.clear_screen();
  show_page(screen, ScreenName::kGeneral, &stats, inputs);
  EXPECT_EQ(screen.clears, 1);
  ASSERT_EQ(screen.drawn.size(), 1u);
  const Screen& s = screen.drawn[0];
  expect_header(s);
  EXPECT_EQ(s[4],
            "╔═[ General Statistics ]═══════════════╤══════════════════════════════════════╗");
  EXPECT_EQ(s[5],
            "║          System Events :     3       │             BBS Errors :     4       ║");
  EXPECT_EQ(s[6],
            "║         Bulletins Read :     0       │              Doors Run :     0       ║");
  EXPECT_EQ(s[11],
            "╚══════════════════════════════════════╧══════════════════════════════════════╝");
  EXPECT_EQ(s[12],
            "╔═[ File Statistics ]══════════════════╤══════════════════════════════════════╗");
  EXPECT_EQ(s[13],
            "║        Archives Viewed :100000       │ File Statistics Viewed :999999       ║");
  EXPECT_EQ(s[14],
            "║    Ratio Warnings sent :    77       │                                      ║");
  EXPECT_EQ(s[17],
            "║              Downloads :    55       │                Uploads :    20       ║");
  EXPECT_EQ(s[18], s[11]);
  EXPECT_EQ(s[19], "");
  EXPECT_EQ(screen.cursor_after_drawing[0], 19);
}

TEST_F(PagesTest, GeneralPageTotalsWrapLikeTheirCounters) {
  stats.protocol_downloads[0] = INT32_MAX;
  stats.protocol_downloads[1] = 1;
  stats.protocol_uploads[3] = -40;
  screen.enters(19);
  screen.clear_screen();
  show_page(screen, ScreenName::kGeneral, &stats, inputs);
  // The wide total pushes its line past the screen's edge, where it is cut.
  EXPECT_EQ(screen.drawn[0][17],
            "║              Downloads :-2147483648       │                Uploads :   -40");
  EXPECT_EQ(screen.drawn[0][18],
            "╚══════════════════════════════════════╧══════════════════════════════════════╝");
}

TEST_F(PagesTest, ProtocolPageShowsAllSlotsAndTheOtherRow) {
  stats.protocol_downloads[0] = 120;
  stats.protocol_uploads[0] = 7;
  stats.protocol_downloads[9] = 1;
  screen.enters(22);
  screen.clear_screen();
  show_page(screen, ScreenName::kProtocols, &stats, inputs);
  EXPECT_EQ(screen.clears, 1);
  const Screen& s = screen.drawn[0];
  expect_header(s);
  EXPECT_EQ(s[4],
            "╔═[ Protocol Statistics ]══════════════╤══════════════════════════════════════╗");
  EXPECT_EQ(s[5],
            "║                         Downloads    │                         Uploads      ║");
  EXPECT_EQ(s[6],
            "╠══════════════════════════════════════╧══════════════════════════════════════╣");
  EXPECT_EQ(s[7],
            "║                Zmodem  :   120       │                Zmodem  :     7       ║");
  EXPECT_EQ(s[11],
            "║              Ymodem-G  :     0       │              Ymodem-G  :     0       ║");
  // An unconfigured slot is still listed, under its blank name.
  EXPECT_EQ(s[16],
            "║                        :     1       │                        :     0       ║");
  // The Other row stands even when both its counts are 0.
  EXPECT_EQ(s[17],
            "║        Other Protocols :     0       │       Others Protocols :     0       ║");
  EXPECT_EQ(s[18], s[6]);
  EXPECT_EQ(s[19].substr(0, s[19].find("V3.xx") + 5), "║  Vostrel V1.01 for Wildcat V3.xx");
  EXPECT_EQ(s[20], kBottom);
  EXPECT_EQ(s[21], "");
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(cells(s[static_cast<size_t>(r)]), 79) << "row " << r;
}

TEST_F(PagesTest, FooterCreditBeginsInColumnForty) {
  screen.enters(22);
  screen.clear_screen();
  show_page(screen, ScreenName::kProtocols, &stats, inputs);
  const std::string footer = screen.row_text(19);
  EXPECT_EQ(to_utf8(footer.substr(0, 34)), "║  Vostrel V1.01 for Wildcat V3.xx");
  EXPECT_EQ(footer.substr(34, 5), blanks(5));
  EXPECT_NE(footer[39], ' ');
  EXPECT_EQ(to_utf8(footer.substr(78, 1)), "║");
  EXPECT_EQ(footer[79], ' ');
  EXPECT_EQ(screen.row_utf8(19),
            "║  Vostrel V1.01 for Wildcat V3.xx     Cumulative figures of every run so far ║");
}

TEST_F(PagesTest, RatePageCellsAndAFourDigitAverage) {
  stats.cps_average[0][0] = 1650;  // 300 bps without MNP, slot 0: four digits in three cells
  stats.cps_average[5][0] = 23;
  stats.cps_average[1][0] = 110;
  stats.cps_average[6][0] = 115;
  stats.cps_average[2][0] = 230;
  stats.cps_average[7][0] = 240;
  stats.cps_average[3][0] = 950;
  stats.cps_average[8][0] = 1100;
  stats.cps_average[4][0] = 1800;
  stats.cps_average[9][0] = 2000;
  stats.cps_average[2][10] = 201;  // the Other row reads column 10
  stats.cps_average[9][10] = 1999;
  screen.enters(110);
  screen.clear_screen();
  show_page(screen, ScreenName::kRates, &stats, inputs);
  EXPECT_EQ(screen.clears, 1);
  const Screen& s = screen.drawn[0];
  EXPECT_EQ(s[1],
            "╔═[ Protocol Statistics ]═════════════════════════════════════════════════════╗");
  EXPECT_EQ(s[2],
            "║ Non MNP CPS rates                  Average CPS by Baud Rate                 ║");
  EXPECT_EQ(s[3],
            "║     MNP CPS rates        300      1200      2400       9600       19200     ║");
  EXPECT_EQ(s[4],
            "╠═════════════════════╤═════════╤═════════╤═════════╤════════════╤════════════╣");
  EXPECT_EQ(s[5],
            "║             Zmodem  │ 1650  23 │ 110 115 │ 230 240 │  950  1100 │ 1800  2000 ║");
  EXPECT_EQ(s[6],
            "║             Xmodem  │   0   0 │   0   0 │   0   0 │    0     0 │    0     0 ║");
  EXPECT_EQ(s[14],
            "║                     │   0   0 │   0   0 │   0   0 │    0     0 │    0     0 ║");
  EXPECT_EQ(s[15],
            "║    Other Protocols  │   0   0 │   0   0 │ 201   0 │    0     0 │    0  1999 ║");
  EXPECT_EQ(s[16],
            "╠═════════════════════╧═════════╧═════════╧═════════╧════════════╧════════════╣");
  EXPECT_EQ(s[18], kBottom);
  EXPECT_EQ(screen.cursor_after_drawing[0], 19);
  EXPECT_EQ(cells(s[6]), 79);
  // Enter keeps the whole four-digit average, though its field shows three of them.
  EXPECT_EQ(stats.cps_average[0][0], 1650);
}

TEST_F(PagesTest, DaysPageWeekdayExample) {
  stats.total_calls = 200;
  const int32_t days[7] = {40, 30, 20, 30, 40, 25, 15};
  for (int d = 0; d < 7; ++d) stats.calls_by_weekday[d] = days[d];
  screen.enters(7);
  screen.clear_screen();
  show_page(screen, ScreenName::kDays, &stats, inputs);
  EXPECT_EQ(screen.clears, 1);
  const Screen& s = screen.drawn[0];
  expect_header(s);
  EXPECT_EQ(s[4],
            "╔═[ Days usage statistics ]╤══════════════════════════════════════════════════╗");
  EXPECT_EQ(s[5],
            "║     Days    No Calls     │  Percentage calls                                ║");
  EXPECT_EQ(s[6],
            "╠══════════════════════════╪══════════════════════════════════════════════════╣");
  const std::string labels[7] = {"║    Monday :      40  20% │", "║   Tuesday :      30  15% │",
                                 "║ Wednesday :      20  10% │", "║  Thursday :      30  15% │",
                                 "║    Friday :      40  20% │", "║  Saturday :      25  12% │",
                                 "║    Sunday :      15   7% │"};
  const int bars[7] = {50, 37, 25, 37, 50, 31, 18};
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(s[static_cast<size_t>(7 + d)],
              labels[d] + repeat("█", bars[d]) + blanks(50 - bars[d]) + "║")
        << "day " << d;
  }
  EXPECT_EQ(s[14],
            "║                          │... 2... 4... 6... 8...10...12...14...16...18...20║");
  EXPECT_EQ(s[15],
            "╠══════════════════════════╧══════════════════════════════════════════════════╣");
  EXPECT_EQ(s[17], kBottom);
  EXPECT_EQ(screen.cursor_after_drawing[0], 18);
}

TEST_F(PagesTest, DaysPageThirdNegativeAndSingleDayScale) {
  // Every call on Monday: the scale reaches 100 and its row is one column wider, yet the
  // rows below it stay in place.
  stats.total_calls = 30;
  stats.calls_by_weekday[0] = 30;
  stats.calls_by_weekday[1] = 10;  // a third of the busiest day: 33 / 2 = 16 columns
  stats.calls_by_weekday[2] = -4;
  screen.enters(7);
  screen.clear_screen();
  show_page(screen, ScreenName::kDays, &stats, inputs);
  const Screen& s = screen.drawn[0];
  EXPECT_EQ(s[8], "║   Tuesday :      10  33% │" + repeat("█", 16) + blanks(34) + "║");
  EXPECT_EQ(s[9], "║ Wednesday :      -4 -13% │" + blanks(50) + "║");
  EXPECT_EQ(s[14],
            "║                          │...10...20...30...40...50...60...70...80...90...100║");
  EXPECT_EQ(s[15],
            "╠══════════════════════════╧══════════════════════════════════════════════════╣");
  EXPECT_EQ(s[17], kBottom);
}

TEST_F(PagesTest, DaysBarStaysInsideItsField) {
  // -21474837 * 100 wraps to a large positive product: the bar is held at the field's width.
  stats.calls_by_weekday[0] = 1;
  stats.calls_by_weekday[1] = -21474837;
  screen.enters(7);
  screen.clear_screen();
  show_page(screen, ScreenName::kDays, &stats, inputs);
  const Screen& s = screen.drawn[0];
  EXPECT_EQ(s[8], "║   Tuesday :-21474837   0% │" + repeat("█", 50) + "║");
  EXPECT_EQ(s[9], "║ Wednesday :       0   0% │" + blanks(50) + "║");
}

TEST_F(PagesTest, HoursPageHistogramCells) {
  // Busiest hour 40: levels 20, 19, 19, 18, 4, 2 and 0.
  const int32_t calls[7] = {40, 39, 38, 37, 8, 4, 3};
  for (int h = 0; h < 7; ++h) stats.calls_by_hour[h] = calls[h];
  screen.enters(24);
  screen.clear_screen();
  show_page(screen, ScreenName::kHours, &stats, inputs);
  EXPECT_EQ(screen.clears, 1);
  const Screen& s = screen.drawn[0];
  expect_header(s);
  EXPECT_EQ(s[4],
            "╔═[ Percentage Time usage statistics ]════════════════════════════════════════╗");
  EXPECT_EQ(s[15],
            "║     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 ║");
  EXPECT_EQ(s[16],
            "╠═════════════════════════════════════════════════════════════════════════════╣");
  EXPECT_EQ(s[18], kBottom);
  EXPECT_EQ(screen.cursor_after_drawing[0], 19);
  // For each hour, its cell from row r = 1 (screen row 14) up to r = 10 (row 5):
  // F a full cell, H a half cell, . blank.
  const std::string columns[7] = {"FFFFFFFFFH", "FFFFFFFFF.", "FFFFFFFFF.", "FFFFFFFFH.",
                                  "FH........", "H.........", ".........."};
  const Screen& raw = screen.drawn_cp437[0];
  for (int h = 0; h < 7; ++h) {
    std::string shown;
    for (int r = 1; r <= 10; ++r) {
      // The cell of hour h: columns 7 + 3h to 9 + 3h.
      const std::string cell =
          to_utf8(raw[static_cast<size_t>(15 - r)].substr(6 + 3 * static_cast<size_t>(h), 3));
      shown += cell == "██ " ? 'F' : cell == "▄▄ " ? 'H' : cell == "   " ? '.' : '?';
    }
    EXPECT_EQ(shown, columns[h]) << "hour " << h;
  }
  // Hours 7 to 23 have no calls; row 14 shows the cells of hours 0 to 4 and nothing else.
  EXPECT_EQ(s[14], "║     ██ ██ ██ ██ ██ ▄▄ " + blanks(54) + "║");
}

TEST_F(PagesTest, HoursFieldsStaggeredUnderTheirHours) {
  stats.calls_by_hour[0] = 123456;
  stats.calls_by_hour[1] = 5;
  stats.calls_by_hour[23] = 7;
  screen.enters(24);
  screen.clear_screen();
  show_page(screen, ScreenName::kHours, &stats, inputs);
  // Hour 0 at column 3 of row 12, hour 1 at column 6 of row 13, hour 23 at column 72 of 14.
  EXPECT_EQ(cells_at(screen, 12, 3, 6), "123456");
  EXPECT_EQ(cells_at(screen, 13, 6, 6), "     5");
  EXPECT_EQ(cells_at(screen, 14, 72, 6), "     7");
  EXPECT_EQ(screen.row_text(14)[76], '7');  // column 77, above the 3 of 23
  EXPECT_EQ(screen.row_text(15).substr(75, 2), "23");
  EXPECT_EQ(stats.calls_by_hour[0], 123456);
}

TEST_F(PagesTest, ZeroRecordPages) {
  screen.enters(test_support::kEditorFields);
  edit_all_pages(screen, &stats, inputs);
  EXPECT_FALSE(screen.keys_left());
  ASSERT_EQ(screen.drawn.size(), 6u);
  EXPECT_EQ(screen.clears, 5);
  EXPECT_EQ(screen.drawn[0][5],
            "║            Total Calls :       0     │        Total MNP Calls :       0     ║");
  EXPECT_EQ(screen.drawn[1][17],
            "║              Downloads :     0       │                Uploads :     0       ║");
  EXPECT_EQ(screen.drawn[3][15],
            "║    Other Protocols  │   0   0 │   0   0 │   0   0 │    0     0 │    0     0 ║");
  const Screen& days = screen.drawn[4];
  EXPECT_EQ(days[7], "║    Monday :       0   0% │" + blanks(50) + "║");
  EXPECT_EQ(days[13], "║    Sunday :       0   0% │" + blanks(50) + "║");
  EXPECT_EQ(days[14],
            "║                          │... 0... 0... 0... 0... 0... 0... 0... 0... 0... 0║");
  const Screen& hours = screen.drawn[5];
  for (int r = 5; r <= 14; ++r) {
    EXPECT_EQ(hours[static_cast<size_t>(r)], "║     " + blanks(72) + "║") << "row " << r;
  }
  for (int p = 0; p < 6; ++p) {
    if (p != 3) expect_header(screen.drawn[static_cast<size_t>(p)]);
  }
  const int rows_drawn[6] = {14, 18, 20, 18, 17, 18};
  for (int p = 0; p < 6; ++p) {
    EXPECT_EQ(screen.cursor_after_drawing[static_cast<size_t>(p)], rows_drawn[p] + 1)
        << "page " << p;
  }
}

// A record with a distinct value in every field, and the fields the editor never touches.
StatsRecord busy_record() {
  StatsRecord r;
  int32_t next = 3;
  for_each_field(r, [&](auto& field) {
    field = static_cast<std::remove_reference_t<decltype(field)>>(next);
    next = next * 7 % 9973 - 400;
  });
  r.total_calls = 123456789;  // wider than its field
  r.calls_by_hour[5] = -12;
  return r;
}

TEST_F(PagesTest, EnterOnEveryFieldLeavesTheRecordAsItWas) {
  stats = busy_record();
  const StatsRecord before = stats;
  screen.enters(test_support::kEditorFields);
  edit_all_pages(screen, &stats, inputs);
  EXPECT_FALSE(screen.keys_left());
  EXPECT_EQ(stats, before);
}

TEST_F(PagesTest, AllPagesTakeExactly198Fields) {
  screen.enters(197);
  EXPECT_THROW(edit_all_pages(screen, &stats, inputs), InputEnded);
}

// Every editable field in the order the sysop visits it, written down from the page tables.
std::vector<int32_t*> visiting_order(StatsRecord& r) {
  std::vector<int32_t*> order = {
      // caller page
      &r.total_calls, &r.calls_mnp, &r.calls_8bit, &r.calls_ansi, &r.calls_300, &r.logoff_normal,
      &r.calls_1200, &r.logoff_carrier_drop, &r.calls_2400, &r.logoff_inactivity, &r.calls_9600,
      &r.logoff_time_exceeded, &r.calls_19200, &r.logoff_forced, &r.local_logins, &r.denied_access,
      // general and file page
      &r.system_events, &r.bbs_errors, &r.bulletins_read, &r.doors_run, &r.tomcat_runs,
      &r.newsletters_read, &r.login_verifications, &r.new_users, &r.conference_changes,
      &r.online_upgrades, &r.sysop_paged, &r.comments_to_sysop, &r.archives_viewed,
      &r.file_stats_viewed, &r.ratio_warnings, &r.over_download_limit, &r.virus_scan_failures,
      &r.downloads_cancelled, &r.uploads_cancelled};
  for (int i = 0; i < kProtocolSlots; ++i) {
    order.push_back(&r.protocol_downloads[i]);
    order.push_back(&r.protocol_uploads[i]);
  }
  order.push_back(&r.other_downloads);
  order.push_back(&r.other_uploads);
  for (int c = 0; c <= 10; ++c) {
    for (int s = 0; s < 5; ++s) {
      order.push_back(&r.cps_average[s][c]);
      order.push_back(&r.cps_average[s + 5][c]);
    }
  }
  for (int d = 0; d < 7; ++d) order.push_back(&r.calls_by_weekday[d]);
  for (int h = 0; h < 24; ++h) order.push_back(&r.calls_by_hour[h]);
  return order;
}

TEST_F(PagesTest, EveryFieldStoresIntoItsCounterInOrder) {
  stats = busy_record();
  StatsRecord expected = stats;
  const std::vector<int32_t*> order = visiting_order(expected);
  ASSERT_EQ(order.size(), 198u);
  for (size_t k = 0; k < order.size(); ++k) {
    *order[k] = static_cast<int32_t>(k + 1);
    screen.type_value(static_cast<int>(k + 1));
  }
  edit_all_pages(screen, &stats, inputs);
  EXPECT_FALSE(screen.keys_left());
  // reserved_speed and cps_samples keep their values: they are on no page.
  EXPECT_EQ(stats, expected);
}

TEST_F(PagesTest, RedrawnFieldsStandWhereThePageDrewTheirNumbers) {
  // An accepted number is redrawn right-aligned in its field. When every field stands at the
  // column, row and width of the number the page drew, the screen after the last field of a
  // page reads as it did before the first.
  std::vector<int32_t*> order = visiting_order(stats);
  for (size_t k = 0; k < order.size(); ++k) *order[k] = static_cast<int32_t>(k + 1);
  stats.total_calls = 1000;
  screen.enters(test_support::kEditorFields);
  edit_all_pages(screen, &stats, inputs);
  std::vector<Screen> edited = screen.finished;
  edited.push_back(screen.rows());
  ASSERT_EQ(edited.size(), 6u);
  for (size_t p = 0; p < 5; ++p) {
    for (size_t r = 1; r <= static_cast<size_t>(kScreenRows); ++r) {
      EXPECT_EQ(edited[p][r], screen.drawn[p][r]) << "page " << p << " row " << r;
    }
  }
  // The hours page's fields lie on the histogram's bottom rows, each ending under its hour.
  for (int h = 0; h < 24; ++h) {
    char number[16];
    std::snprintf(number, sizeof number, "%6d", 175 + h);
    EXPECT_EQ(cells_at(screen, 12 + h % 3, 3 * h + 3, 6), number) << "hour " << h;
  }
}

TEST_F(PagesTest, TotalsStayAsDrawnWhileTheProtocolPageCorrectsThem) {
  for (int i = 0; i < kProtocolSlots; ++i) stats.protocol_downloads[i] = i + 1;
  stats.other_downloads = 5;
  screen.enters(16 + 19);
  screen.type_value(1000);  // slot 0's downloads on the protocol page
  screen.enters(21 + 110 + 7 + 24);
  edit_all_pages(screen, &stats, inputs);
  EXPECT_EQ(stats.protocol_downloads[0], 1000);
  // The general page was left showing the total it was drawn with.
  EXPECT_EQ(screen.finished[1][17],
            "║              Downloads :    55       │                Uploads :     0       ║");
  // The next time the page is drawn it shows the new sum: 1000 + 2 + ... + 10 = 1054.
  PageScreen next;
  next.enters(19);
  next.clear_screen();
  show_page(next, ScreenName::kGeneral, &stats, inputs);
  EXPECT_EQ(next.drawn[0][17],
            "║              Downloads :  1054       │                Uploads :     0       ║");
}

TEST_F(PagesTest, GraphsStayAsDrawnWhileTheirCountsAreCorrected) {
  stats.total_calls = 10;
  stats.calls_by_weekday[0] = 10;
  screen.type_value(0);  // Monday corrected to 0
  screen.enters(6);
  screen.clear_screen();
  show_page(screen, ScreenName::kDays, &stats, inputs);
  EXPECT_EQ(stats.calls_by_weekday[0], 0);
  EXPECT_EQ(screen.row_utf8(7), "║    Monday :       0 100% │" + repeat("█", 50) + "║");
}

TEST_F(PagesTest, LongNamesKeepTheBoxInShape) {
  inputs.system_name = std::string(60, 'S');
  inputs.padded_names[0] = " " + std::string(20, 'P') + " ";
  screen.enters(16 + 19 + 22);
  show_page(screen, ScreenName::kCallers, &stats, inputs);
  screen.clear_screen();
  show_page(screen, ScreenName::kGeneral, &stats, inputs);
  screen.clear_screen();
  show_page(screen, ScreenName::kProtocols, &stats, inputs);
  const Screen& s = screen.drawn[2];
  EXPECT_EQ(s[2], "║ " + std::string(44, 'S') + " Created on 03/02/1992 at 09:05 ║");
  const std::string name = " " + std::string(14, 'P');
  EXPECT_EQ(s[7], "║        " + name + " :     0       │        " + name + " :     0       ║");
  EXPECT_EQ(s[20], kBottom);
}

TEST_F(PagesTest, WideNumbersPushTheirLineButNotTheRowsBelow) {
  stats.logoff_normal = 1000000;  // seven digits in a six-cell format
  stats.calls_300 = -1000000000;
  screen.enters(16);
  show_page(screen, ScreenName::kCallers, &stats, inputs);
  const Screen& s = screen.drawn[0];
  // Cut at the screen's edge: the row keeps its first 80 cells and no more.
  EXPECT_EQ(s[8], "║    Calls at   300 Baud :-1000000000       │         Normal Logoffs :1000000");
  EXPECT_EQ(s[9],
            "║    Calls at  1200 Baud :     0       │          Drop Carriers :     0       ║");
  EXPECT_EQ(s[14],
            "╚══════════════════════════════════════╧══════════════════════════════════════╝");
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// A terminal wider than the page that, like most terminal emulators, does not wrap at column
// 80: a line that reaches column 80 would run on into the next row's text unless every row is
// placed on its own.
class WideTerminal : public Console {
 public:
  static constexpr int kColumns = 132;
  WideTerminal() : rows_(kScreenRows + 1, std::string(kColumns, ' ')) {}
  void clear_screen() override {
    for (auto& r : rows_) r.assign(kColumns, ' ');
    column_ = row_ = 1;
  }
  void move_cursor(int column, int row) override {
    // Page lines start in column 1; the first placement elsewhere is the first field's.
    if (drawn_.empty() && column != 1) drawn_ = rows_;
    column_ = column;
    row_ = row;
  }
  void write(std::string_view text) override {
    for (char c : text) {
      if (c == '\n') {
        column_ = 1;
        ++row_;
      } else if (row_ <= kScreenRows && column_ <= kColumns) {
        rows_[static_cast<size_t>(row_)][static_cast<size_t>(column_ - 1)] = c;
        ++column_;
      }
    }
  }
  int read_key() override {
    if (enters_-- <= 0) throw InputEnded{};
    return kKeyEnter;
  }
  void enters(int n) { enters_ = n; }
  std::string drawn_row(int row) const {
    std::string r = to_utf8(drawn_[static_cast<size_t>(row)]);
    return r.substr(0, r.find_last_not_of(' ') + 1);
  }

 private:
  std::vector<std::string> rows_;
  std::vector<std::string> drawn_;
  int column_ = 1;
  int row_ = 1;
  int enters_ = 0;
};

TEST(PagesOnAWideTerminal, AnEightyColumnRowDoesNotRunIntoTheNext) {
  StatsRecord stats;
  stats.cps_average[7][0] = 1650;  // four digits in a three-cell column: the row is 80 wide
  EditorInputs inputs;
  inputs.padded_names[0] = " Zmodem ";
  WideTerminal terminal;
  terminal.enters(110);
  terminal.clear_screen();
  show_page(terminal, ScreenName::kRates, &stats, inputs);
  EXPECT_EQ(terminal.drawn_row(5),
            "║             Zmodem  │   0   0 │   0   0 │   0 1650 │    0     0 │    0     0 ║");
  EXPECT_EQ(terminal.drawn_row(6),
            "║                     │   0   0 │   0   0 │   0   0 │    0     0 │    0     0 ║");
}

}  // namespace
}  // namespace vostrel
