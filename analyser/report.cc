#include "analyser/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/cp437.h"
#include "store/atomic_file.h"
#include "store/usage.h"
#include "store/wrap.h"

namespace vostrel {

namespace {

// A format as the file needs it: code page 437 bytes, and each line end the CR LF of a DOS
// text file. Only the formats' own newlines become CR LF, never bytes of a configured name.
std::string dos_format(std::string_view utf8) {
  std::string cp437 = to_cp437(utf8);
  std::string out;
  out.reserve(cp437.size() + 8);
  for (char c : cp437) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// snprintf straight onto the end of out, sized by its own result, so that no configured
// value of any length is cut.
// A printf wrapper: the format attribute lets the compiler check every call against its
// format, which a parameter pack would not.
// NOLINTNEXTLINE(cert-dcl50-cpp)
[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= 0) {
    const size_t len = static_cast<size_t>(n);
    if (len < sizeof small) {
      out.append(small, len);
    } else {
      const size_t old = out.size();
      out.resize(old + len + 1);
      std::vsnprintf(out.data() + old, len + 1, format, again);
      out.resize(old + len);
    }
  }
  va_end(again);
  va_end(args);
}

// A configured name as it goes through "%s": a NUL byte would end it early and shift the
// rest of its line, and it shows as a blank on the caller's screen anyway.
std::string shown(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

struct Colours {
  std::string frame, title, label, value;
  explicit Colours(const ConfigRecord& c)
      : frame(shown(c.frame_colour)),
        title(shown(c.title_colour)),
        label(shown(c.label_colour)),
        value(shown(c.value_colour)) {}
};

// What "%3d" shows for a percentage: the low 16 bits of the 32-bit quotient.
int shown_percentage(int32_t count, int32_t denominator) {
  return low16(percentage(count, denominator));
}

long as_long(int32_t v) {
  return static_cast<long>(v);
}

// Slots 0 to last_protocol, whatever the configuration held.
int configured_slots(const ConfigRecord& config) {
  if (config.last_protocol < -1) return 0;
  if (config.last_protocol >= kProtocolSlots) return kProtocolSlots;
  return config.last_protocol + 1;
}

constexpr const char* kPause = "@PAUSE@";

void pause(std::string& out) {
  static const std::string line = dos_format("@PAUSE@\n");
  out += line;
}

void header_box(std::string& out, const Colours& c, const std::string& name,
                const Timestamp& when) {
  static const std::string h1 = dos_format(
      "@CLS@%s╔═[%s Statistics for "
      "%s]══════════════════════════════════════════════════════════╗\n");
  static const std::string h2 =
      dos_format("%s║%s %-44s Created on %02d/%02d/%04d at %02d:%02d %s║\n");
  static const std::string h3 = dos_format(
      "%s╚═════════════════════════════════════════════════════════════════════════════╝\n");
  const TimeOfDay t = current_time(when);
  const Date d = current_date(when);
  appendf(out, h1.c_str(), c.frame.c_str(), c.title.c_str(), c.frame.c_str());
  appendf(out, h2.c_str(), c.frame.c_str(), c.label.c_str(), name.c_str(), d.day, d.month, d.year,
          t.hour, t.minute, c.frame.c_str());
  appendf(out, h3.c_str(), c.frame.c_str());
}

void box_bottom(std::string& out, const Colours& c) {
  static const std::string line = dos_format(
      "%s╚═════════════════════════════════════════════════════════════════════════════╝\n");
  appendf(out, line.c_str(), c.frame.c_str());
}

// Columns 1 to 33 the program, 34 to 39 blank, the credit from column 40, "║" in column 79.
void footer_line(std::string& out, const Colours& c) {
  static const std::string line = dos_format(
      "%s║  Vostrel V1.2 for Wildcat V3.xx      "
      "Cumulative figures of every run so far ║\n");
  appendf(out, line.c_str(), c.frame.c_str());
}

void close_row(std::string& out, const Colours& c) {
  static const std::string line = dos_format("%s║\n");
  appendf(out, line.c_str(), c.frame.c_str());
}

// One half of a two-column row with a count and its percentage.
void counted_piece(std::string& out, const std::string& format, const Colours& c, int32_t count,
                   int32_t denominator) {
  appendf(out, format.c_str(), c.frame.c_str(), c.label.c_str(), c.value.c_str(), as_long(count),
          shown_percentage(count, denominator));
}

// A two-column row of two counts without percentages.
void pair_row(std::string& out, const std::string& format, const Colours& c, int32_t left,
              int32_t right) {
  appendf(out, format.c_str(), c.frame.c_str(), c.label.c_str(), c.value.c_str(), as_long(left),
          c.frame.c_str(), c.label.c_str(), c.value.c_str(), as_long(right), c.frame.c_str());
}

void box_line(std::string& out, const Colours& c, const std::string& format) {
  appendf(out, format.c_str(), c.frame.c_str());
}

void titled_line(std::string& out, const Colours& c, const std::string& format) {
  appendf(out, format.c_str(), c.frame.c_str(), c.title.c_str(), c.frame.c_str());
}

void callers_screen(std::string& out, const Analysis& a, const Colours& c, const std::string& name,
                    const Timestamp& when) {
  static const std::string caller_title = dos_format(
      "%s╔═[%s Caller Statistics %s]════════════════╤══════════════════════════════════════╗\n");
  static const std::string total_row = dos_format(
      "%s║%s            Total Calls :%s%8ld     %s│%s        Total MNP Calls :%s%8ld     %s║\n");
  static const std::string bits_row = dos_format(
      "%s║%s      Total 8 bit Calls :%s%8ld     %s│%s       Total Ansi Calls :%s%8ld     %s║\n");
  static const std::string login_title = dos_format(
      "%s╠═[%s Login Statistics %s]═════════════════╪═[%s Logoff Statistics "
      "%s]════════════════╣\n");
  struct Row {
    std::string left;
    int32_t StatsRecord::*left_count;
    std::string right;
    int32_t StatsRecord::*right_count;
  };
  static const Row rows[] = {
      {dos_format("%s║%s    Calls at   300 Baud :%s%6ld %3d%%  "), &StatsRecord::calls_300,
       dos_format("%s│%s         Normal Logoffs :%s%6ld %3d%%  "), &StatsRecord::logoff_normal},
      {dos_format("%s║%s    Calls at  1200 Baud :%s%6ld %3d%%  "), &StatsRecord::calls_1200,
       dos_format("%s│%s          Drop Carriers :%s%6ld %3d%%  "),
       &StatsRecord::logoff_carrier_drop},
      {dos_format("%s║%s    Calls at  2400 Baud :%s%6ld %3d%%  "), &StatsRecord::calls_2400,
       dos_format("%s│%s     Inactivity Logoffs :%s%6ld %3d%%  "), &StatsRecord::logoff_inactivity},
      {dos_format("%s║%s    Calls at  9600 Baud :%s%6ld %3d%%  "), &StatsRecord::calls_9600,
       dos_format("%s│%s    Exceed Time Logoffs :%s%6ld %3d%%  "),
       &StatsRecord::logoff_time_exceeded},
      {dos_format("%s║%s    Calls at 19200 Baud :%s%6ld %3d%%  "), &StatsRecord::calls_19200,
       dos_format("%s│%s             Forced Off :%s%6ld %3d%%  "), &StatsRecord::logoff_forced},
      {dos_format("%s║%s           Local Logins :%s%6ld %3d%%  "), &StatsRecord::local_logins,
       dos_format("%s│%s          Denied Access :%s%6ld %3d%%  "), &StatsRecord::denied_access},
  };
  const StatsRecord& s = a.stats;

  header_box(out, c, name, when);
  titled_line(out, c, caller_title);
  pair_row(out, total_row, c, s.total_calls, s.calls_mnp);
  pair_row(out, bits_row, c, s.calls_8bit, s.calls_ansi);
  appendf(out, login_title.c_str(), c.frame.c_str(), c.title.c_str(), c.frame.c_str(),
          c.title.c_str(), c.frame.c_str());
  for (const Row& row : rows) {
    counted_piece(out, row.left, c, s.*row.left_count, s.total_calls);
    counted_piece(out, row.right, c, s.*row.right_count, s.total_calls);
    close_row(out, c);
  }
  static const std::string bottom = dos_format(
      "%s╚══════════════════════════════════════╧══════════════════════════════════════╝\n");
  box_line(out, c, bottom);
  pause(out);
}

void general_screen(std::string& out, const Analysis& a, const Colours& c, const std::string& name,
                    const Timestamp& when) {
  static const std::string general_title = dos_format(
      "%s╔═[%s General Statistics %s]═══════════════╤══════════════════════════════════════╗\n");
  static const std::string file_title = dos_format(
      "%s╔═[%s File Statistics %s]══════════════════╤══════════════════════════════════════╗\n");
  struct Row {
    std::string format;
    int32_t StatsRecord::*left;
    int32_t StatsRecord::*right;
  };
  static const Row general[] = {
      {dos_format("%s║%s          System Events :%s%6ld       %s│%s             BBS Errors "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::system_events, &StatsRecord::bbs_errors},
      {dos_format("%s║%s         Bulletins Read :%s%6ld       %s│%s              Doors Run "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::bulletins_read, &StatsRecord::doors_run},
      {dos_format("%s║%s             Tomcat Run :%s%6ld       %s│%s        Newsletter read "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::tomcat_runs, &StatsRecord::newsletters_read},
      {dos_format("%s║%s    Login verifications :%s%6ld       %s│%s              New Users "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::login_verifications, &StatsRecord::new_users},
      {dos_format("%s║%s     Conference changed :%s%6ld       %s│%s        Online Upgrades "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::conference_changes, &StatsRecord::online_upgrades},
      {dos_format("%s║%s            Sysop Paged :%s%6ld       %s│%s      Comments to Sysop "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::sysop_paged, &StatsRecord::comments_to_sysop},
  };
  static const std::string archives_row = dos_format(
      "%s║%s        Archives Viewed :%s%6ld       %s│%s File Statistics Viewed "
      ":%s%6ld       %s║\n");
  static const std::string ratio_row = dos_format(
      "%s║%s    Ratio Warnings sent :%s%6ld       %s│                                      ║\n");
  static const Row files[] = {
      {dos_format("%s║%s    Over Download Limit :%s%6ld       %s│%s  CRC/VIRUS scan Failed "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::over_download_limit, &StatsRecord::virus_scan_failures},
      {dos_format("%s║%s    Cancelled Downloads :%s%6ld       %s│%s      Cancelled Uploads "
                  ":%s%6ld       %s║\n"),
       &StatsRecord::downloads_cancelled, &StatsRecord::uploads_cancelled},
  };
  static const std::string totals_row = dos_format(
      "%s║%s              Downloads :%s%6ld       %s│%s                Uploads "
      ":%s%6ld       %s║\n");
  static const std::string bottom = dos_format(
      "%s╚══════════════════════════════════════╧══════════════════════════════════════╝\n");
  const StatsRecord& s = a.stats;

  header_box(out, c, name, when);
  titled_line(out, c, general_title);
  for (const Row& row : general) pair_row(out, row.format, c, s.*row.left, s.*row.right);
  box_line(out, c, bottom);
  titled_line(out, c, file_title);
  pair_row(out, archives_row, c, s.archives_viewed, s.file_stats_viewed);
  appendf(out, ratio_row.c_str(), c.frame.c_str(), c.label.c_str(), c.value.c_str(),
          as_long(s.ratio_warnings), c.frame.c_str());
  for (const Row& row : files) pair_row(out, row.format, c, s.*row.left, s.*row.right);
  pair_row(out, totals_row, c, a.total_downloads, a.total_uploads);
  box_line(out, c, bottom);
  pause(out);
}

void protocols_screen(std::string& out, const Analysis& a, const Colours& c,
                      const std::string& name, const Timestamp& when) {
  static const std::string title = dos_format(
      "%s╔═[%s Protocol Statistics %s]══════════════╤══════════════════════════════════════╗\n");
  static const std::string headings = dos_format(
      "%s║%s                         Downloads    %s│%s                         Uploads      "
      "%s║\n");
  static const std::string slot_left = dos_format("%s║%s        %15s :%s%6ld %3d%%  ");
  static const std::string slot_right = dos_format("%s│%s        %15s :%s%6ld %3d%%  ");
  static const std::string other_left = dos_format("%s║%s      %17s :%s%6ld %3d%%  ");
  static const std::string other_right = dos_format("%s│%s      %17s :%s%6ld %3d%%  ");
  const StatsRecord& s = a.stats;

  auto piece = [&](const std::string& format, const std::string& label, int32_t count,
                   int32_t total) {
    appendf(out, format.c_str(), c.frame.c_str(), c.label.c_str(), label.c_str(), c.value.c_str(),
            as_long(count), shown_percentage(count, total));
  };

  header_box(out, c, name, when);
  titled_line(out, c, title);
  appendf(out, headings.c_str(), c.frame.c_str(), c.label.c_str(), c.frame.c_str(), c.label.c_str(),
          c.frame.c_str());
  static const std::string divider_top = dos_format(
      "%s╠══════════════════════════════════════╪══════════════════════════════════════╣\n");
  box_line(out, c, divider_top);
  const int slots = configured_slots(a.config);
  for (int i = 0; i < slots; ++i) {
    const std::string protocol = shown(a.config.protocols[i].padded_name);
    piece(slot_left, protocol, s.protocol_downloads[i], a.total_downloads);
    piece(slot_right, protocol, s.protocol_uploads[i], a.total_uploads);
    close_row(out, c);
  }
  if (s.other_uploads != 0 || s.other_downloads != 0) {
    const std::string other = "Other Protocols";
    piece(other_left, other, s.other_downloads, a.total_downloads);
    piece(other_right, other, s.other_uploads, a.total_uploads);
    close_row(out, c);
  }
  static const std::string divider_bottom = dos_format(
      "%s╠══════════════════════════════════════╧══════════════════════════════════════╣\n");
  box_line(out, c, divider_bottom);
  footer_line(out, c);
  box_bottom(out, c);
  pause(out);
}

// The five speed cells of one rate row: non-MNP average, then the MNP one of the same speed.
void rate_cells(std::string& out, const StatsRecord& s, const Colours& c, int column) {
  static const std::string narrow = dos_format("%s│%s %3ld %s%3ld ");
  static const std::string wide = dos_format("%s│%s %4ld  %s%4ld ");
  for (int speed = 0; speed < 5; ++speed) {
    const std::string& format = speed < 3 ? narrow : wide;
    appendf(out, format.c_str(), c.frame.c_str(), c.label.c_str(),
            as_long(s.cps_average[speed][column]), c.value.c_str(),
            as_long(s.cps_average[speed + 5][column]));
  }
}

void rates_screen(std::string& out, const Analysis& a, const Colours& c) {
  static const std::string title = dos_format(
      "@CLS@%s╔═[%s Protocol Statistics "
      "%s]═════════════════════════════════════════════════════╗\n");
  static const std::string legend = dos_format(
      "%s║%s Non MNP CPS rates                  Average CPS by Baud Rate                 %s║\n");
  static const std::string speeds = dos_format(
      "%s║     %sMNP CPS rates%s        300      1200      2400       9600       19200     %s║\n");
  static const std::string slot_name = dos_format("%s║%s     %15s ");
  static const std::string other_name = dos_format("%s║%s   %17s ");
  const StatsRecord& s = a.stats;

  titled_line(out, c, title);
  appendf(out, legend.c_str(), c.frame.c_str(), c.label.c_str(), c.frame.c_str());
  appendf(out, speeds.c_str(), c.frame.c_str(), c.value.c_str(), c.label.c_str(), c.frame.c_str());
  static const std::string grid_top = dos_format(
      "%s╠═════════════════════╤═════════╤═════════╤═════════╤════════════╤════════════╣\n");
  box_line(out, c, grid_top);
  const int slots = configured_slots(a.config);
  for (int i = 0; i < slots; ++i) {
    appendf(out, slot_name.c_str(), c.frame.c_str(), c.label.c_str(),
            shown(a.config.protocols[i].padded_name).c_str());
    rate_cells(out, s, c, i);
    close_row(out, c);
  }
  // Unmatched downloads keep their rates in the column after the last configured slot.
  if (s.other_downloads != 0) {
    appendf(out, other_name.c_str(), c.frame.c_str(), c.label.c_str(), "Other Protocols ");
    rate_cells(out, s, c, slots);
    close_row(out, c);
  }
  static const std::string grid_bottom = dos_format(
      "%s╠═════════════════════╧═════════╧═════════╧═════════╧════════════╧════════════╣\n");
  box_line(out, c, grid_bottom);
  footer_line(out, c);
  box_bottom(out, c);
  // The next screen's @CLS@ follows on the same line.
  out += kPause;
}

}  // namespace

void write_days_screen(std::string& out, const Analysis& analysis, const Timestamp& when) {
  static const std::string title = dos_format(
      "%s╔═[%s Days usage statistics %s]╤══════════════════════════════════════════════════╗\n");
  static const std::string headings = dos_format(
      "%s║%s     Days    No Calls     %s│  Percentage calls                                ║\n");
  static const std::string days[7] = {
      dos_format("%s║%s    Monday :%s%8ld %3d%% "), dos_format("%s║%s   Tuesday :%s%8ld %3d%% "),
      dos_format("%s║%s Wednesday :%s%8ld %3d%% "), dos_format("%s║%s  Thursday :%s%8ld %3d%% "),
      dos_format("%s║%s    Friday :%s%8ld %3d%% "), dos_format("%s║%s  Saturday :%s%8ld %3d%% "),
      dos_format("%s║%s    Sunday :%s%8ld %3d%% "),
  };
  static const std::string divider = dos_format("%s│");
  static const std::string scale_start = dos_format("%s║                          │%s");
  static const std::string full = to_cp437("█");
  const Colours c(analysis.config);
  const StatsRecord& s = analysis.stats;
  const int32_t most = largest_count(s.calls_by_weekday, 7);
  const int32_t scale = percentage(most, s.total_calls);

  header_box(out, c, shown(analysis.config.system_name), when);
  titled_line(out, c, title);
  appendf(out, headings.c_str(), c.frame.c_str(), c.label.c_str(), c.frame.c_str());
  static const std::string bars_top = dos_format(
      "%s╠══════════════════════════╪══════════════════════════════════════════════════╣\n");
  box_line(out, c, bars_top);
  for (int day = 0; day < 7; ++day) {
    const int32_t count = s.calls_by_weekday[day];
    counted_piece(out, days[day], c, count, s.total_calls);
    appendf(out, divider.c_str(), c.frame.c_str());
    const int32_t length = bar_length(count, most);
    for (int32_t i = 0; i < length; ++i) out += full;
    out.append(static_cast<size_t>(kBarField - length), ' ');
    close_row(out, c);
  }
  appendf(out, scale_start.c_str(), c.frame.c_str(), c.label.c_str());
  for (int k = 1; k <= 10; ++k) appendf(out, "...%2d", scale_label(scale, k));
  close_row(out, c);
  static const std::string bars_bottom = dos_format(
      "%s╠══════════════════════════╧══════════════════════════════════════════════════╣\n");
  box_line(out, c, bars_bottom);
  footer_line(out, c);
  box_bottom(out, c);
  pause(out);
}

void write_hours_screen(std::string& out, const Analysis& analysis, const Timestamp& when) {
  static const std::string title = dos_format(
      "%s╔═[%s Percentage Time usage statistics "
      "%s]════════════════════════════════════════╗\n");
  static const std::string row_label = dos_format("%s║%s %3d ");
  static const std::string axis = dos_format(
      "%s║%s     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 %s║\n");

  const Colours c(analysis.config);
  const StatsRecord& s = analysis.stats;
  const int32_t most = largest_count(s.calls_by_hour, 24);
  const int32_t scale = percentage(most, s.total_calls);
  int32_t level[24];
  for (int h = 0; h < 24; ++h) level[h] = hour_level(s.calls_by_hour[h], most);

  header_box(out, c, shown(analysis.config.system_name), when);
  titled_line(out, c, title);
  for (int r = 10; r >= 1; --r) {
    appendf(out, row_label.c_str(), c.frame.c_str(), c.label.c_str(), scale_label(scale, r));
    out += c.frame;
    for (int h = 0; h < 24; ++h) out += histogram_cell_text(level[h], r);
    close_row(out, c);
  }
  appendf(out, axis.c_str(), c.frame.c_str(), c.label.c_str(), c.frame.c_str());
  static const std::string axis_bottom = dos_format(
      "%s╠═════════════════════════════════════════════════════════════════════════════╣\n");
  box_line(out, c, axis_bottom);
  footer_line(out, c);
  box_bottom(out, c);
  pause(out);
}

std::string format_report(const Analysis& analysis, const Timestamp& when) {
  const Colours c(analysis.config);
  const std::string name = shown(analysis.config.system_name);
  std::string out;
  out.reserve(16384);
  callers_screen(out, analysis, c, name, when);
  general_screen(out, analysis, c, name, when);
  protocols_screen(out, analysis, c, name, when);
  rates_screen(out, analysis, c);
  write_days_screen(out, analysis, when);
  write_hours_screen(out, analysis, when);
  return out;
}

namespace {

std::string cannot_open_report(const std::string& path) {
  return "Cannot open output file :" + path;
}

}  // namespace

bool prepare_report(const Analysis& analysis, PreparedFile& file, std::string* err) {
  // One reading for every header box, taken before the first line.
  const Timestamp when = read_clock();
  const std::string& path = analysis.config.report_path;
  // A sysop may send the report to a printer, or to /dev/null to do without it.
  return describe_write(file.prepare(path, format_report(analysis, when), Devices::kWrite), path,
                        cannot_open_report(path), err);
}

bool commit_report(const Analysis& analysis, PreparedFile& file, std::string* err) {
  const std::string& path = analysis.config.report_path;
  return describe_write(file.commit(), path, cannot_open_report(path), err);
}

bool write_report(const Analysis& analysis, std::string* err) {
  PreparedFile file;
  return prepare_report(analysis, file, err) && commit_report(analysis, file, err);
}

}  // namespace vostrel
