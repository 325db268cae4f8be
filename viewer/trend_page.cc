/*
 * Turns a Trend into one HTML page of charts, each followed by a table of its figures, coloured
 * from the board's ConfigRecord. For each chart the days become an Axis of columns, by day or
 * summed by month, and the bars, scale, labels and table are all drawn from that one Axis. Every
 * helper appends to the same string, so the order of the calls is the order of the document:
 * open_chart, the bars, close_chart, then the key and the table, and last the section's end tag.
 * The charts share one span of dates, which trend_page widens to take in the corrections.
 */
#include "viewer/trend_page.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "console/formatted.h"
#include "viewer/web_text.h"

namespace vostrel {
namespace {

// Counts months without a break at the turn of the year, so that subtraction gives a distance:
// 1994-12 is 1994 * 12 + 11 = 23939 and 1995-01 is 23940.
int64_t month_number(const CalendarDate& date) {
  return int64_t{date.year} * 12 + date.month - 1;
}

std::string day_text(const CalendarDate& date) {
  return formatted("%04d-%02d-%02d", date.year, date.month, date.day);
}

// The inverse of month_number: 23939 / 12 is 1994 and the remainder 11 is month 12, giving
// "1994-12".
std::string month_text(int64_t month) {
  return formatted("%04" PRId64 "-%02" PRId64, month / 12, month % 12 + 1);
}

// One place on a chart's axis that has runs: its index from the axis's start, the text of its
// day or month, and a figure for each series of the chart.
struct Column {
  int64_t slot = 0;
  std::string name;
  // In the order the chart's Figures function returns them; the index is also the number in the
  // bar's CSS class.
  std::vector<int64_t> values;
};

// The charts' columns: the days as the trend has them, or the months summed from them.
struct Axis {
  int64_t slots = 0;  // the places from the first to the last, gaps included
  int64_t first = 0;  // the day or month number of place 0
  // Tells slot_text whether first and the slots count months or days.
  bool months = false;
  // In ascending order of slot, as the trend's days are in date order; append_table finds the gaps
  // by that order.
  std::vector<Column> columns;
};

using Figures = std::vector<int64_t> (*)(const TrendDay&);

std::vector<int64_t> calls_of(const TrendDay& day) {
  return {day.calls};
}
std::vector<int64_t> transfers_of(const TrendDay& day) {
  return {day.downloads, day.uploads};
}
// Keeps the order of kTrendSpeedLabels, because append_shares looks up a speed's label by the
// position of its value.
std::vector<int64_t> speeds_of(const TrendDay& day) {
  return {day.calls_by_speed.begin(), day.calls_by_speed.end()};
}
std::vector<int64_t> new_users_of(const TrendDay& day) {
  return {day.new_users};
}

// first and last are day numbers (the trend's span, corrections included).
Axis day_axis(const Trend& trend, int64_t first, int64_t last, Figures figures) {
  Axis axis;
  axis.first = first;
  // Both ends count, so a single day gives 1 place, not 0, and slot_width has something to divide
  // by.
  axis.slots = last - first + 1;
  for (const TrendDay& day : trend.days)
    axis.columns.push_back({day_number(day.date) - first, day_text(day.date), figures(day)});
  return axis;
}

// Takes day numbers, as day_axis does, and turns them into months itself: a span from 1994-12-30
// to 1995-01-02 has two places.
Axis month_axis(const Trend& trend, int64_t first, int64_t last, Figures figures) {
  Axis axis;
  axis.months = true;
  axis.first = month_number(date_of(first));
  axis.slots = month_number(date_of(last)) - axis.first + 1;
  for (const TrendDay& day : trend.days) {
    const int64_t slot = month_number(day.date) - axis.first;
    const std::vector<int64_t> values = figures(day);
    // Only the last column is compared, which is enough because the days come in date order; a day
    // out of order would open a second column for its month.
    if (axis.columns.empty() || axis.columns.back().slot != slot) {
      axis.columns.push_back({slot, month_text(slot + axis.first), values});
      continue;
    }
    std::vector<int64_t>& sums = axis.columns.back().values;
    // Both vectors come from the same figures function, so they are equally long.
    for (size_t i = 0; i < sums.size(); ++i) sums[i] += values[i];
  }
  return axis;
}

std::string slot_text(const Axis& axis, int64_t slot) {
  return axis.months ? month_text(axis.first + slot) : day_text(date_of(axis.first + slot));
}

// The chart's drawing area in the SVG's own units; the page scales it to the window.
constexpr double kWidth = 800;
constexpr double kHeight = 250;
constexpr double kLeft = 72;
constexpr double kRight = 792;
// The space above holds the correction marks, which reach from 6 to 16.
constexpr double kTop = 22;
// The space below holds the axis labels, with their baseline at 242 of the 250 units.
constexpr double kBottom = 218;
// The least height of a bar, so that a place with runs but a figure of 0 can still be seen, unlike
// a gap.
constexpr double kHairline = 1;

// The top of a chart's scale: the smallest of 1, 2, 3, 4, 5, 6 and 8 times a power of ten
// that is at least the largest figure, so that the tallest bar fills most of the height.
int64_t scale_top(int64_t largest) {
  // A largest figure of 0 gives 1, so the bars never divide by zero; 47 gives 50, 650 gives 800
  // and 850 gives 1000. The limit on power keeps both step * power and the next power of ten
  // within int64_t.
  for (int64_t power = 1; power <= INT64_MAX / 10; power *= 10) {
    for (int64_t step : {1, 2, 3, 4, 5, 6, 8}) {
      if (step * power >= largest) return step * power;
    }
  }
  // Reached only by figures above 8 * 10^17, which serve as their own scale.
  return largest;
}

// The left edge of a place. Gaps take their room too: with 4 places each is 180 wide, and place 2
// starts at 72 + 360 = 432.
double slot_x(const Axis& axis, int64_t slot) {
  return kLeft + (kRight - kLeft) * static_cast<double>(slot) / static_cast<double>(axis.slots);
}

double slot_width(const Axis& axis) {
  return (kRight - kLeft) / static_cast<double>(axis.slots);
}

// The x and y are the upper left corner, as SVG's y grows downwards. A browser shows the title as
// the bar's tooltip. The tip is written as it stands, so it has to be valid HTML already; the
// callers build theirs from dates, numbers and fixed words.
void append_bar(std::string* out, double x, double y, double width, double height, int series,
                const std::string& tip) {
  append_formatted(out,
                   "<rect class=\"bar s%d\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
                   "height=\"%.2f\"><title>",
                   series, x, y, width, height);
  *out += tip + "</title></rect>";
}

void append_text_at(std::string* out, double x, double y, const char* anchor,
                    const std::string& text) {
  append_formatted(out, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"%s\">", x, y, anchor);
  *out += text + "</text>";
}

// The labels under the axis: every month when there are a year's at most, else the first and
// the last place.
void append_axis_labels(std::string* out, const Axis& axis) {
  const double y = kBottom + 24;
  // Twelve labels get 60 units each. A chart by days takes the other way however short it is.
  if (axis.months && axis.slots <= 12) {
    for (int64_t slot = 0; slot < axis.slots; ++slot)
      append_text_at(out, slot_x(axis, slot) + slot_width(axis) / 2, y, "middle",
                     slot_text(axis, slot));
    return;
  }
  // The first and the last place are the same here, so one label in the middle replaces two equal
  // ones. Only a day axis gets this far with one place.
  if (axis.slots == 1) {
    append_text_at(out, (kLeft + kRight) / 2, y, "middle", slot_text(axis, 0));
    return;
  }
  append_text_at(out, kLeft, y, "start", slot_text(axis, 0));
  append_text_at(out, kRight, y, "end", slot_text(axis, axis.slots - 1));
}

// The label ends 6 units left of the grid line, and its baseline is 6 below the line so that the
// digits stand about level with it.
void append_scale(std::string* out, double y, const std::string& label) {
  append_formatted(out, "<path class=\"grid\" d=\"M%.0f %.2fH%.0f\"/>", kLeft, y, kRight);
  append_text_at(out, kLeft - 6, y + 6, "end", label);
}

// Leaves the svg element open for the drawing; close_chart ends it. The label goes into a quoted
// attribute unchanged, so it must hold no double quote.
void open_svg(std::string* out, const std::string& label) {
  append_formatted(out, "<svg viewBox=\"0 0 %.0f %.0f\" role=\"img\" aria-label=\"", kWidth,
                   kHeight);
  *out += label + "\">";
}

// Begins with a space, to be joined straight onto a heading or a sentence.
std::string span_text(const Axis& axis) {
  if (axis.slots == 1) return " on " + slot_text(axis, 0);
  return " from " + slot_text(axis, 0) + " to " + slot_text(axis, axis.slots - 1);
}

std::string number(int64_t value) {
  return formatted("%" PRId64, value);
}

// One bar a place, from the line up; a figure of 0 is a hairline.
void append_bars(std::string* out, const Axis& axis, const char* what) {
  int64_t largest = 0;
  // Only the first series is read, so this is for axes whose figures function gives one value.
  for (const Column& column : axis.columns) largest = std::max(largest, column.values[0]);
  const int64_t top = scale_top(largest);
  append_scale(out, kTop, number(top));
  // An odd top has no whole half: 5 would need a line at 2.5, so it gets none, while 300 gets one
  // at 150.
  if (top % 2 == 0) append_scale(out, (kTop + kBottom) / 2, number(top / 2));
  const double width = slot_width(axis);
  for (const Column& column : axis.columns) {
    double height =
        (kBottom - kTop) * static_cast<double>(column.values[0]) / static_cast<double>(top);
    // This lifts small figures as well as 0: on a scale to 800 a figure of 2 would be 196 * 2 /
    // 800 = 0.49 high.
    if (height < kHairline) height = kHairline;
    // The bar fills the middle 80 percent of its place, which leaves a space between neighbours.
    append_bar(out, slot_x(axis, column.slot) + width * 0.1, kBottom - height, width * 0.8, height,
               0, column.name + ": " + number(column.values[0]) + " " + what);
  }
}

// Downloads up from the middle line, uploads down from it, on one scale.
void append_mirrored(std::string* out, const Axis& axis) {
  int64_t largest = 0;
  for (const Column& column : axis.columns)
    largest = std::max({largest, column.values[0], column.values[1]});
  const int64_t top = scale_top(largest);
  const double middle = (kTop + kBottom) / 2;
  append_scale(out, kTop, number(top));
  // The same top stands at both ends, since the scale counts outwards from the middle line.
  append_scale(out, kBottom, number(top));
  const double width = slot_width(axis);
  const char* const names[2] = {" downloads", " uploads"};
  for (const Column& column : axis.columns) {
    for (int series = 0; series < 2; ++series) {
      const int64_t value = column.values[static_cast<size_t>(series)];
      // A full bar is 98 units, half the drawing area. With 30 downloads and 60 uploads the top is
      // 60, so the bars are 49 up and 98 down.
      double height = (middle - kTop) * static_cast<double>(value) / static_cast<double>(top);
      if (height < kHairline) height = kHairline;
      // A rect grows downwards from its y, so downloads start their own height above the middle
      // and uploads start on it.
      append_bar(out, slot_x(axis, column.slot) + width * 0.1,
                 series == 0 ? middle - height : middle, width * 0.8, height, series,
                 column.name + ": " + number(value) + names[series]);
    }
  }
}

// Each month's calls as one full bar, cut into the shares of the speeds; a month whose runs
// counted no call is a hairline.
void append_shares(std::string* out, const Axis& axis) {
  append_scale(out, kTop, "100%");
  append_scale(out, (kTop + kBottom) / 2, "50%");
  const double width = slot_width(axis);
  for (const Column& column : axis.columns) {
    int64_t all = 0;
    for (int64_t value : column.values) all += value;
    const double x = slot_x(axis, column.slot) + width * 0.1;
    // Handled apart because the shares below divide by this sum.
    if (all == 0) {
      append_bar(out, x, kBottom - kHairline, width * 0.8, kHairline, 0,
                 column.name + ": no calls");
      continue;
    }
    // The pieces are stacked from the bottom, y being the upper edge of the last one drawn. Values
    // of 30 and 10 give heights of 147 and 49, so y goes from 218 to 71 and then to 22, which is
    // kTop.
    double y = kBottom;
    for (size_t series = 0; series < column.values.size(); ++series) {
      const int64_t value = column.values[series];
      // No hairline here: the pieces have to add up to the full height. A speed that is skipped
      // does not shift the colours, as series is still the position in values.
      if (value == 0) continue;
      const double height =
          (kBottom - kTop) * static_cast<double>(value) / static_cast<double>(all);
      y -= height;
      append_bar(out, x, y, width * 0.8, height, static_cast<int>(series),
                 column.name + ": " + number(value) + " of " + number(all) + " calls at " +
                     kTrendSpeedLabels[series]);
    }
  }
}

// A mark above the calls chart for each correction, on its day.
void append_marks(std::string* out, const Axis& axis, const Trend& trend) {
  for (const TrendCorrection& correction : trend.corrections) {
    // Needs a day axis, as first is taken for a day number. The mark falls inside the chart
    // because trend_page widens the span to the corrections' dates.
    const double x = slot_x(axis, day_number(correction.date) - axis.first) + slot_width(axis) / 2;
    // A triangle pointing down, its tip at 16 and its flat side at 6, clear of the bars, which
    // start at 22 or below.
    append_formatted(out, "<path class=\"mark\" d=\"M%.2f 16l-5 -10h10z\"><title>", x);
    *out += day_text(correction.date) + ": a correction of " +
            formatted("%+" PRId64, correction.calls) + " calls</title></path>";
  }
}

// The table under a chart: a row for each place with runs, and one for each gap, in order.
// More than a month of rows sit in a <details> that a reader opens; a table wider than a phone
// scrolls sideways on its own, the page does not.
void append_table(std::string* out, const Axis& axis, const std::string& caption,
                  const std::vector<std::string>& headings, bool total) {
  // Counts the places with runs; the rows for gaps are not in it.
  const size_t rows = axis.columns.size();
  const bool folded = rows > 31;
  if (folded)
    *out += "<details><summary>The figures, " + number(static_cast<int64_t>(rows)) +
            (axis.months ? " months" : " days") + "</summary>";
  *out += "<div class=\"figures\"><table><caption>" + caption + "</caption><thead><tr>";
  for (const std::string& heading : headings) *out += "<th scope=\"col\">" + heading + "</th>";
  *out += "</tr></thead><tbody>";
  // The first heading stands over the dates, so a gap's cell spans all the others, the total's
  // included. The headings must therefore be one more than the values, and two more with a total.
  const size_t columns = headings.size() - 1;
  // The first place not yet written.
  int64_t next = 0;
  for (const Column& column : axis.columns) {
    // With next at 3 and a column at 6 the row reads from place 3 to place 5; with a column at 4
    // it names place 3 alone.
    if (column.slot > next) {
      std::string gap = slot_text(axis, next);
      if (column.slot - 1 > next) gap += " to " + slot_text(axis, column.slot - 1);
      *out += "<tr><th scope=\"row\">" + gap + "</th><td colspan=\"" +
              number(static_cast<int64_t>(columns)) + "\">no run</td></tr>";
    }
    next = column.slot + 1;
    *out += "<tr><th scope=\"row\">" + column.name + "</th>";
    int64_t all = 0;
    for (int64_t value : column.values) {
      *out += "<td>" + number(value) + "</td>";
      all += value;
    }
    if (total) *out += "<td>" + number(all) + "</td>";
    *out += "</tr>";
  }
  *out += "</tbody></table></div>";
  if (folded) *out += "</details>";
}

// The colour of each series: the board's frames and graphs, numbers, titles and labels, then
// the bright colours, leaving out the background and any colour taken already.
std::vector<int> series_colours(const ConfigRecord& config) {
  std::vector<int> candidates = {config.colours[1], config.colours[4], config.colours[2],
                                 config.colours[3]};
  // All sixteen colours are listed, so even without the background there are enough for the six
  // series.
  for (int c : {15, 14, 13, 12, 11, 10, 9, 7, 6, 5, 4, 3, 2, 1, 8, 0}) candidates.push_back(c);
  std::vector<int> colours;
  for (int c : candidates) {
    // A number outside 0 to 15 is passed over here, whereas palette would show it as colour 7.
    if (c < 0 || c > 15 || c == config.colours[0]) continue;
    if (std::find(colours.begin(), colours.end(), c) != colours.end()) continue;
    colours.push_back(c);
    if (colours.size() == kTrendSpeedLabels.size()) break;
  }
  return colours;
}

// Colours outside the table's sixteen entries become 7, so a configured number cannot index past
// its end.
const char* palette(int colour) {
  return kWebPalette[colour >= 0 && colour < 16 ? colour : 7];
}

std::string style(const ConfigRecord& config) {
  const char* background = palette(config.colours[0]);
  const char* frame = palette(config.colours[1]);
  const char* title = palette(config.colours[2]);
  const char* label = palette(config.colours[3]);
  const char* value = palette(config.colours[4]);
  // This is a format string: a percent sign meant for the CSS is doubled, and the arguments follow
  // the order of the %s in the rules, so a new one needs its colour at the same position.
  std::string css = formatted(
      "html{background:%s;color:%s}"
      "body{margin:1em auto;padding:0 1em;max-width:60rem;font-family:\"DejaVu Sans\","
      "sans-serif;line-height:1.4}"
      "h1,h2,caption,thead th,summary{color:%s}h1{font-size:1.5rem}h2{font-size:1.2rem}"
      "a{color:%s}"
      "svg{display:block;width:100%%;height:auto}"
      "svg text{fill:%s;font-size:18px}"
      ".axis{stroke:%s;stroke-width:1.5;fill:none}"
      ".grid{stroke:%s;stroke-width:.5;stroke-dasharray:4 4;fill:none}"
      ".mark{fill:%s}"
      "table{border-collapse:collapse;margin:.5em 0 1em;font-size:min(1rem,3.2vw)}"
      "caption{text-align:left}.figures{overflow-x:auto}"
      "th,td{padding:.1em .3em;text-align:right;font-weight:normal}td{color:%s}"
      "tbody th{text-align:left}",
      background, label, title, title, label, frame, label, value, value);
  const std::vector<int> colours = series_colours(config);
  // One number ties a bar's fill (s) to the text colour of its square in the key (c). Charts of a
  // single series use s0.
  for (size_t i = 0; i < colours.size(); ++i)
    append_formatted(&css, ".s%zu{fill:%s}.c%zu{color:%s}", i, palette(colours[i]), i,
                     palette(colours[i]));
  return css;
}

// The key of a chart of several series: a square of each series' colour and its name.
void append_key(std::string* out, const std::vector<std::string>& names) {
  *out += "<p>";
  // The names must be in the order of the series, as the position alone picks the colour. They are
  // written unchanged, so they must be valid HTML.
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) *out += " ";
    append_formatted(out, "<span class=\"c%zu\" aria-hidden=\"true\">\u25a0</span> ", i);
    *out += names[i];
  }
  *out += "</p>\n";
}

// Opens the section and the svg. close_chart ends only the svg; the section stays open for the key
// and the table, and trend_page closes it.
void open_chart(std::string* out, const char* id, const char* heading, const Axis& axis) {
  append_formatted(out, "<section aria-labelledby=\"%s\"><h2 id=\"%s\">%s</h2>\n", id, id, heading);
  open_svg(out, std::string(heading) + span_text(axis) + "; the figures are in the table below");
}

// Called after the bars because SVG paints in document order: the axis line then lies over their
// feet.
void close_chart(std::string* out, const Axis& axis) {
  append_formatted(out, "<path class=\"axis\" d=\"M%.0f %.0fV%.0fH%.0f\"/>", kLeft, kTop - 6,
                   kBottom, kRight);
  append_axis_labels(out, axis);
  *out += "</svg>\n";
}

}  // namespace

std::string trend_page(const Trend& trend, const ConfigRecord& config) {
  return trend_page(trend, config, {});
}

std::string trend_page(const Trend& trend, const ConfigRecord& config,
                       std::string_view report_link) {
  std::string name = config.system_name;
  // When the name is all blanks the search gives npos, and npos + 1 is 0, so the whole name is
  // erased and the headings without a board name are used.
  name.erase(name.find_last_not_of(' ') + 1);
  // Converted for HTML once, then used in both the title and the heading.
  std::string board;
  append_html_text(&board, name);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += board.empty() ? "Statistics over time" : "Statistics over time for " + board;
  page += "</title>\n<style>" + style(config) + "</style>\n</head>\n<body>\n<header>\n<h1>";
  page += board.empty() ? "Statistics over time" : board + ": statistics over time";
  page += "</h1>\n";
  if (!report_link.empty()) {
    page += "<nav><a href=\"";
    append_href(&page, report_link);
    page += "\">" + std::string(kReportLinkText) + "</a></nav>\n";
  }
  // Comes before the test for an empty trend, so that a page without any days still tells of the
  // directories left out.
  if (trend.runs_left_out > 0) {
    page += "<p>" + number(trend.runs_left_out) +
            (trend.runs_left_out == 1 ? " run directory of the archive is"
                                      : " run directories of the archive are") +
            " left out: the run that made this page named them.</p>\n";
  }
  // front() and back() below need at least one day. This way out closes the header and the body
  // itself, and shows no corrections.
  if (trend.days.empty()) {
    page +=
        "<p>There is no run in the archive yet: the figures begin with the first night of "
        "vostrel --archive.</p>\n</header>\n</body>\n</html>\n";
    return page;
  }
  // The days are in date order, so the two ends give the span.
  int64_t first = day_number(trend.days.front().date);
  int64_t last = day_number(trend.days.back().date);
  // A correction may lie outside the days that have runs; without this its mark would be drawn off
  // the chart.
  for (const TrendCorrection& correction : trend.corrections) {
    first = std::min(first, day_number(correction.date));
    last = std::max(last, day_number(correction.date));
  }
  int64_t calls = 0;
  for (const TrendDay& day : trend.days) calls += day.calls;
  // Built ahead of its chart because the opening sentence takes its span from it.
  const Axis calls_axis = day_axis(trend, first, last, calls_of);
  page += "<p>" + number(calls) + " calls on " + number(static_cast<int64_t>(trend.days.size())) +
          (trend.days.size() == 1 ? " day with runs" : " days with runs") + span_text(calls_axis) +
          ".</p>\n</header>\n<main>\n";

  open_chart(&page, "calls", "Calls per day", calls_axis);
  append_bars(&page, calls_axis, "calls");
  append_marks(&page, calls_axis, trend);
  close_chart(&page, calls_axis);
  // Explains the triangles only when append_marks has drawn some.
  if (!trend.corrections.empty())
    page += "<p>\u25bc marks a correction: a change of the history that no run made.</p>\n";
  append_table(&page, calls_axis, "Calls per day", {"Day", "Calls"}, false);
  page += "</section>\n";

  // The same first and last as for the calls, so a day stands at the same x in both charts.
  const Axis transfers = day_axis(trend, first, last, transfers_of);
  open_chart(&page, "transfers", "Downloads and uploads per day", transfers);
  append_mirrored(&page, transfers);
  close_chart(&page, transfers);
  append_key(&page, {"downloads, above the middle line", "uploads, below it"});
  append_table(&page, transfers, "Downloads and uploads per day", {"Day", "Downloads", "Uploads"},
               false);
  page += "</section>\n";

  const Axis speeds = month_axis(trend, first, last, speeds_of);
  open_chart(&page, "speeds", "Connect speeds per month", speeds);
  append_shares(&page, speeds);
  close_chart(&page, speeds);
  std::vector<std::string> speed_names(kTrendSpeedLabels.begin(), kTrendSpeedLabels.end());
  // Has to come before the headings are added to the names: with "Month" in front each name would
  // get its neighbour's colour.
  append_key(&page, speed_names);
  speed_names.insert(speed_names.begin(), "Month");
  // The heading of the sum that append_table adds when total is true, as it is for this table
  // alone.
  speed_names.emplace_back("All");
  append_table(&page, speeds, "Calls per month by connect speed", speed_names, true);
  page += "</section>\n";

  const Axis new_users = month_axis(trend, first, last, new_users_of);
  open_chart(&page, "new-users", "New users per month", new_users);
  // Needs an axis of one series, which new_users_of gives.
  append_bars(&page, new_users, "new users");
  close_chart(&page, new_users);
  append_table(&page, new_users, "New users per month", {"Month", "New users"}, false);
  page += "</section>\n";

  if (!trend.corrections.empty()) {
    page +=
        "<section aria-labelledby=\"corrections\"><h2 id=\"corrections\">Corrections</h2>\n"
        "<p>Changes of the history between two runs that no run made (an edit, an import), "
        "on the day of the run they came before; they are in no day's figures.</p>\n<ul>\n";
    for (const TrendCorrection& correction : trend.corrections) {
      page += "<li>" + day_text(correction.date) + ", before the run ";
      // The name of a directory can hold characters that mean something in HTML, so it is
      // converted, unlike the dates and numbers around it.
      append_html_text(&page, correction.before_run);
      page += ": " + formatted("%+" PRId64, correction.calls) + " calls</li>\n";
    }
    page += "</ul>\n</section>\n";
  }
  page += "</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace vostrel
