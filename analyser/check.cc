#include "analyser/check.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "analyser/log_reader.h"
#include "analyser/log_search.h"
#include "analyser/progress.h"
#include "console/cp437.h"
#include "store/board_files.h"
#include "store/dos_text.h"
#include "store/history.h"
#include "store/paths.h"

namespace vostrel {

namespace {

constexpr size_t kBoardNameFits = 44;
constexpr size_t kProtocolNameFits = 12;
constexpr int kConfigLinesBeforeProtocols = 7;
constexpr int kSampleCap = 100;
constexpr size_t kListedAtMost = 6;  // of the negative counters or large sample counts

const char* const kColourLines[] = {"background", "frames", "titles", "labels", "numbers"};

// snprintf into a line; every pattern here is a literal of this file.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
  char line[512];
  std::snprintf(line, sizeof line, pattern, values...);
  return line;
}

// File text as it may be shown on one line: control bytes (a newline in a file name among
// them) become "?".
std::string shown(std::string_view text) {
  return shown_name(text);
}

// The lines of the configuration as the reader counts them: a line is there when any
// character is left at its start.
std::vector<std::string_view> config_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t newline = text.find('\n', pos);
    const size_t stop = newline == std::string_view::npos ? text.size() : newline;
    lines.push_back(text.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return lines;
}

// Blanks and tabs around an optional sign and at least one digit, and nothing else.
bool whole_number(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  const size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == digits) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i == line.size();
}

int hex_digit(char c) {
  return c >= 'A' ? c - 'A' + 10 : c - '0';
}

// background, then the four foregrounds, from the colour codes "@BF@" the run built.
void colour_numbers(const ConfigRecord& config, int colours[5]) {
  const std::string* codes[] = {&config.frame_colour, &config.title_colour, &config.label_colour,
                                &config.value_colour};
  colours[0] = codes[0]->size() == 4 ? hex_digit((*codes[0])[1]) : 0;
  for (int i = 0; i < 4; ++i)
    colours[i + 1] = codes[i]->size() == 4 ? hex_digit((*codes[i])[2]) : 0;
}

std::string protocol_name(const ProtocolSlot& slot) {
  return slot.prefixed_name.substr(1);
}

bool ends_in_ignoring_case(std::string_view name, std::string_view end) {
  if (name.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = name[name.size() - end.size() + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != end[i]) return false;
  }
  return true;
}

std::string output_state(const OutputFacts& facts) {
  const std::string directory = shown(facts.directory);
  switch (facts.state) {
    case OutputState::kWritable:
      return "yes: its directory " + directory + " exists and is writable";
    case OutputState::kDevice:
      return "yes: a device, written to directly";
    case OutputState::kNoName:
      return "no: the path names no file";
    case OutputState::kNoDirectory:
      return "no: its directory " + directory + " does not exist";
    case OutputState::kDirectoryNotWritable:
      return "no: its directory " + directory + " is not writable";
    case OutputState::kNotAFile:
      return "no: it is a directory or a special file";
    case OutputState::kFileNotWritable:
      return "no: the file may not be written";
    case OutputState::kUnresolved:
      return "no: its links cannot be followed";
  }
  return "";
}

bool can_write(const OutputFacts& facts) {
  return facts.state == OutputState::kWritable || facts.state == OutputState::kDevice;
}

// "total_calls -5, calls_by_hour[3] -1" and how many more there are.
class FieldList {
 public:
  void add(const std::string& field, long value) {
    if (count_++ < kListedAtMost)
      text_ += (text_.empty() ? "" : ", ") + format("%s %ld", field.c_str(), value);
  }
  bool empty() const { return count_ == 0; }
  std::string text() const {
    return count_ > kListedAtMost ? text_ + format(" and %zu more", count_ - kListedAtMost) : text_;
  }

 private:
  std::string text_;
  size_t count_ = 0;
};

std::string indexed(const char* name, int i) {
  return format("%s[%d]", name, i);
}

// Counters below zero: every count of the record (not the averages, not reserved_speed).
FieldList negative_counters(const StatsRecord& r) {
  FieldList list;
  for (const NamedCounter& counter : kHeadCounters) {
    if (counter.field == &StatsRecord::reserved_speed) continue;  // never counted
    if (r.*counter.field < 0) list.add(counter.name, r.*counter.field);
  }
  if (r.other_downloads < 0) list.add("other_downloads", r.other_downloads);
  if (r.other_uploads < 0) list.add("other_uploads", r.other_uploads);
  for (int i = 0; i < kProtocolSlots; ++i) {
    if (r.protocol_downloads[i] < 0)
      list.add(indexed("protocol_downloads", i), r.protocol_downloads[i]);
    if (r.protocol_uploads[i] < 0) list.add(indexed("protocol_uploads", i), r.protocol_uploads[i]);
  }
  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      if (r.cps_samples[row][column] < 0)
        list.add(format("cps_samples[%d][%d]", row, column), r.cps_samples[row][column]);
    }
  }
  for (int h = 0; h < 24; ++h) {
    if (r.calls_by_hour[h] < 0) list.add(indexed("calls_by_hour", h), r.calls_by_hour[h]);
  }
  for (int d = 0; d < 7; ++d) {
    if (r.calls_by_weekday[d] < 0) list.add(indexed("calls_by_weekday", d), r.calls_by_weekday[d]);
  }
  return list;
}

FieldList large_sample_counts(const StatsRecord& r) {
  FieldList list;
  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      if (r.cps_samples[row][column] > kSampleCap)
        list.add(format("cps_samples[%d][%d]", row, column), r.cps_samples[row][column]);
    }
  }
  return list;
}

// "VOSTREL.HST (for vostrel.hst)" when the file has another letter case.
std::string file_name(const std::string& found, const char* name) {
  return found == name ? shown(found) : shown(found) + " (for " + name + ")";
}

}  // namespace

const char* colour_name(int colour) {
  static const char* const kNames[] = {"black",     "blue",          "green",       "cyan",
                                       "red",       "magenta",       "brown",       "light grey",
                                       "dark grey", "light blue",    "light green", "light cyan",
                                       "light red", "light magenta", "yellow",      "white"};
  return colour >= 0 && colour <= 15 ? kNames[colour] : "?";
}

bool looks_like_dos_path(const std::string& path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive || path.find('\\') != std::string::npos;
}

CheckResult format_check(const BoardFacts& facts) {
  CheckResult result;
  std::string& out = result.out;
  std::vector<std::string> warnings;
  const ConfigRecord& config = facts.config;
  const std::vector<std::string_view> lines = config_lines(facts.config_text);

  out += "Board directory  " + shown(facts.directory) + "\n";
  out += format("Configuration    %s, %zu lines\n",
                file_name(facts.config_name, kConfigFile).c_str(), lines.size());
  out += "Board name       " + shown(config.system_name) + "\n";

  out += "Report           " + shown(config.report_path) + "\n";
  out += "  absolute       " + shown(facts.report.absolute) + "\n";
  if (looks_like_dos_path(config.report_path)) {
    out += "  DOS path       yes: a drive letter or backslashes, a name of its own on Linux\n";
  }
  out += "  a run writes   " + output_state(facts.report) + "\n";

  int colours[5];
  colour_numbers(config, colours);
  for (int i = 0; i < 5; ++i) {
    out += format("%s line %d %-10s %2d %s\n", i == 0 ? "Colours         " : "                ",
                  i + 3, kColourLines[i], colours[i], colour_name(colours[i]));
  }

  if (config.last_protocol < 0) out += "Protocols        none: every transfer counts as Other\n";
  for (int k = 0; k <= config.last_protocol; ++k) {
    const std::string name = protocol_name(config.protocols[k]);
    out += format("%s slot %d  %s\n", k == 0 ? "Protocols       " : "                ", k,
                  name.empty() ? "(empty line)" : shown(name).c_str());
  }

  if (facts.logs.empty()) out += "Logs             none\n";
  for (size_t i = 0; i < facts.logs.size(); ++i) {
    const LogFacts& log = facts.logs[i];
    out += format("%s %-12s %10lld bytes%s\n", i == 0 ? "Logs, in order  " : "                ",
                  shown(log.name).c_str(), static_cast<long long>(log.size),
                  log.readable ? "" : ", cannot be opened");
  }

  const std::string history = file_name(facts.history_name, kHistoryFile);
  if (!facts.history_present) {
    out += "History          " + history + ": none yet; a run starts from zero and creates it\n";
  } else if (!facts.history_regular) {
    out += "History          " + history + ": not a regular file\n";
  } else {
    out += format(
        "History          %s, %lld bytes, %s; Total Calls %ld\n", history.c_str(),
        static_cast<long long>(facts.history_size),
        facts.history_size == static_cast<int64_t>(kRecordSize) ? "a whole record" : "not a record",
        static_cast<long>(facts.history.total_calls));
  }
  out += "  a run saves    " + output_state(facts.history_output) + "\n";

  // What a sysop most likely did not mean.
  if (!lines.empty() && lines[0].empty()) {
    warnings.push_back(
        "line 1, the board name, is empty: if a blank line came in at the top, every later "
        "value is read one line late");
  }
  if (lines.size() < static_cast<size_t>(kConfigLinesBeforeProtocols)) {
    warnings.push_back(
        format("%s has %zu lines, fewer than the 7 before the protocols: if one is missing, every "
               "later value is read one line early",
               shown(facts.config_name).c_str(), lines.size()));
  }
  for (int i = 0; i < 5; ++i) {
    const size_t line = static_cast<size_t>(i) + 2;
    if (line < lines.size() && !whole_number(lines[line])) {
      warnings.push_back(format("line %zu (%s) '%s' is not a whole number; a run reads it as %d",
                                line + 1, kColourLines[i], shown(lines[line]).c_str(), colours[i]));
    }
  }
  for (int i = 1; i < 5; ++i) {
    if (colours[i] == colours[0]) {
      warnings.push_back(format(
          "line %d (%s) is %d, the same as the background on line 3: that text does not show",
          i + 3, kColourLines[i], colours[i]));
    }
  }
  if (config.system_name.size() > kBoardNameFits) {
    warnings.push_back(
        format("the board name has %zu characters, more than 44: the report's lines grow past 80 "
               "columns",
               config.system_name.size()));
  }
  for (int k = 0; k <= config.last_protocol; ++k) {
    const std::string name = protocol_name(config.protocols[k]);
    if (name.size() > kProtocolNameFits) {
      warnings.push_back(format(
          "protocol slot %d '%s' has %zu characters, more than 12: the report's lines grow past "
          "80 columns",
          k, shown(name).c_str(), name.size()));
    }
  }
  if (looks_like_dos_path(config.report_path)) {
    warnings.push_back(
        "the report path looks like a DOS path (a drive letter or backslashes): on Linux it is "
        "one file name in the board's directory");
  }
  for (const LogFacts& log : facts.logs) {
    if (ends_in_ignoring_case(log.name, "OLD") || ends_in_ignoring_case(log.name, "BAK")) {
      warnings.push_back(shown(log.name) +
                         " will be read and counted like every log; move it away if it was "
                         "counted before");
    }
  }
  if (facts.logs.empty()) {
    warnings.push_back("no activity logs (ACTIVITY.*) here: a run counts nothing new");
  }
  if (facts.history_present && facts.history_regular &&
      facts.history_size != static_cast<int64_t>(kRecordSize)) {
    warnings.push_back(format(
        "%s has %lld bytes, not the 1016 of a record: a run takes what is there, zeros for the "
        "rest, and saves 1016 bytes",
        shown(facts.history_name).c_str(), static_cast<long long>(facts.history_size)));
  }
  const FieldList negative = negative_counters(facts.history);
  if (!negative.empty()) warnings.push_back("counters below zero: " + negative.text());
  const FieldList large = large_sample_counts(facts.history);
  if (!large.empty()) {
    warnings.push_back("sample counts above 100 (a run keeps at most 100): " + large.text());
  }

  for (const std::string& warning : warnings) out += "warning: " + warning + "\n";

  // The run's own message for the first step that would fail, in the run's order.
  for (const LogFacts& log : facts.logs) {
    if (!log.readable) {
      result.err = "Cannot open input file.\n";
      break;
    }
  }
  if (result.err.empty() && !can_write(facts.report)) {
    result.err = "Cannot open output file :" + config.report_path + "\n";
  }
  if (result.err.empty() && !can_write(facts.history_output)) {
    result.err = "Cannot open output file " + facts.history_name + "\n";
  }
  result.status = result.err.empty() ? 0 : 1;
  out += result.status == 0 ? "A run would succeed.\n"
                            : "A run would fail with the message on standard error.\n";
  return result;
}

namespace {

// What the save would meet at path, as the save itself decides it.
OutputFacts output_facts(const std::string& path, const std::string& board, Devices devices) {
  const OutputProbe probe = probe_output(path, devices);
  OutputFacts facts;
  const auto absolute = [&board](const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : board + "/" + name;
  };
  facts.absolute = absolute(path);
  facts.directory = directory_of(absolute(probe.target));
  facts.state = probe.state;
  return facts;
}

}  // namespace

int run_check() {
  BoardFacts facts;
  char cwd[PATH_MAX];
  facts.directory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";

  std::string err;
  if (!find_board_file(".", kConfigFile, &facts.config_name, &err) ||
      !find_board_file(".", kHistoryFile, &facts.history_name, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  // The run's reader, with the run's message when it fails.
  if (!read_configuration(ConfigVariant::kAnalyser, facts.config, &err, facts.config_name)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  read_dos_text(facts.config_name, facts.config_text);
  facts.report = output_facts(facts.config.report_path, facts.directory, Devices::kWrite);

  for (const std::string& name : list_activity_logs(".")) {
    LogFacts log;
    log.name = name;
    const int fd = open_log(name);
    struct stat info;
    log.readable = fd >= 0;
    if (fd >= 0 && fstat(fd, &info) == 0) log.size = info.st_size;
    if (fd >= 0) close(fd);
    facts.logs.push_back(log);
  }

  struct stat info;
  if (lstat(facts.history_name.c_str(), &info) == 0) {
    facts.history_present = true;
    facts.history_regular = stat(facts.history_name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    facts.history_size = facts.history_regular ? info.st_size : 0;
  }
  facts.history = load_history(facts.history_name);
  facts.history_output = output_facts(facts.history_name, facts.directory, Devices::kRefuse);

  const CheckResult result = format_check(facts);
  std::fputs(to_utf8(result.out).c_str(), stdout);
  std::fputs(result.err.c_str(), stderr);
  if (std::fflush(stdout) != 0) return 1;
  return result.status;
}

}  // namespace vostrel
