#include "editor/pages.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "editor/field_editor.h"
#include "store/usage.h"
#include "store/wrap.h"

namespace vostrel {

namespace {

// One editable number: where it stands on the page and which counter it corrects.
struct Field {
  int column;
  int row;
  int width;
  int32_t* value;
};

// Each accepted value is stored before the next field is visited, so a field always starts
// from what the record holds at its turn.
void edit_fields(Console& console, const std::vector<Field>& fields) {
  for (const Field& f : fields) *f.value = edit_field(console, f.column, f.row, f.width, *f.value);
}

// The page formats hold box glyphs, so they are converted at run time and cannot be literals;
// every argument is a number or a "%s" text, never a format of its own.
template <class... Args>
std::string print(const std::string& format, Args... args) {
  const int needed = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), args...);
  out.resize(static_cast<size_t>(needed));
  return out;
}

long num(int32_t value) {
  return static_cast<long>(value);
}

// Names come from the configuration file. They are cut to the width of their column, so a
// long name cannot push the border off the 80-column screen and wrap the rows below it; the
// bell and the line end are the bytes the console acts on, so they show as "?".
std::string shown_name(const std::string& name, size_t width) {
  std::string out = name.substr(0, std::min(name.find('\0'), width));
  for (char& c : out) {
    if (c == '\a' || c == '\n') c = '?';
  }
  return out;
}

// Draws a page's lines from the top row down, so the n-th line stands in row n. Each line
// is placed at the start of its row rather than left to follow the previous line end: a number
// wider than its format pushes the rest of its line right, and a line that reaches the last
// column would otherwise wrap (on an 80-column screen) or run on into the next row's text (on a
// wider one). Past column 80 a line is cut, so the rows below, and the fields on them, stay in
// place.
class PageWriter {
 public:
  explicit PageWriter(Console& console) : console_(console) {}
  void line(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.size() > static_cast<size_t>(kScreenColumns)) {
      text.resize(static_cast<size_t>(kScreenColumns));
    }
    console_.move_cursor(1, row_);
    // A row that fills the screen's width moves the cursor on by itself.
    if (text.size() < static_cast<size_t>(kScreenColumns)) text += '\n';
    console_.write(text);
    ++row_;
  }

 private:
  Console& console_;
  int row_ = 1;
};

constexpr size_t kSystemNameWidth = 44;
constexpr size_t kProtocolNameWidth = 15;

// The line that closes a box; also the third line of the header box.
const std::string& box_bottom() {
  static const std::string line =
      to_cp437("╚═════════════════════════════════════════════════════════════════════════════╝\n");
  return line;
}

void draw_header(PageWriter& page, const EditorInputs& inputs) {
  static const std::string top =
      to_cp437("╔═[ Statistics for ]══════════════════════════════════════════════════════════╗\n");
  static const std::string middle = to_cp437("║ %-44s Created on %02d/%02d/%04d at %02d:%02d ║\n");
  const Timestamp& t = inputs.when;
  page.line(top);
  page.line(print(middle, shown_name(inputs.system_name, kSystemNameWidth).c_str(), t.day, t.month,
                  t.year, t.hour, t.minute));
  page.line(box_bottom());
}

void draw_footer(PageWriter& page) {
  static const std::string line = [] {
    std::string text = "║  Vostrel V1.01 for Wildcat V3.xx";
    // The credit begins in column 40 and the border closes the line in column 79.
    text = to_cp437(text);
    text.resize(39, ' ');
    text += "Cumulative figures of every run so far";
    text.resize(78, ' ');
    return text + to_cp437("║\n");
  }();
  page.line(line);
}

}  // namespace

void show_caller_page(Console& console, StatsRecord& stats, const EditorInputs& inputs) {
  static const std::string box_top =
      to_cp437("╔═[ Caller Statistics ]════════════════╤══════════════════════════════════════╗\n");
  static const std::string totals[2] = {
      to_cp437("║            Total Calls :%8ld     │        Total MNP Calls :%8ld     ║\n"),
      to_cp437("║      Total 8 bit Calls :%8ld     │       Total Ansi Calls :%8ld     ║\n"),
  };
  static const std::string divider =
      to_cp437("╠═[ Login Statistics ]═════════════════╪═[ Logoff Statistics ]════════════════╣\n");
  static const std::string counts[6] = {
      to_cp437("║    Calls at   300 Baud :%6ld       │"
               "         Normal Logoffs :%6ld       ║\n"),
      to_cp437("║    Calls at  1200 Baud :%6ld       │"
               "          Drop Carriers :%6ld       ║\n"),
      to_cp437("║    Calls at  2400 Baud :%6ld       │"
               "     Inactivity Logoffs :%6ld       ║\n"),
      to_cp437("║    Calls at  9600 Baud :%6ld       │"
               "    Exceed Time Logoffs :%6ld       ║\n"),
      to_cp437("║    Calls at 19200 Baud :%6ld       │"
               "             Forced Off :%6ld       ║\n"),
      to_cp437("║           Local Logins :%6ld       │"
               "          Denied Access :%6ld       ║\n"),
  };
  static const std::string bottom =
      to_cp437("╚══════════════════════════════════════╧══════════════════════════════════════╝\n");

  // Rows of the page, left number before right, as the sysop reads them.
  const std::vector<Field> fields = {
      {27, 5, 8, &stats.total_calls},   {66, 5, 8, &stats.calls_mnp},
      {27, 6, 8, &stats.calls_8bit},    {66, 6, 8, &stats.calls_ansi},
      {27, 8, 6, &stats.calls_300},     {66, 8, 6, &stats.logoff_normal},
      {27, 9, 6, &stats.calls_1200},    {66, 9, 6, &stats.logoff_carrier_drop},
      {27, 10, 6, &stats.calls_2400},   {66, 10, 6, &stats.logoff_inactivity},
      {27, 11, 6, &stats.calls_9600},   {66, 11, 6, &stats.logoff_time_exceeded},
      {27, 12, 6, &stats.calls_19200},  {66, 12, 6, &stats.logoff_forced},
      {27, 13, 6, &stats.local_logins}, {66, 13, 6, &stats.denied_access},
  };

  // The run has just cleared the screen for this first page.
  PageWriter page(console);
  draw_header(page, inputs);
  page.line(box_top);
  page.line(print(totals[0], num(stats.total_calls), num(stats.calls_mnp)));
  page.line(print(totals[1], num(stats.calls_8bit), num(stats.calls_ansi)));
  page.line(divider);
  for (int i = 0; i < 6; ++i) {
    // The count rows are the fields 5 to 16, two to a row.
    const Field& left = fields[4 + 2 * static_cast<size_t>(i)];
    const Field& right = fields[5 + 2 * static_cast<size_t>(i)];
    page.line(print(counts[i], num(*left.value), num(*right.value)));
  }
  page.line(bottom);
  edit_fields(console, fields);
}

void show_general_page(Console& console, StatsRecord& stats, const EditorInputs& inputs) {
  static const std::string general_top =
      to_cp437("╔═[ General Statistics ]═══════════════╤══════════════════════════════════════╗\n");
  static const std::string general[6] = {
      to_cp437("║          System Events :%6ld       │             BBS Errors :%6ld       ║\n"),
      to_cp437("║         Bulletins Read :%6ld       │              Doors Run :%6ld       ║\n"),
      to_cp437("║             Tomcat Run :%6ld       │        Newsletter read :%6ld       ║\n"),
      to_cp437("║    Login verifications :%6ld       │              New Users :%6ld       ║\n"),
      to_cp437("║     Conference changed :%6ld       │        Online Upgrades :%6ld       ║\n"),
      to_cp437("║            Sysop Paged :%6ld       │      Comments to Sysop :%6ld       ║\n"),
  };
  static const std::string closed =
      to_cp437("╚══════════════════════════════════════╧══════════════════════════════════════╝\n");
  static const std::string file_top =
      to_cp437("╔═[ File Statistics ]══════════════════╤══════════════════════════════════════╗\n");
  static const std::string archives =
      to_cp437("║        Archives Viewed :%6ld       │ File Statistics Viewed :%6ld       ║\n");
  static const std::string ratio =
      to_cp437("║    Ratio Warnings sent :%6ld       │                                      ║\n");
  static const std::string files[3] = {
      to_cp437("║    Over Download Limit :%6ld       │  CRC/VIRUS scan Failed :%6ld       ║\n"),
      to_cp437("║    Cancelled Downloads :%6ld       │      Cancelled Uploads :%6ld       ║\n"),
      to_cp437("║              Downloads :%6ld       │                Uploads :%6ld       ║\n"),
  };

  // The editor's totals take the ten slots and leave the Other counters out. They are
  // worked out once, here, and stay as drawn while the next page corrects the slots.
  int32_t total_downloads = 0;
  int32_t total_uploads = 0;
  for (int i = 0; i < kProtocolSlots; ++i) {
    total_downloads = wrap_add(total_downloads, stats.protocol_downloads[i]);
    total_uploads = wrap_add(total_uploads, stats.protocol_uploads[i]);
  }

  const std::vector<Field> fields = {
      {27, 5, 6, &stats.system_events},        {66, 5, 6, &stats.bbs_errors},
      {27, 6, 6, &stats.bulletins_read},       {66, 6, 6, &stats.doors_run},
      {27, 7, 6, &stats.tomcat_runs},          {66, 7, 6, &stats.newsletters_read},
      {27, 8, 6, &stats.login_verifications},  {66, 8, 6, &stats.new_users},
      {27, 9, 6, &stats.conference_changes},   {66, 9, 6, &stats.online_upgrades},
      {27, 10, 6, &stats.sysop_paged},         {66, 10, 6, &stats.comments_to_sysop},
      {27, 13, 6, &stats.archives_viewed},     {66, 13, 6, &stats.file_stats_viewed},
      {27, 14, 6, &stats.ratio_warnings},      {27, 15, 6, &stats.over_download_limit},
      {66, 15, 6, &stats.virus_scan_failures}, {27, 16, 6, &stats.downloads_cancelled},
      {66, 16, 6, &stats.uploads_cancelled},
  };

  console.clear_screen();
  PageWriter page(console);
  draw_header(page, inputs);
  page.line(general_top);
  for (int i = 0; i < 6; ++i) {
    const Field& left = fields[2 * static_cast<size_t>(i)];
    const Field& right = fields[2 * static_cast<size_t>(i) + 1];
    page.line(print(general[i], num(*left.value), num(*right.value)));
  }
  page.line(closed);
  page.line(file_top);
  page.line(print(archives, num(stats.archives_viewed), num(stats.file_stats_viewed)));
  page.line(print(ratio, num(stats.ratio_warnings)));
  page.line(print(files[0], num(stats.over_download_limit), num(stats.virus_scan_failures)));
  page.line(print(files[1], num(stats.downloads_cancelled), num(stats.uploads_cancelled)));
  page.line(print(files[2], num(total_downloads), num(total_uploads)));
  page.line(closed);
  edit_fields(console, fields);
}

void show_protocol_page(Console& console, StatsRecord& stats, const EditorInputs& inputs) {
  static const std::string box_top =
      to_cp437("╔═[ Protocol Statistics ]══════════════╤══════════════════════════════════════╗\n");
  static const std::string headings =
      to_cp437("║                         Downloads    │                         Uploads      ║\n");
  static const std::string divider =
      to_cp437("╠══════════════════════════════════════╧══════════════════════════════════════╣\n");
  static const std::string slot_row = to_cp437(
      "║        %15s :%6ld       │"
      "        %15s :%6ld       ║\n");
  static const std::string other_row = to_cp437(
      "║      %17s :%6ld       │"
      "      %17s :%6ld       ║\n");

  std::vector<Field> fields;
  for (int i = 0; i < kProtocolSlots; ++i) {
    fields.push_back({27, 7 + i, 6, &stats.protocol_downloads[i]});
    fields.push_back({66, 7 + i, 6, &stats.protocol_uploads[i]});
  }
  fields.push_back({27, 17, 6, &stats.other_downloads});
  fields.push_back({66, 17, 6, &stats.other_uploads});

  console.clear_screen();
  PageWriter page(console);
  draw_header(page, inputs);
  page.line(box_top);
  page.line(headings);
  page.line(divider);
  for (int i = 0; i < kProtocolSlots; ++i) {
    const std::string name = shown_name(inputs.padded_names[i], kProtocolNameWidth);
    page.line(print(slot_row, name.c_str(), num(stats.protocol_downloads[i]), name.c_str(),
                    num(stats.protocol_uploads[i])));
  }
  page.line(print(other_row, "Other Protocols", num(stats.other_downloads), "Others Protocols",
                  num(stats.other_uploads)));
  page.line(divider);
  draw_footer(page);
  page.line(box_bottom());
  edit_fields(console, fields);
}

void show_rate_page(Console& console, StatsRecord& stats, const EditorInputs& inputs) {
  static const std::string heading[4] = {
      to_cp437("╔═[ Protocol Statistics ]═════════════════════════════════════════════════════╗\n"),
      to_cp437("║ Non MNP CPS rates                  Average CPS by Baud Rate                 ║\n"),
      to_cp437("║     MNP CPS rates        300      1200      2400       9600       19200     ║\n"),
      to_cp437("╠═════════════════════╤═════════╤═════════╤═════════╤════════════╤════════════╣\n"),
  };
  static const std::string slot_name = to_cp437("║     %15s ");
  static const std::string other_name = to_cp437("║   %17s ");
  static const std::string slow_cell = to_cp437("│ %3ld %3ld ");
  static const std::string fast_cell = to_cp437("│ %4ld  %4ld ");
  static const std::string row_end = to_cp437("║\n");
  static const std::string divider =
      to_cp437("╠═════════════════════╧═════════╧═════════╧═════════╧════════════╧════════════╣\n");
  constexpr int kSpeeds = 5;
  constexpr int kMnp = 5;  // the MNP row of a speed follows its plain row by five
  // Screen columns of the plain and the MNP rate of each speed, and their widths.
  constexpr int kPlainColumn[kSpeeds] = {25, 35, 45, 55, 68};
  constexpr int kMnpColumn[kSpeeds] = {29, 39, 49, 61, 74};
  constexpr int kWidth[kSpeeds] = {3, 3, 3, 4, 4};
  constexpr int kOther = kRateColumns - 1;

  // Slots 0 to 9 in rows 5 to 14, then the Other column in row 15.
  std::vector<Field> fields;
  for (int c = 0; c < kRateColumns; ++c) {
    for (int s = 0; s < kSpeeds; ++s) {
      fields.push_back({kPlainColumn[s], 5 + c, kWidth[s], &stats.cps_average[s][c]});
      fields.push_back({kMnpColumn[s], 5 + c, kWidth[s], &stats.cps_average[s + kMnp][c]});
    }
  }

  console.clear_screen();
  PageWriter page(console);
  for (const std::string& line : heading) page.line(line);
  for (int c = 0; c < kRateColumns; ++c) {
    std::string line =
        c == kOther
            ? print(other_name, "Other Protocols ")
            : print(slot_name, shown_name(inputs.padded_names[c], kProtocolNameWidth).c_str());
    for (int s = 0; s < kSpeeds; ++s) {
      line += print(kWidth[s] == 3 ? slow_cell : fast_cell, num(stats.cps_average[s][c]),
                    num(stats.cps_average[s + kMnp][c]));
    }
    line += row_end;
    page.line(line);
  }
  page.line(divider);
  draw_footer(page);
  page.line(box_bottom());
  edit_fields(console, fields);
}

void show_days_page(Console& console, StatsRecord& stats, const EditorInputs& inputs) {
  static const std::string heading[3] = {
      to_cp437("╔═[ Days usage statistics ]╤══════════════════════════════════════════════════╗\n"),
      to_cp437("║     Days    No Calls     │  Percentage calls                                ║\n"),
      to_cp437("╠══════════════════════════╪══════════════════════════════════════════════════╣\n"),
  };
  static const std::string day_label[7] = {
      to_cp437("║    Monday :%8ld %3d%% │"), to_cp437("║   Tuesday :%8ld %3d%% │"),
      to_cp437("║ Wednesday :%8ld %3d%% │"), to_cp437("║  Thursday :%8ld %3d%% │"),
      to_cp437("║    Friday :%8ld %3d%% │"), to_cp437("║  Saturday :%8ld %3d%% │"),
      to_cp437("║    Sunday :%8ld %3d%% │"),
  };
  static const std::string block = to_cp437("█");
  static const std::string row_end = to_cp437("║\n");
  static const std::string scale_start = to_cp437("║                          │");
  static const std::string divider =
      to_cp437("╠══════════════════════════╧══════════════════════════════════════════════════╣\n");
  const int32_t* const days = stats.calls_by_weekday;
  const int32_t busiest = largest_count(days, 7);
  const int32_t scale = percentage(busiest, stats.total_calls);

  std::vector<Field> fields;
  fields.reserve(7);
  for (int d = 0; d < 7; ++d) fields.push_back({14, 7 + d, 8, &stats.calls_by_weekday[d]});

  console.clear_screen();
  PageWriter page(console);
  draw_header(page, inputs);
  for (const std::string& line : heading) page.line(line);
  for (int d = 0; d < 7; ++d) {
    std::string line = print(day_label[d], num(days[d]),
                             static_cast<int>(low16(percentage(days[d], stats.total_calls))));
    const int32_t bar = bar_length(days[d], busiest);
    for (int32_t i = 0; i < bar; ++i) line += block;
    line.append(static_cast<size_t>(kBarField - bar), ' ');
    line += row_end;
    page.line(line);
  }
  std::string scale_row = scale_start;
  for (int32_t k = 1; k <= 10; ++k) {
    scale_row += print(std::string("...%2d"), scale_label(scale, k));
  }
  scale_row += row_end;
  page.line(scale_row);
  page.line(divider);
  draw_footer(page);
  page.line(box_bottom());
  edit_fields(console, fields);
}

void show_hours_page(Console& console, StatsRecord& stats, const EditorInputs& inputs) {
  static const std::string box_top =
      to_cp437("╔═[ Percentage Time usage statistics ]════════════════════════════════════════╗\n");
  static const std::string row_start = to_cp437("║     ");
  static const std::string row_end = to_cp437("║\n");
  static const std::string axis =
      to_cp437("║     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 ║\n");
  static const std::string divider =
      to_cp437("╠═════════════════════════════════════════════════════════════════════════════╣\n");
  constexpr int kHours = 24;

  const int32_t* const hours = stats.calls_by_hour;
  const int32_t busiest = largest_count(hours, kHours);
  int32_t level[kHours];
  for (int h = 0; h < kHours; ++h) level[h] = hour_level(hours[h], busiest);

  // Staggered over three rows so that neighbouring six-cell fields do not overlap; each
  // ends under the second digit of its hour.
  std::vector<Field> fields;
  fields.reserve(kHours);
  for (int h = 0; h < kHours; ++h)
    fields.push_back({3 * h + 3, 12 + h % 3, 6, &stats.calls_by_hour[h]});

  console.clear_screen();
  PageWriter page(console);
  draw_header(page, inputs);
  page.line(box_top);
  for (int32_t r = 10; r >= 1; --r) {
    std::string line = row_start;
    for (int h = 0; h < kHours; ++h) line += histogram_cell_text(level[h], r);
    line += row_end;
    page.line(line);
  }
  page.line(axis);
  page.line(divider);
  draw_footer(page);
  page.line(box_bottom());
  edit_fields(console, fields);
}

void edit_all_pages(Console& console, StatsRecord& stats, const EditorInputs& inputs) {
  show_caller_page(console, stats, inputs);
  show_general_page(console, stats, inputs);
  show_protocol_page(console, stats, inputs);
  show_rate_page(console, stats, inputs);
  show_days_page(console, stats, inputs);
  show_hours_page(console, stats, inputs);
}

}  // namespace vostrel
