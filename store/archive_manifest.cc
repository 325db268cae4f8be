#include "store/archive_manifest.h"

#include <cstdio>

#include "console/command_line.h"
#include "store/board.h"
#include "store/sha256.h"

namespace vostrel {

namespace {

constexpr int kDateLength = 10;  // "YYYY-MM-DD"
constexpr int kLargestSequence = 999999;

bool digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_date(std::string_view text) {
  return text.size() == kDateLength && digits(text.substr(0, 4)) && text[4] == '-' &&
         digits(text.substr(5, 2)) && text[7] == '-' && digits(text.substr(8, 2));
}

// A whole number of at most 18 digits, no sign, no leading zero unless it is "0".
bool parse_count(std::string_view text, int64_t* value) {
  if (!digits(text) || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
  int64_t v = 0;
  for (char c : text) v = v * 10 + (c - '0');
  *value = v;
  return true;
}

std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t stop = line.find(separator, start);
    if (stop == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, stop - start));
    start = stop + 1;
  }
}

constexpr std::string_view kVersionStem = "# vostrel --archive manifest ";
const char kLogColumns[] = "# log\tname\tsize\tsha256\tlines\tctrl-z\thead";

ManifestLog* find_log(Manifest* manifest, std::string_view name) {
  for (ManifestLog& log : manifest->logs) {
    if (log.name == name) return &log;
  }
  return nullptr;
}

}  // namespace

std::string history_after_name(const std::string& history_name) {
  return history_name + kHistoryAfterSuffix;
}

std::string run_date(const Timestamp& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year, when.month, when.day);
  return text;
}

bool parse_run_directory_name(std::string_view name, std::string* date, int* sequence) {
  if (name.size() < kDateLength || !is_date(name.substr(0, kDateLength))) return false;
  const std::string_view rest = name.substr(kDateLength);
  int value = 1;
  if (!rest.empty()) {
    const std::string_view number = rest.substr(1);
    if (rest[0] != '.' || !digits(number) || number[0] == '0' || number.size() > 6) return false;
    value = 0;
    for (char c : number) value = value * 10 + (c - '0');  // at most 6 digits, checked above
    if (value < 2) return false;
  }
  *date = std::string(name.substr(0, kDateLength));
  *sequence = value;
  return true;
}

std::string next_run_directory_name(const std::string& date,
                                    const std::vector<std::string>& taken) {
  std::vector<bool> used(kLargestSequence + 1, false);
  int highest = 0;
  for (const std::string& name : taken) {
    std::string day;
    int sequence = 0;
    if (!parse_run_directory_name(name, &day, &sequence) || day != date) continue;
    used[static_cast<size_t>(sequence)] = true;
    if (sequence > highest) highest = sequence;
  }
  int next = highest + 1;
  if (highest == kLargestSequence) {
    // Out of numbers above: the lowest free one, the order of the day's runs given up
    // rather than the run.
    next = 1;
    while (next <= kLargestSequence && used[static_cast<size_t>(next)]) ++next;
    if (next > kLargestSequence) return "";
  }
  if (next == 1) return date;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%d", next);
  return date + suffix;
}

bool run_directory_before(std::string_view a, std::string_view b) {
  std::string date_a, date_b;
  int sequence_a = 0, sequence_b = 0;
  parse_run_directory_name(a, &date_a, &sequence_a);
  parse_run_directory_name(b, &date_b, &sequence_b);
  if (date_a != date_b) return date_a < date_b;
  return sequence_a < sequence_b;
}

bool manifest_can_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool is_manifest_log_name(std::string_view name) {
  return manifest_can_name(name) && name.find('/') == std::string_view::npos && name != "." &&
         name != ".." && is_activity_log_name(name);
}

std::string format_manifest(const Manifest& manifest) {
  std::string text = std::string(kManifestVersionLine) + "\n";
  text += "board\t" + manifest.board + "\n";
  text += "history\t" + manifest.history_name + "\n";
  text += "history-before\t" +
          (manifest.history_before.empty() ? std::string("none") : manifest.history_before) + "\n";
  text += "history-after\t" + manifest.history_after + "\n";
  text += std::string(kLogColumns) + "\n";
  for (const ManifestLog& log : manifest.logs) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "\t%lld\t", static_cast<long long>(log.size));
    text += "log\t" + log.name + numbers + log.sha256;
    std::snprintf(numbers, sizeof numbers, "\t%lld\t", static_cast<long long>(log.lines));
    text += numbers;
    if (log.ctrl_z_at < 0) {
      text += "-";
    } else {
      std::snprintf(numbers, sizeof numbers, "%lld", static_cast<long long>(log.ctrl_z_at));
      text += numbers;
    }
    // "-": a log of an older manifest, one of a run cut short that this vostrel finished.
    text += "\t" + (log.head.empty() ? std::string("-") : log.head) + "\n";
  }
  for (const ManifestLog& log : manifest.logs) {
    if (log.archived_size < 0) continue;
    char size[32];
    std::snprintf(size, sizeof size, "\t%lld\n", static_cast<long long>(log.archived_size));
    text += "grown\t" + log.name + size;
  }
  if (manifest.complete) text += "complete\n";
  return text;
}

bool parse_manifest(std::string_view text, Manifest* manifest, std::string* err) {
  *manifest = Manifest{};
  bool have_board = false, have_history = false, have_before = false, have_after = false;
  int number = 0;
  const auto fail = [&](const char* what) {
    char line[96];
    std::snprintf(line, sizeof line, "line %d: %s", number, what);
    *err = line;
    return false;
  };
  if (text.empty() || text.back() != '\n') {
    number = static_cast<int>(split(text, '\n').size());
    return fail("the manifest does not end with a whole line");
  }
  text.remove_suffix(1);
  const std::vector<std::string_view> lines = split(text, '\n');
  // The first line says the format and its version; version 1 had a header of its own.
  number = 1;
  int version = 1;
  const std::string_view first = lines[0];
  if (first.substr(0, kVersionStem.size()) == kVersionStem) {
    const std::string_view given = first.substr(kVersionStem.size());
    if (given != "2" && given != "3") {
      return fail("a manifest of another version than 1, 2 or 3, which this vostrel does not read");
    }
    version = given[0] - '0';
  } else if (first != kManifestHeaderV1) {
    return fail("not the first line of a manifest (# vostrel --archive manifest 3)");
  }
  // Version 3 lists each log's head after its Ctrl-Z.
  const size_t log_fields = version >= 3 ? 7 : 6;
  number = 0;
  for (std::string_view line : lines) {
    ++number;
    if (manifest->complete) return fail("a line after \"complete\"");
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> fields = split(line, '\t');
    const std::string_view key = fields[0];
    if (key == "complete" && fields.size() == 1) {
      manifest->complete = true;
    } else if (key == "board" && version >= 3 && !have_board && fields.size() == 2 &&
               manifest_can_name(fields[1]) && fields[1][0] == '/') {
      manifest->board = std::string(fields[1]);
      have_board = true;
    } else if (key == "history" && fields.size() == 2 && manifest_can_name(fields[1]) &&
               fields[1].find('/') == std::string_view::npos && fields[1] != "." &&
               fields[1] != "..") {
      manifest->history_name = std::string(fields[1]);
      have_history = true;
    } else if (key == "history-before" && fields.size() == 2 &&
               (fields[1] == "none" || is_sha256_hex(fields[1]))) {
      manifest->history_before = fields[1] == "none" ? "" : std::string(fields[1]);
      have_before = true;
    } else if (key == "history-after" && fields.size() == 2 && is_sha256_hex(fields[1])) {
      manifest->history_after = std::string(fields[1]);
      have_after = true;
    } else if (key == "log" && fields.size() == log_fields) {
      ManifestLog log;
      log.name = std::string(fields[1]);
      log.sha256 = std::string(fields[3]);
      if (version >= 3 && fields[6] != "-") log.head = std::string(fields[6]);
      if (!manifest_can_name(log.name) || !parse_count(fields[2], &log.size) ||
          !is_sha256_hex(log.sha256) || !parse_count(fields[4], &log.lines) ||
          (fields[5] != "-" && !parse_count(fields[5], &log.ctrl_z_at)) ||
          (version >= 3 && fields[6] != "-" && !is_sha256_hex(log.head)))
        return fail(version >= 3 ? "not a log line of name, size, SHA-256, lines, Ctrl-Z and head"
                                 : "not a log line of name, size, SHA-256, lines and Ctrl-Z");
      if (!is_manifest_log_name(log.name)) {
        return fail("a log name that is not the plain name of an activity log");
      }
      if (find_log(manifest, log.name) != nullptr) return fail("a log listed twice");
      manifest->logs.push_back(log);
    } else if (key == "grown" && version >= 2 && fields.size() == 3) {
      ManifestLog* log = find_log(manifest, fields[1]);
      int64_t size = 0;
      if (log == nullptr || !parse_count(fields[2], &size) || size <= log->size ||
          log->archived_size >= 0)
        return fail("not a grown line of a log listed above and its larger size");
      log->archived_size = size;
    } else {
      return fail("not a line of a manifest");
    }
  }
  if (!have_history || !have_before || !have_after) {
    return fail("the manifest lacks the history, history-before or history-after line");
  }
  if (version >= 3 && !have_board) return fail("the manifest lacks the board line");
  return true;
}

PendingAction decide_pending(const Manifest& manifest, const std::string& history_now) {
  // Checked first: a run that changed nothing in the figures saved the history it found, and
  // either way its logs were counted as far as the history can tell.
  if (history_now == manifest.history_after) return PendingAction::kFinish;
  if (history_now == manifest.history_before) return PendingAction::kUndo;
  return PendingAction::kRefuse;
}

std::string describe_pending(PendingAction action, const std::string& run_directory,
                             const std::string& history_name) {
  const std::string shown = without_controls(run_directory);
  switch (action) {
    case PendingAction::kFinish:
      return "the --archive run of " + shown +
             " was cut short after it saved the history; the next --archive run moves the "
             "logs it counted there first";
    case PendingAction::kUndo:
      return "the --archive run of " + shown +
             " was cut short before it saved the history; the next --archive run takes that "
             "directory away and counts its logs anew";
    case PendingAction::kRefuse:
      return "the --archive run of " + shown + " was cut short, and " +
             without_controls(history_name) +
             " is neither the history before it nor the one it saved: --archive refuses to run "
             "until that directory is finished or taken away by hand (see vostrel(1))";
  }
  return "";
}

std::string archive_summary(size_t logs, int64_t lines, const std::string& run_directory) {
  if (logs == 0 || run_directory.empty()) return "Counted no log; nothing archived\n";
  char counts[96];
  std::snprintf(counts, sizeof counts, "Counted %zu log%s, %lld line%s; archived in ", logs,
                logs == 1 ? "" : "s", static_cast<long long>(lines), lines == 1 ? "" : "s");
  return counts + without_controls(run_directory) + "\n";
}

}  // namespace vostrel
