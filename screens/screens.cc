#include "screens/screens.h"

#include <algorithm>
#include <iterator>

#include "console/cp437.h"
#include "console/formatted.h"
#include "screens/usage.h"
#include "store/wrap.h"

namespace vostrel {

namespace {

// The elements a row is written with, named as the rows read.
constexpr Colour frame = Colour::kFrame;
constexpr Colour title = Colour::kTitle;
constexpr Colour label = Colour::kLabel;
constexpr Colour value = Colour::kValue;

Element macro(const char* text) {
  Element p(ElementKind::kMacro);
  p.text = text;
  return p;
}

// A fixed text that the page shows otherwise than the report.
Element differs(const char* report_text, const char* page_text) {
  Element p(report_text);
  p.page_text = page_text;
  return p;
}

// A fixed text right-aligned in width columns, as "%*s" prints it.
Element right(int width, const char* report_text, const char* page_text = nullptr) {
  Element p = differs(report_text, page_text);
  p.width = width;
  return p;
}

Element count(int width, int32_t StatsRecord::*counter) {
  Element p(ElementKind::kCount);
  p.width = width;
  p.counter = counter;
  return p;
}

Element count(int width, Reach reach) {
  Element p(ElementKind::kCount);
  p.width = width;
  p.reach = reach;
  return p;
}

Element total(Total which) {
  Element p(ElementKind::kTotal);
  p.width = 6;
  p.total = which;
  return p;
}

// The percentage of the count before it; report_only where the page leaves it blank.
Element percent_of(Denominator denominator, bool report_only) {
  Element p(ElementKind::kPercentage);
  p.width = 4;
  p.denominator = denominator;
  p.report_only = report_only;
  return p;
}
constexpr bool kReportOnly = true;
constexpr bool kBoth = false;

Element slot_name() {
  Element p(ElementKind::kSlotName);
  p.width = 15;
  return p;
}

Element system_name() {
  Element p(ElementKind::kSystemName);
  p.width = 44;
  return p;
}

Element row_scale() {
  Element p(ElementKind::kRowScale);
  p.width = 5;
  p.report_only = true;  // the page's histogram rows carry no labels
  return p;
}

Element pad_to(int column) {
  Element p(ElementKind::kPadTo);
  p.width = column;
  return p;
}

// A number of a table as a Reach: place(s, index) names it, in a record read or written.
template <class Place>
constexpr Reach reach_of(Place /*place*/) {
  return {[](const StatsRecord& s, int index) -> const int32_t& { return Place{}(s, index); },
          [](StatsRecord& s, int index) -> int32_t& { return Place{}(s, index); }};
}

constexpr Reach slot_downloads =
    reach_of([](auto& s, int slot) -> auto& { return s.protocol_downloads[slot]; });
constexpr Reach slot_uploads =
    reach_of([](auto& s, int slot) -> auto& { return s.protocol_uploads[slot]; });
// cps_average[rate_class][column]: the classes 0 to 4 without MNP, 5 to 9 the same speeds
// with MNP.
template <int kRateClass>
constexpr Reach rate = reach_of([](auto& s, int column) -> auto& {
  return s.cps_average[kRateClass][column];
});
template <int kDay>
constexpr Reach weekday = reach_of([](auto& s, int /*unused*/) -> auto& {
  return s.calls_by_weekday[kDay];
});
constexpr Reach hour = reach_of([](auto& s, int h) -> auto& { return s.calls_by_hour[h]; });

std::vector<Element> join(std::initializer_list<std::vector<Element>> parts) {
  std::vector<Element> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Box lines that several screens share.
constexpr const char* kBoxBottom =
    "╚═════════════════════════════════════════════════════════════════════════════╝";
constexpr const char* kTwoColumnsClosed =
    "╚══════════════════════════════════════╧══════════════════════════════════════╝";
constexpr const char* kTwoColumnsJoined =
    "╠══════════════════════════════════════╧══════════════════════════════════════╣";

// The title of the protocol screen and of the rates that follow it, and the row of the
// transfers that matched no slot.
constexpr const char* kProtocolStatistics = " Protocol Statistics ";
constexpr const char* kOtherProtocols = "Other Protocols";

// A box's top line: its title between "═[" and "]" in the title colour, then the rest of the
// line.
Row titled(const char* name, const char* rest) {
  return {{frame, "╔═[", title, name, frame, rest}};
}
// The same as the first line of a screen of the report, which clears the caller's screen.
Row titled_on_a_clear_screen(const char* name, const char* rest) {
  Row row = titled(name, rest);
  row.elements.insert(row.elements.begin(), macro("@CLS@"));
  return row;
}

// The header box of every screen but the rates'.
std::vector<Row> header() {
  return {
      titled_on_a_clear_screen(" Statistics for ",
                               "]══════════════════════════════════════════════════════════╗"),
      {{frame, "║", label, " ", system_name(), " Created on ", Element(ElementKind::kCreated), " ",
        frame, "║"}},
      {{frame, kBoxBottom}},
  };
}

// The footer line and the box bottom that close screens 3 to 6.
std::vector<Row> footer() {
  return {
      // "V1.2" and the page's "V1.01" are fixed texts, not the package's version: boards and
      // their callers expect them as they stand.
      {{frame, differs("║  Vostrel V1.2 for Wildcat V3.xx", "║  Vostrel V1.01 for Wildcat V3.xx"),
        pad_to(39), "Cumulative figures of every run so far", pad_to(78), "║"}},
      {{frame, kBoxBottom}},
  };
}

std::vector<Row> rows_of(std::initializer_list<std::vector<Row>> parts) {
  std::vector<Row> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Half of a two-column row: its border, its label, a number and what follows the number, so
// that the half is 39 columns wide while the number fits.
std::vector<Element> half(const char* border, const char* text, Element number,
                          std::initializer_list<Element> after) {
  std::vector<Element> out = {frame, border, label, text, value, std::move(number)};
  out.insert(out.end(), after);
  return out;
}

Row two_columns(const std::vector<Element>& left, const std::vector<Element>& right_half) {
  return {join({left, right_half, {frame, "║"}})};
}

// A two-column row of counts, eight columns wide, each followed by five blanks.
Row totals_row(const char* left, int32_t StatsRecord::*left_count, const char* right_label,
               int32_t StatsRecord::*right_count) {
  return two_columns(half("║", left, count(8, left_count), {"     "}),
                     half("│", right_label, count(8, right_count), {"     "}));
}

// A two-column row of counts with their share of all calls, which only the report shows.
Row shares_row(const char* left, int32_t StatsRecord::*left_count, const char* right_label,
               int32_t StatsRecord::*right_count) {
  const Element share = percent_of(Denominator::kTotalCalls, kReportOnly);
  return two_columns(half("║", left, count(6, left_count), {" ", share, "  "}),
                     half("│", right_label, count(6, right_count), {" ", share, "  "}));
}

// A two-column row of counts, six columns wide, each followed by seven blanks.
Row pair_row(const char* left, int32_t StatsRecord::*left_count, const char* right_label,
             int32_t StatsRecord::*right_count) {
  return two_columns(half("║", left, count(6, left_count), {"       "}),
                     half("│", right_label, count(6, right_count), {"       "}));
}

ScreenLayout screen_of(std::vector<Row> rows) {
  ScreenLayout s;
  s.rows = std::move(rows);
  return s;
}

ScreenLayout callers() {
  using S = StatsRecord;
  return screen_of(rows_of({
      header(),
      {
          titled(" Caller Statistics ",
                 "]════════════════╤══════════════════════════════════════╗"),
          totals_row("            Total Calls :", &S::total_calls,
                     "        Total MNP Calls :", &S::calls_mnp),
          totals_row("      Total 8 bit Calls :", &S::calls_8bit,
                     "       Total Ansi Calls :", &S::calls_ansi),
          {{frame, "╠═[", title, " Login Statistics ", frame, "]═════════════════╪═[", title,
            " Logoff Statistics ", frame, "]════════════════╣"}},
          shares_row("    Calls at   300 Baud :", &S::calls_300,
                     "         Normal Logoffs :", &S::logoff_normal),
          shares_row("    Calls at  1200 Baud :", &S::calls_1200,
                     "          Drop Carriers :", &S::logoff_carrier_drop),
          shares_row("    Calls at  2400 Baud :", &S::calls_2400,
                     "     Inactivity Logoffs :", &S::logoff_inactivity),
          shares_row("    Calls at  9600 Baud :", &S::calls_9600,
                     "    Exceed Time Logoffs :", &S::logoff_time_exceeded),
          shares_row("    Calls at 19200 Baud :", &S::calls_19200,
                     "             Forced Off :", &S::logoff_forced),
          shares_row("           Local Logins :", &S::local_logins,
                     "          Denied Access :", &S::denied_access),
          {{frame, kTwoColumnsClosed}},
      },
  }));
}

ScreenLayout general() {
  using S = StatsRecord;
  return screen_of(rows_of({
      header(),
      {
          titled(" General Statistics ",
                 "]═══════════════╤══════════════════════════════════════╗"),
          pair_row("          System Events :", &S::system_events,
                   "             BBS Errors :", &S::bbs_errors),
          pair_row("         Bulletins Read :", &S::bulletins_read,
                   "              Doors Run :", &S::doors_run),
          pair_row("             Tomcat Run :", &S::tomcat_runs,
                   "        Newsletter read :", &S::newsletters_read),
          pair_row("    Login verifications :", &S::login_verifications,
                   "              New Users :", &S::new_users),
          pair_row("     Conference changed :", &S::conference_changes,
                   "        Online Upgrades :", &S::online_upgrades),
          pair_row("            Sysop Paged :", &S::sysop_paged,
                   "      Comments to Sysop :", &S::comments_to_sysop),
          {{frame, kTwoColumnsClosed}},
          titled(" File Statistics ",
                 "]══════════════════╤══════════════════════════════════════╗"),
          pair_row("        Archives Viewed :", &S::archives_viewed,
                   " File Statistics Viewed :", &S::file_stats_viewed),
          {join({half("║", "    Ratio Warnings sent :", count(6, &S::ratio_warnings), {"       "}),
                 {frame, "│                                      ║"}})},
          pair_row("    Over Download Limit :", &S::over_download_limit,
                   "  CRC/VIRUS scan Failed :", &S::virus_scan_failures),
          pair_row("    Cancelled Downloads :", &S::downloads_cancelled,
                   "      Cancelled Uploads :", &S::uploads_cancelled),
          two_columns(half("║", "              Downloads :", total(Total::kDownloads), {"       "}),
                      half("│", "                Uploads :", total(Total::kUploads), {"       "})),
          {{frame, kTwoColumnsClosed}},
      },
  }));
}

// Half of a protocol row: a name, its count and the count's share of its total, which only
// the report shows.
std::vector<Element> transfer(const char* border, const char* indent, Element name, Element number,
                              Denominator denominator) {
  return {frame,
          border,
          label,
          indent,
          std::move(name),
          " :",
          value,
          std::move(number),
          " ",
          percent_of(denominator, kReportOnly),
          "  "};
}

ScreenLayout protocols() {
  using S = StatsRecord;
  return screen_of(rows_of({
      header(),
      {
          titled(kProtocolStatistics, "]══════════════╤══════════════════════════════════════╗"),
          {{frame, "║", label, "                         Downloads    ", frame, "│", label,
            "                         Uploads      ", frame, "║"}},
          // The page's line under the headings is the one that closes its table.
          {{frame,
            differs(
                "╠══════════════════════════════════════╪══════════════════════════════════════╣",
                kTwoColumnsJoined)}},
          {join({transfer("║", "        ", slot_name(), count(6, slot_downloads),
                          Denominator::kTotalDownloads),
                 transfer("│", "        ", slot_name(), count(6, slot_uploads),
                          Denominator::kTotalUploads),
                 {frame, "║"}}),
           Repeat::kEachSlot},
          // "Others Protocols" on the page's upload side: sysops know the page by it as it
          // stands.
          {join({transfer("║", "      ", right(17, kOtherProtocols), count(6, &S::other_downloads),
                          Denominator::kTotalDownloads),
                 transfer("│", "      ", right(17, kOtherProtocols, "Others Protocols"),
                          count(6, &S::other_uploads), Denominator::kTotalUploads),
                 {frame, "║"}}),
           Repeat::kOnce, ReportShows::kOtherTransfers},
          {{frame, kTwoColumnsJoined}},
      },
      footer(),
  }));
}

// The five speeds of a rate row, each the average without MNP (label colour) and with it
// (value colour): three narrow cells, then the two of 9600 and 19200 bps.
std::vector<Element> rate_cells() {
  return {
      frame, "│", label, " ", count(3, rate<0>), " ",  value, count(3, rate<5>), " ",
      frame, "│", label, " ", count(3, rate<1>), " ",  value, count(3, rate<6>), " ",
      frame, "│", label, " ", count(3, rate<2>), " ",  value, count(3, rate<7>), " ",
      frame, "│", label, " ", count(4, rate<3>), "  ", value, count(4, rate<8>), " ",
      frame, "│", label, " ", count(4, rate<4>), "  ", value, count(4, rate<9>), " ",
      frame, "║",
  };
}

ScreenLayout rates() {
  ScreenLayout s = screen_of(rows_of({
      {
          // No header box: the rates follow the protocols as a second page of them.
          titled_on_a_clear_screen(kProtocolStatistics,
                                   "]═════════════════════════════════════════════════════╗"),
          {{frame, "║", label,
            " Non MNP CPS rates                  Average CPS by Baud Rate                 ", frame,
            "║"}},
          {{frame, "║     ", value, "MNP CPS rates", label,
            "        300      1200      2400       9600       19200     ", frame, "║"}},
          {{frame,
            "╠═════════════════════╤═════════╤═════════╤═════════╤════════════╤════════════╣"}},
          {join({{frame, "║", label, "     ", slot_name(), " "}, rate_cells()}), Repeat::kEachSlot},
          // Downloads that matched no slot keep their rates in the column after the slots. The
          // name ends one column before the slots' names do.
          {join({{frame, "║", label, "   ", right(16, kOtherProtocols), "  "}, rate_cells()}),
           Repeat::kAfterSlots, ReportShows::kOtherDownloads},
          {{frame,
            "╠═════════════════════╧═════════╧═════════╧═════════╧════════════╧════════════╣"}},
      },
      footer(),
  }));
  // The next screen's @CLS@ follows on the same line.
  s.pause_ends_line = false;
  return s;
}

Row day_row(const char* day, Reach reach) {
  return {{frame, "║", label, day, value, count(8, reach), " ",
           percent_of(Denominator::kTotalCalls, kBoth), " ", frame, "│", Element(ElementKind::kBar),
           frame, "║"}};
}

ScreenLayout days() {
  return screen_of(rows_of({
      header(),
      {
          titled(" Days usage statistics ",
                 "]╤══════════════════════════════════════════════════╗"),
          {{frame, "║", label, "     Days    No Calls     ", frame,
            "│  Percentage calls                                ║"}},
          {{frame,
            "╠══════════════════════════╪══════════════════════════════════════════════════╣"}},
          day_row("    Monday :", weekday<0>),
          day_row("   Tuesday :", weekday<1>),
          day_row(" Wednesday :", weekday<2>),
          day_row("  Thursday :", weekday<3>),
          day_row("    Friday :", weekday<4>),
          day_row("  Saturday :", weekday<5>),
          day_row("    Sunday :", weekday<6>),
          {{frame, "║                          │", label, Element(ElementKind::kScale), frame,
            "║"}},
          {{frame,
            "╠══════════════════════════╧══════════════════════════════════════════════════╣"}},
      },
      footer(),
  }));
}

ScreenLayout hours() {
  ScreenLayout s = screen_of(rows_of({
      header(),
      {
          titled(" Percentage Time usage statistics ",
                 "]════════════════════════════════════════╗"),
          {{frame, "║", label, row_scale(), frame, Element(ElementKind::kCells), frame, "║"},
           Repeat::kHeights},
          {{frame, "║", label,
            "     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 ", frame,
            "║"}},
          {{frame,
            "╠═════════════════════════════════════════════════════════════════════════════╣"}},
      },
      footer(),
  }));
  // Each hour's six-cell field ends under the second digit of its hour on the axis; staggered
  // over the histogram's bottom three rows, neighbouring fields do not overlap.
  s.staggered = {.reach = hour,
                 .count = 24,
                 .first_column = 3,
                 .step = 3,
                 .first_row = 12,
                 .rows = 3,
                 .width = 6};
  return s;
}

// The rules by which each medium shows a configured name.

// The report passes a name whole; a NUL byte would end it early through "%s" and shift the
// rest of its line, and it shows as a blank on the caller's screen anyway.
std::string nul_as_blank(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

// A page cuts a name at its first NUL and to the width of its column, so that a long name
// cannot push the border off the 80-column screen and wrap the rows below it; the bell and
// the line end are the bytes the console acts on, so they show as "?".
std::string cut_to_column(std::string_view name, size_t width) {
  std::string out(name.substr(0, std::min(name.find('\0'), width)));
  for (char& c : out) {
    if (c == '\a' || c == '\n') c = '?';
  }
  return out;
}

// The values the graphs are scaled by, from the record as it stands when the screen is drawn.
struct Graphs {
  int32_t busiest_day;
  int32_t day_scale;
  int32_t hour_scale;
  int32_t level[24];
  explicit Graphs(const StatsRecord& s)
      : busiest_day(largest_count(s.calls_by_weekday, 7)),
        day_scale(percentage(busiest_day, s.total_calls)),
        hour_scale(percentage(largest_count(s.calls_by_hour, 24), s.total_calls)),
        level() {
    const int32_t busiest_hour = largest_count(s.calls_by_hour, 24);
    for (int h = 0; h < 24; ++h) level[h] = hour_level(s.calls_by_hour[h], busiest_hour);
  }
};

class RowDrawer {
 public:
  RowDrawer(Medium medium, const StatsRecord& stats, const ScreenFigures& figures,
            const Graphs& graphs, const std::string* colours, int row, std::vector<Field>* fields)
      : medium_(medium),
        stats_(stats),
        figures_(figures),
        graphs_(graphs),
        colours_(colours),
        row_(row),
        fields_(fields) {}

  std::string draw(const std::vector<Element>& elements, int index) {
    for (const Element& p : elements) element(p, index);
    return std::move(line_);
  }

 private:
  bool page() const { return medium_ == Medium::kPage; }

  // Cells on the screen: text advances the column by what it shows, a number by its width
  // (a wider number pushes the rest of its line, yet the fields after it keep their place).
  void show(const std::string& cp437, int nominal) {
    line_ += cp437;
    shown_ += static_cast<int>(cp437.size());
    column_ += nominal;
  }
  void show(const std::string& cp437) { show(cp437, static_cast<int>(cp437.size())); }

  int32_t percentage_of(Denominator d) const {
    switch (d) {
      case Denominator::kTotalDownloads:
        return percentage(last_count_, figures_.total_downloads);
      case Denominator::kTotalUploads:
        return percentage(last_count_, figures_.total_uploads);
      case Denominator::kTotalCalls:
        break;
    }
    return percentage(last_count_, stats_.total_calls);
  }

  std::string name(std::string_view configured, int width) const {
    return page() ? cut_to_column(configured, static_cast<size_t>(width))
                  : nul_as_blank(configured);
  }

  void element(const Element& p, int index) {
    if (page() && p.report_only) {
      show(std::string(static_cast<size_t>(p.width), ' '));
      return;
    }
    switch (p.kind) {
      case ElementKind::kColour:
        if (!page()) line_ += colours_[static_cast<int>(p.colour)];
        return;
      case ElementKind::kMacro:
        if (!page()) line_ += p.text;
        return;
      case ElementKind::kText: {
        const std::string& text = page() ? p.page_cp437 : p.report_cp437;
        show(p.width == 0 ? text : formatted("%*s", p.width, text.c_str()));
        return;
      }
      case ElementKind::kCount:
        count(p, index);
        return;
      case ElementKind::kTotal:
        total(p);
        return;
      case ElementKind::kPercentage:
        // What "%3d" shows of the 32-bit quotient: its low 16 bits.
        show(formatted("%3d%%", static_cast<int>(low16(percentage_of(p.denominator)))), p.width);
        return;
      case ElementKind::kSlotName:
        show(formatted("%*s", p.width, name(figures_.padded_names[index], p.width).c_str()),
             p.width);
        return;
      case ElementKind::kSystemName:
        show(formatted("%-*s", p.width, name(figures_.system_name, p.width).c_str()), p.width);
        return;
      case ElementKind::kCreated:
        created();
        return;
      case ElementKind::kBar:
        bar();
        return;
      case ElementKind::kCells:
        cells(index);
        return;
      case ElementKind::kScale:
        scale();
        return;
      case ElementKind::kRowScale:
        show(formatted(" %3d ", scale_label(graphs_.hour_scale, index)), p.width);
        return;
      case ElementKind::kPadTo:
        if (shown_ < p.width) show(std::string(static_cast<size_t>(p.width - shown_), ' '));
        return;
    }
  }

  // A number of the record: on a page also a field the editor corrects.
  void count(const Element& p, int index) {
    const int32_t counter = p.counter ? stats_.*p.counter : p.reach.read(stats_, index);
    if (page()) fields_->push_back({column_, row_, p.width, p.counter, p.reach, index});
    last_count_ = counter;
    show(formatted("%*ld", p.width, static_cast<long>(counter)), p.width);
  }

  void total(const Element& p) {
    const int32_t t =
        p.total == Total::kDownloads ? figures_.total_downloads : figures_.total_uploads;
    show(formatted("%*ld", p.width, static_cast<long>(t)), p.width);
  }

  void created() {
    const Timestamp& t = figures_.when;
    show(formatted("%02d/%02d/%04d at %02d:%02d", t.day, t.month, t.year, t.hour, t.minute));
  }

  // The day's bar after its count, as long as the count against the busiest day.
  void bar() {
    const int32_t length = bar_length(last_count_, graphs_.busiest_day);
    static const std::string full = to_cp437("█");
    std::string bar;
    for (int32_t i = 0; i < length; ++i) bar += full;
    bar.append(static_cast<size_t>(kBarField - length), ' ');
    show(bar);
  }

  // One row of the hours' histogram: a cell for each hour.
  void cells(int index) {
    std::string cells;
    for (int32_t level : graphs_.level) cells += histogram_cell_text(level, index);
    show(cells);
  }

  void scale() {
    std::string labels;
    for (int k = 1; k <= 10; ++k)
      append_formatted(&labels, "...%2d", scale_label(graphs_.day_scale, k));
    show(labels, kBarField);
  }

  Medium medium_;
  const StatsRecord& stats_;
  const ScreenFigures& figures_;
  const Graphs& graphs_;
  const std::string* colours_;  // the report's codes as they go into the file
  int row_;
  std::vector<Field>* fields_;
  std::string line_;
  int shown_ = 0;   // cells shown so far
  int column_ = 1;  // where the next element stands as the screen is laid out
  int32_t last_count_ = 0;
};

bool report_shows(const Row& row, const ScreenFigures& figures) {
  switch (row.report_shows) {
    case ReportShows::kOtherTransfers:
      return figures.other_transfers;
    case ReportShows::kOtherDownloads:
      return figures.other_downloads;
    case ReportShows::kAlways:
      break;
  }
  return true;
}

ScreenLayout describe(ScreenName name) {
  switch (name) {
    case ScreenName::kCallers:
      return callers();
    case ScreenName::kGeneral:
      return general();
    case ScreenName::kProtocols:
      return protocols();
    case ScreenName::kRates:
      return rates();
    case ScreenName::kDays:
      return days();
    case ScreenName::kHours:
      break;
  }
  return hours();
}

// Each name shown once: a screen left out or shown twice would go unnoticed until drawn.
constexpr bool each_once_in_order() {
  bool seen[std::size(kScreensInOrder)] = {};
  for (const ScreenName name : kScreensInOrder) {
    const auto k = static_cast<size_t>(name);
    if (k >= std::size(seen) || seen[k]) return false;
    seen[k] = true;
  }
  return true;
}
static_assert(each_once_in_order() && std::size(kScreensInOrder) == 6,
              "kScreensInOrder names each of the six screens once");

struct Described {
  ScreenName name;
  ScreenLayout layout;
};

// Every screen, described once, in the order they are shown.
const std::vector<Described>& described() {
  static const std::vector<Described> all = [] {
    std::vector<Described> screens;
    for (const ScreenName name : kScreensInOrder) {
      screens.push_back({name, describe(name)});
      for (Row& row : screens.back().layout.rows) {
        for (Element& p : row.elements) {
          p.report_cp437 = to_cp437(p.text);
          p.page_cp437 = p.page_text ? to_cp437(p.page_text) : p.report_cp437;
        }
      }
    }
    return screens;
  }();
  return all;
}

}  // namespace

const ScreenLayout& screen(ScreenName name) {
  const std::vector<Described>& all = described();
  const auto it = std::find_if(all.begin(), all.end(),
                               [name](const Described& each) { return each.name == name; });
  // Never past the end: every name stands in kScreensInOrder (asserted above).
  return it != all.end() ? it->layout : all.front().layout;
}

bool is_page_field_width(int width) {
  for (const Described& each : described()) {
    if (each.layout.staggered.count > 0 && each.layout.staggered.width == width) return true;
    for (const Row& row : each.layout.rows) {
      for (const Element& p : row.elements) {
        if (p.kind == ElementKind::kCount && p.width == width) return true;
      }
    }
  }
  return false;
}

int32_t& field_value(StatsRecord* stats, const Field& field) {
  return field.counter ? stats->*field.counter : field.reach.write(*stats, field.index);
}

DrawnScreen draw_screen(ScreenName name, Medium medium, const StatsRecord& stats,
                        const ScreenFigures& figures) {
  const ScreenLayout& s = screen(name);
  const Graphs graphs(stats);
  std::string colours[4];
  if (medium == Medium::kReport) {
    for (int c = 0; c < 4; ++c) colours[c] = nul_as_blank(figures.colours[c]);
  }
  DrawnScreen out;
  auto draw = [&](const Row& row, int index) {
    const int screen_row = static_cast<int>(out.lines.size()) + 1;
    out.lines.push_back(RowDrawer(medium, stats, figures, graphs, colours, screen_row, &out.fields)
                            .draw(row.elements, index));
  };
  const int slots = medium == Medium::kPage ? kProtocolSlots
                                            : std::clamp(figures.report_slots, 0, kProtocolSlots);
  for (const Row& row : s.rows) {
    if (medium == Medium::kReport && !report_shows(row, figures)) continue;
    switch (row.repeat) {
      case Repeat::kOnce:
        draw(row, 0);
        break;
      case Repeat::kEachSlot:
        for (int i = 0; i < slots; ++i) draw(row, i);
        break;
      case Repeat::kAfterSlots:
        draw(row, slots);
        break;
      case Repeat::kHeights:
        for (int r = 10; r >= 1; --r) draw(row, r);
        break;
    }
  }
  if (medium == Medium::kPage) {
    const StaggeredFields& f = s.staggered;
    for (int k = 0; k < f.count; ++k) {
      out.fields.push_back(
          {f.first_column + k * f.step, f.first_row + k % f.rows, f.width, nullptr, f.reach, k});
    }
  }
  return out;
}

}  // namespace vostrel
