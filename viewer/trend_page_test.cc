#include "viewer/trend_page.h"

#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vostrel {
namespace {

TrendDay day(int year, int month, int d, int64_t calls) {
  TrendDay made;
  made.date = {year, month, d};
  made.runs = 1;
  made.calls = calls;
  return made;
}

ConfigRecord config(const std::string& name, std::initializer_list<int> colours) {
  ConfigRecord made;
  made.system_name = name;
  int i = 0;
  for (int c : colours) made.colours[i++] = c;
  return made;
}

// The sample board's colours: light cyan graphs, yellow titles, grey labels, white numbers on
// blue.
const ConfigRecord kBoard = config("Springfield Nights BBS", {1, 11, 14, 7, 15});

// The part of the page of the chart under the heading with that id.
std::string chart(const std::string& page, const std::string& id) {
  const size_t at = page.find("<section aria-labelledby=\"" + id + "\">");
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("</section>", at) - at);
}

struct Bar {
  int series = 0;
  double x = 0, y = 0, width = 0, height = 0;
  std::string tip;
};

std::vector<Bar> bars(const std::string& part) {
  std::vector<Bar> found;
  const std::regex rect(
      "<rect class=\"bar s(\\d)\" x=\"([-\\d.]+)\" y=\"([-\\d.]+)\" width=\"([\\d.]+)\" "
      "height=\"([\\d.]+)\"><title>([^<]*)</title></rect>");
  for (std::sregex_iterator it(part.begin(), part.end(), rect), end; it != end; ++it) {
    found.push_back({std::stoi((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                     std::stod((*it)[4]), std::stod((*it)[5]), (*it)[6]});
  }
  return found;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The rows of the chart's table, each as its cells' text joined by "|".
std::vector<std::string> rows(const std::string& part) {
  std::vector<std::string> found;
  const size_t body = part.find("<tbody>");
  const std::string table = part.substr(body, part.find("</tbody>") - body);
  const std::regex row("<tr>(.*?)</tr>");
  const std::regex cell("<t[hd][^>]*>([^<]*)</t[hd]>");
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    const std::string cells = (*it)[1];
    std::string joined;
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c)
      joined += (joined.empty() ? "" : "|") + (*c)[1].str();
    found.push_back(joined);
  }
  return found;
}

TEST(TrendPage, OneBarADayWithRunsAndTheAxisSpansTheGap) {
  Trend trend;
  trend.days = {day(2026, 12, 1, 5), day(2026, 12, 2, 0), day(2026, 12, 5, 3)};
  const std::string page = trend_page(trend, kBoard);
  const auto calls = bars(chart(page, "calls"));
  ASSERT_EQ(calls.size(), 3u);
  // Day 2 the next place after day 1, day 5 four places on: the 3rd and 4th have no bar.
  const double place = calls[1].x - calls[0].x;
  EXPECT_GT(place, 0);
  EXPECT_NEAR(calls[2].x - calls[0].x, 4 * place, 0.02);
  EXPECT_NEAR(calls[0].width, calls[2].width, 0.01);
  EXPECT_LT(calls[0].width, place);
  // Heights in proportion from one line; the night that counted nothing a hairline on it.
  EXPECT_NEAR(calls[2].height / calls[0].height, 3.0 / 5.0, 0.001);
  EXPECT_NEAR(calls[0].y + calls[0].height, calls[2].y + calls[2].height, 0.01);
  EXPECT_NEAR(calls[1].y + calls[1].height, calls[0].y + calls[0].height, 0.01);
  EXPECT_GT(calls[1].height, 0);
  EXPECT_LT(calls[1].height, calls[2].height / 10);
  EXPECT_EQ(calls[0].tip, "2026-12-01: 5 calls");
  EXPECT_EQ(calls[1].tip, "2026-12-02: 0 calls");
  // The axis is labelled with its first and last day, not the last day with a run only.
  EXPECT_NE(page.find(">2026-12-01</text>"), std::string::npos);
  EXPECT_NE(page.find(">2026-12-05</text>"), std::string::npos);
  EXPECT_EQ(rows(chart(page, "calls")),
            (std::vector<std::string>{"2026-12-01|5", "2026-12-02|0",
                                      "2026-12-03 to 2026-12-04|no run", "2026-12-05|3"}));
  EXPECT_NE(page.find("<caption>Calls per day</caption>"), std::string::npos);
  EXPECT_NE(page.find("8 calls on 3 days with runs from 2026-12-01 to 2026-12-05."),
            std::string::npos);
}

TEST(TrendPage, DownloadsAboveTheLineAndUploadsBelowIt) {
  Trend trend;
  trend.days = {day(2026, 12, 30, 1), day(2027, 1, 1, 1)};
  trend.days[0].downloads = 8;
  trend.days[0].uploads = 2;
  trend.days[1].downloads = 0;
  trend.days[1].uploads = 4;
  const std::string part = chart(trend_page(trend, kBoard), "transfers");
  const auto drawn = bars(part);
  ASSERT_EQ(drawn.size(), 4u);
  const double line = drawn[0].y + drawn[0].height;  // the first day's downloads end on it
  EXPECT_EQ(drawn[0].series, 0);
  EXPECT_EQ(drawn[1].series, 1);
  EXPECT_NEAR(drawn[1].y, line, 0.01);
  EXPECT_NEAR(drawn[3].y, line, 0.01);
  EXPECT_NEAR(drawn[2].y + drawn[2].height, line, 0.01);
  EXPECT_NEAR(drawn[1].height / drawn[0].height, 2.0 / 8.0, 0.001);
  EXPECT_NEAR(drawn[3].height / drawn[0].height, 4.0 / 8.0, 0.001);
  EXPECT_LT(drawn[2].height, drawn[1].height / 10);
  // Across the new year 12-31 is a place of its own, without a bar: the bars stand where
  // they stand when it has one.
  Trend full = trend;
  full.days.insert(full.days.begin() + 1, day(2026, 12, 31, 1));
  const auto full_bars = bars(chart(trend_page(full, kBoard), "transfers"));
  ASSERT_EQ(full_bars.size(), 6u);
  EXPECT_NEAR(drawn[0].x, full_bars[0].x, 0.001);
  EXPECT_NEAR(drawn[2].x, full_bars[4].x, 0.001);
  EXPECT_GT(full_bars[2].x, drawn[0].x + drawn[0].width);
  EXPECT_LT(full_bars[2].x + full_bars[2].width, drawn[2].x);
  EXPECT_EQ(rows(part),
            (std::vector<std::string>{"2026-12-30|8|2", "2026-12-31|no run", "2027-01-01|0|4"}));
}

TEST(TrendPage, SpeedsAndNewUsersPerMonthSummedFromTheDays) {
  Trend trend;
  trend.days = {day(2026, 11, 3, 6), day(2026, 11, 28, 4), day(2027, 1, 9, 0)};
  trend.days[0].calls_by_speed = {0, 1, 2, 3, 0, 0};
  trend.days[1].calls_by_speed = {0, 0, 2, 1, 0, 1};
  trend.days[0].new_users = 2;
  trend.days[1].new_users = 3;
  const std::string page = trend_page(trend, kBoard);
  const std::string speeds = chart(page, "speeds");
  // November: 1 at 1200, 4 at 2400, 4 at 9600, 1 local, each a piece of one full bar; December
  // has no run; January's run counted no call.
  const auto drawn = bars(speeds);
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[0].series, 1);
  EXPECT_EQ(drawn[1].series, 2);
  EXPECT_EQ(drawn[2].series, 3);
  EXPECT_EQ(drawn[3].series, 5);
  double whole = 0;
  for (int i = 0; i < 4; ++i) whole += drawn[static_cast<size_t>(i)].height;
  EXPECT_NEAR(drawn[1].height / whole, 0.4, 0.001);
  EXPECT_NEAR(drawn[3].height / whole, 0.1, 0.001);
  EXPECT_NEAR(drawn[0].y, drawn[1].y + drawn[1].height, 0.01);  // stacked, 1200 lowest
  EXPECT_EQ(drawn[1].tip, "2026-11: 4 of 10 calls at 2400");
  EXPECT_EQ(drawn[4].tip, "2027-01: no calls");
  EXPECT_LT(drawn[4].height, whole / 10);
  EXPECT_EQ(rows(speeds), (std::vector<std::string>{"2026-11|0|1|4|4|0|1|10", "2026-12|no run",
                                                    "2027-01|0|0|0|0|0|0|0"}));
  EXPECT_NE(speeds.find("<th scope=\"col\">19200</th><th scope=\"col\">local</th>"),
            std::string::npos);
  // Three months labelled each under its place.
  for (const char* month : {">2026-11</text>", ">2026-12</text>", ">2027-01</text>"})
    EXPECT_EQ(count(speeds, month), 1u) << month;

  const std::string users = chart(page, "new-users");
  const auto user_bars = bars(users);
  ASSERT_EQ(user_bars.size(), 2u);
  EXPECT_EQ(user_bars[0].tip, "2026-11: 5 new users");
  EXPECT_EQ(rows(users), (std::vector<std::string>{"2026-11|5", "2026-12|no run", "2027-01|0"}));
}

TEST(TrendPage, CorrectionsAreMarkedOnTheCallsAndListed) {
  Trend trend;
  trend.days = {day(2026, 12, 1, 5), day(2026, 12, 3, 3), day(2026, 12, 4, 1)};
  trend.corrections = {{{2026, 12, 3}, "2026-12-03", -12}, {{2026, 12, 4}, "2026-12-04.2", 7}};
  const std::string page = trend_page(trend, kBoard);
  const std::string calls = chart(page, "calls");
  EXPECT_EQ(count(calls, "<path class=\"mark\""), 2u);
  EXPECT_NE(calls.find("<title>2026-12-03: a correction of -12 calls</title>"), std::string::npos);
  // A mark stands over the middle of its day's place.
  const auto drawn = bars(calls);
  ASSERT_EQ(drawn.size(), 3u);
  const std::regex mark("<path class=\"mark\" d=\"M([\\d.]+) ");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(calls, m, mark));
  EXPECT_NEAR(std::stod(m[1]), drawn[1].x + drawn[1].width / 2, 0.02);
  // Corrections are not a day's calls.
  EXPECT_EQ(rows(calls), (std::vector<std::string>{"2026-12-01|5", "2026-12-02|no run",
                                                   "2026-12-03|3", "2026-12-04|1"}));
  const std::string list = chart(page, "corrections");
  EXPECT_NE(list.find("<li>2026-12-03, before the run 2026-12-03: -12 calls</li>\n"
                      "<li>2026-12-04, before the run 2026-12-04.2: +7 calls</li>"),
            std::string::npos);
  // Without corrections, neither marks nor the list.
  trend.corrections.clear();
  const std::string plain = trend_page(trend, kBoard);
  EXPECT_EQ(count(plain, "class=\"mark\""), 0u);
  EXPECT_EQ(chart(plain, "corrections"), "");
}

TEST(TrendPage, AnEmptyTrendSaysThereIsNoRun) {
  const std::string page = trend_page(Trend{}, kBoard);
  EXPECT_NE(page.find("<p>There is no run in the archive yet"), std::string::npos);
  EXPECT_EQ(page.find("<svg"), std::string::npos);
  EXPECT_EQ(page.find("<table"), std::string::npos);
  EXPECT_NE(page.find("<title>Statistics over time for Springfield Nights BBS</title>"),
            std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
  Trend left_out;
  left_out.runs_left_out = 2;
  EXPECT_NE(trend_page(left_out, kBoard).find("2 run directories of the archive are left out"),
            std::string::npos);
}

TEST(TrendPage, NothingConfiguredBecomesMarkup) {
  Trend trend;
  trend.days = {day(2026, 12, 1, 5)};
  trend.corrections = {{{2026, 12, 1}, "<b>&\"", 1}};
  const std::string page =
      trend_page(trend, config("</title><script>alert(1)</script> & \"\x01\xc9  ", {0, 1, 2, 3, 4}),
                 "x\" onclick=\"y&<z> \xff'");
  EXPECT_NE(page.find("<title>Statistics over time for &lt;/title&gt;&lt;script&gt;alert(1)&lt;/"
                      "script&gt; &amp; &quot;\u263a\u2554</title>"),
            std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;/title&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(page.find("before the run &lt;b&gt;&amp;&quot;:"), std::string::npos);
  EXPECT_NE(page.find("<nav><a href=\"x%22%20onclick=%22y&amp;&lt;z&gt;%20%FF%27\">"),
            std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  for (char c : page) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  // Only the link asked for: none without it.
  EXPECT_EQ(trend_page(trend, kBoard).find("<nav>"), std::string::npos);
  EXPECT_NE(trend_page(trend, kBoard, "index.html")
                .find("<nav><a href=\"index.html\">The board's report</a></nav>"),
            std::string::npos);
}

TEST(TrendPage, TheBoardsColoursAndNothingFromElsewhere) {
  Trend trend;
  trend.days = {day(2026, 12, 1, 5)};
  const std::string page = trend_page(trend, kBoard);
  // Blue page, grey text, yellow titles, light cyan graphs, white numbers.
  EXPECT_NE(page.find("html{background:#0000aa;color:#aaaaaa}"), std::string::npos);
  EXPECT_NE(page.find("h1,h2,caption,thead th,summary{color:#ffff55}"), std::string::npos);
  EXPECT_NE(page.find("td{color:#ffffff}"), std::string::npos);
  EXPECT_NE(page.find(".s0{fill:#55ffff}"), std::string::npos);
  // The speeds: graphs, numbers, titles, labels, then the brightest colours not yet taken.
  EXPECT_NE(page.find(".s1{fill:#ffffff}.c1{color:#ffffff}.s2{fill:#ffff55}.c2{color:#ffff55}"
                      ".s3{fill:#aaaaaa}.c3{color:#aaaaaa}.s4{fill:#ff55ff}.c4{color:#ff55ff}"
                      ".s5{fill:#ff5555}"),
            std::string::npos);
  // A graph colour equal to the background is left out of the series, which stay visible.
  const std::string same = trend_page(trend, config("", {1, 1, 14, 7, 15}));
  EXPECT_NE(same.find(".s0{fill:#ffffff}"), std::string::npos);
  EXPECT_EQ(same.find("{fill:#0000aa}"), std::string::npos);
  EXPECT_NE(same.find("<title>Statistics over time</title>"), std::string::npos);
  // A page that stands alone and fits the window.
  EXPECT_NE(page.find("svg{display:block;width:100%;height:auto}"), std::string::npos);
  EXPECT_NE(page.find("<svg viewBox=\"0 0 800 250\" role=\"img\""), std::string::npos);
  for (const char* outside : {"<script", "http", "url(", "<link", "<img", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n", 0), 0u);
}

}  // namespace
}  // namespace vostrel
