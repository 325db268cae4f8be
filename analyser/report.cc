#include "analyser/report.h"

#include "screens/screens.h"
#include "store/atomic_file.h"

namespace vostrel {

std::string format_report(const Analysis& analysis, const Timestamp& when) {
  const ConfigRecord& config = analysis.config;
  const StatsRecord& stats = analysis.stats;
  std::string names[kProtocolSlots];
  for (int i = 0; i < kProtocolSlots; ++i) names[i] = config.protocols[i].padded_name();
  const std::string colours[4] = {config.frame_colour, config.title_colour, config.label_colour,
                                  config.value_colour};
  ScreenFigures figures;
  figures.total_downloads = analysis.total_downloads;
  figures.total_uploads = analysis.total_uploads;
  figures.padded_names = names;
  figures.report_slots = protocol_count(config);
  figures.system_name = config.system_name;
  figures.when = when;
  figures.colours = colours;
  figures.other_transfers = stats.other_uploads != 0 || stats.other_downloads != 0;
  figures.other_downloads = stats.other_downloads != 0;

  std::string out;
  out.reserve(16384);
  for (const ScreenName name : kScreensInOrder) {
    // A DOS text file: every line ends in CR LF, and "@PAUSE@" ends each screen.
    for (const std::string& line : draw_screen(name, Medium::kReport, stats, figures).lines) {
      out += line;
      out += "\r\n";
    }
    out += "@PAUSE@";
    if (screen(name).pause_ends_line) out += "\r\n";
  }
  return out;
}

namespace {

std::string cannot_open_report(const std::string& path) {
  return "Cannot open output file :" + path;
}

}  // namespace

bool prepare_report(const Analysis& analysis, PreparedFile* file, std::string* err) {
  // One reading for every header box, taken before the first line.
  const Timestamp when = read_clock();
  const std::string& path = analysis.config.report_path;
  // A sysop may send the report to a printer, or to /dev/null to do without it.
  return file->prepare(path, format_report(analysis, when),
                       output_file_words(path, cannot_open_report(path)), err, Devices::kWrite);
}

bool commit_report(const Analysis& analysis, PreparedFile* file, std::string* err) {
  const std::string& path = analysis.config.report_path;
  if (!file->commit(err)) return false;
  // What killed runs left of their saves: every writer of the report holds the board's lock.
  remove_leftover_temporaries(path);
  return true;
}

bool write_report(const Analysis& analysis, std::string* err) {
  PreparedFile file;
  return prepare_report(analysis, &file, err) && commit_report(analysis, &file, err);
}

}  // namespace vostrel
