#include "screens/screens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "console/cp437.h"

namespace vostrel {
namespace {

// Stand-ins for the four colour codes that no text of a screen holds.
const std::string kColours[4] = {"{F}", "{T}", "{L}", "{V}"};

std::string without_colours_and_macros(std::string line) {
  for (const std::string& code :
       {kColours[0], kColours[1], kColours[2], kColours[3], std::string("@CLS@")}) {
    for (size_t at; (at = line.find(code)) != std::string::npos;) line.erase(at, code.size());
  }
  return line;
}

struct Board {
  StatsRecord stats;
  std::string names[kProtocolSlots];
  ScreenFigures figures;
  Board() {
    for (int i = 0; i < kProtocolSlots; ++i) {
      names[i] = " P" + std::to_string(i) + " ";
      stats.protocol_downloads[i] = 10 * (i + 1);
      stats.protocol_uploads[i] = i + 1;
    }
    stats.total_calls = 200;
    stats.calls_300 = 50;
    stats.logoff_normal = 100;
    stats.other_downloads = 5;
    stats.other_uploads = 3;
    stats.calls_by_weekday[0] = 40;
    stats.calls_by_hour[13] = 40;
    stats.cps_average[0][10] = 120;
    figures.total_downloads = 555;
    figures.total_uploads = 58;
    figures.padded_names = names;
    figures.report_slots = kProtocolSlots;  // as many as a page shows
    figures.system_name = "Night Owl BBS";
    figures.when = Timestamp{3, 2, 1992, 9, 5};
    figures.colours = kColours;
    figures.other_transfers = true;
    figures.other_downloads = true;
  }
};

struct Differences {
  ScreenName screen;
  std::set<int> rows;  // 1-based rows where a page shows other text than the report
};

// With every row shown by both, a page row is its report row without the colours and the
// macros, except where the two are known to differ: the percentages of the caller and protocol
// screens and the histogram's scale labels, which a page leaves blank; the protocol screen's
// divider under its headings and the Other row's upload label; and the version text of every
// footer line (row 19 of the protocol screen, 17 of the rates and hours, 16 of the days).
TEST(Screens, PageRowsAreTheReportRowsWithoutColourButWhereTheyDiffer) {
  const std::vector<Differences> cases = {
      {ScreenName::kCallers, {8, 9, 10, 11, 12, 13}},
      {ScreenName::kGeneral, {}},
      {ScreenName::kProtocols, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19}},
      {ScreenName::kRates, {17}},
      {ScreenName::kDays, {16}},
      {ScreenName::kHours, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}},
  };
  for (const Differences& c : cases) {
    Board board;
    const DrawnScreen report = draw_screen(c.screen, Medium::kReport, board.stats, board.figures);
    const DrawnScreen page = draw_screen(c.screen, Medium::kPage, board.stats, board.figures);
    ASSERT_EQ(report.lines.size(), page.lines.size()) << static_cast<int>(c.screen);
    for (size_t r = 0; r < page.lines.size(); ++r) {
      const int row = static_cast<int>(r) + 1;
      const std::string shown = without_colours_and_macros(report.lines[r]);
      if (c.rows.count(row) != 0) {
        EXPECT_NE(shown, page.lines[r])
            << "screen " << static_cast<int>(c.screen) << " row " << row;
        // The same width all the same.
        EXPECT_EQ(shown.size(), page.lines[r].size()) << "row " << row;
      } else {
        EXPECT_EQ(shown, page.lines[r])
            << "screen " << static_cast<int>(c.screen) << " row " << row;
      }
    }
  }
}

// The report's footer names the report's version, the page's the editor's, each padded so that
// the credit begins in column 40.
TEST(Screens, FooterVersionsOfReportAndPage) {
  Board board;
  const DrawnScreen report =
      draw_screen(ScreenName::kDays, Medium::kReport, board.stats, board.figures);
  const DrawnScreen page =
      draw_screen(ScreenName::kDays, Medium::kPage, board.stats, board.figures);
  EXPECT_EQ(to_utf8(report.lines[15]),
            "{F}║  Vostrel V1.2 for Wildcat V3.xx      Cumulative figures of every run so far ║");
  EXPECT_EQ(to_utf8(page.lines[15]),
            "║  Vostrel V1.01 for Wildcat V3.xx     Cumulative figures of every run so far ║");
}

// Fields per page, as the pages' tables count them: the report has none.
TEST(Screens, FieldsOnPagesOnly) {
  const std::pair<ScreenName, size_t> cases[] = {
      {ScreenName::kCallers, 16}, {ScreenName::kGeneral, 19}, {ScreenName::kProtocols, 22},
      {ScreenName::kRates, 110},  {ScreenName::kDays, 7},     {ScreenName::kHours, 24},
  };
  for (const auto& [name, fields] : cases) {
    Board board;
    EXPECT_EQ(draw_screen(name, Medium::kPage, board.stats, board.figures).fields.size(), fields);
    EXPECT_TRUE(draw_screen(name, Medium::kReport, board.stats, board.figures).fields.empty());
  }
}

// The report leaves out the Other rows that hold nothing and shows only the configured slots.
TEST(Screens, ReportRowsFollowTheirConditions) {
  Board board;
  board.figures.report_slots = 2;
  board.figures.other_transfers = false;
  board.figures.other_downloads = false;
  // 3 header rows, title, headings, divider, 2 slots, divider, footer, bottom.
  EXPECT_EQ(
      draw_screen(ScreenName::kProtocols, Medium::kReport, board.stats, board.figures).lines.size(),
      11u);
  // Title, legend, speeds, grid top, 2 slots, grid bottom, footer, bottom.
  EXPECT_EQ(
      draw_screen(ScreenName::kRates, Medium::kReport, board.stats, board.figures).lines.size(),
      9u);
  // A page shows all ten slots and the Other row whatever the figures say.
  EXPECT_EQ(draw_screen(ScreenName::kRates, Medium::kPage, board.stats, board.figures).lines.size(),
            18u);
}

// Each field of a page corrects a number of its own in the record, and (but on the hours page,
// whose fields lie on the histogram) the number drawn where the field stands.
TEST(Screens, EachFieldWritesTheNumberItStandsOn) {
  Board board;
  int n = 0;
  for_each_field(board.stats, [&](auto& field) {
    field = static_cast<std::remove_reference_t<decltype(field)>>(++n % 90);
  });
  const auto* begin = reinterpret_cast<const char*>(&board.stats);
  std::set<const int32_t*> corrected;
  for (const ScreenName name : kScreensInOrder) {
    const DrawnScreen page = draw_screen(name, Medium::kPage, board.stats, board.figures);
    for (const Field& f : page.fields) {
      const int32_t* value = &field_value(&board.stats, f);
      const auto* at = reinterpret_cast<const char*>(value);
      EXPECT_TRUE(at >= begin && at + sizeof(int32_t) <= begin + sizeof(StatsRecord));
      EXPECT_TRUE(corrected.insert(value).second) << "row " << f.row << " column " << f.column;
      if (name == ScreenName::kHours) continue;
      const std::string& line = page.lines[static_cast<size_t>(f.row - 1)];
      EXPECT_EQ(line.substr(static_cast<size_t>(f.column - 1), static_cast<size_t>(f.width)),
                std::string(static_cast<size_t>(f.width) - std::to_string(*value).size(), ' ') +
                    std::to_string(*value))
          << "row " << f.row << " column " << f.column;
    }
  }
  EXPECT_EQ(corrected.size(), 198u);
}

// The widths the editor redraws an accepted number in are those of the pages' numbers.
TEST(Screens, PageFieldWidths) {
  for (const int width : {3, 4, 6, 8}) EXPECT_TRUE(is_page_field_width(width)) << width;
  for (const int width : {0, 2, 5, 7, 15}) EXPECT_FALSE(is_page_field_width(width)) << width;
}

}  // namespace
}  // namespace vostrel
