/*
 * Finds likely mistakes in a board's configuration, its history and its logs, and puts each into
 * words with the fix that belongs to it. look_at_board copies the state of the board into a
 * BoardBeforeCount, and the configuration and history checks judge that copy; log_warnings works
 * from facts already gathered about the logs. The checks append to a Warnings list, so the order
 * of the calls is the order of the output. At the end run_warning_lines picks what a run prints,
 * and warning_lines joins each text to its fix from kRules by id.
 */
#include "analyser/warnings.h"

#include <sys/stat.h>

#include <string_view>

#include "analyser/scan/line_rules.h"
#include "analyser/scan/log_head.h"
#include "analyser/scan/progress.h"
#include "console/command_line.h"
#include "console/formatted.h"
#include "store/board.h"
#include "store/dos_text.h"

namespace vostrel {

namespace {

// A kFigures warning is printed even in a quiet run and makes any_figures true; a kLooks one does
// neither.
constexpr WarningKind kFigures = WarningKind::kFigures;
constexpr WarningKind kLooks = WarningKind::kLooks;

// Each fix says what to change on the board, in the words man/vostrel.1 lists it with.
constexpr WarningRule kRules[] = {
    {WarningId::kBoardNameEmpty, kFigures,
     "remove the blank line at the top of vostrel.cfg, or write the board's name on line 1"},
    {WarningId::kConfigShort, kFigures,
     "put back the missing line (man 5 vostrel.cfg lists them all)"},
    {WarningId::kColourNotNumber, kFigures,
     "write a colour number 0 to 15 on that line; a word there is most often a line that moved"},
    {WarningId::kProtocolEmpty, kFigures, "remove the line, or write the protocol's name on it"},
    {WarningId::kProtocolBlankEdged, kFigures, "remove the blanks around the name"},
    {WarningId::kDosReportPath, kFigures,
     "write the report's Linux path on line 2 of vostrel.cfg, for example "
     "/home/bbs/display/STATS.BBS"},
    {WarningId::kBackupLog, kFigures, "move it away if it was counted before"},
    {WarningId::kCtrlZ, kFigures,
     "delete the Ctrl-Z byte (tr -d '\\032') if the lines after it belong to the log"},
    {WarningId::kNotText, kFigures,
     "move the file away: it is not a log the board wrote, or it is damaged"},
    {WarningId::kSharedBeginning, kFigures, "move one of them away"},
    {WarningId::kHistoryNotRecord, kFigures,
     "put back a whole history from a backup or from an archived run, or let one plain run save "
     "these figures as a record"},
    {WarningId::kNegativeCounters, kFigures,
     "correct them with vostedit, or with vostedit --export and --import"},
    {WarningId::kColourAsBackground, kLooks,
     "choose another colour for that line or for the background"},
    {WarningId::kBoardNameLong, kLooks,
     "shorten the board name on line 1 of vostrel.cfg to 44 characters"},
    {WarningId::kProtocolNameLong, kLooks,
     "shorten the name if a shorter one still stands in the log lines as written"},
    {WarningId::kManySamples, kLooks, "nothing to do: the next run keeps at most 100"},
    {WarningId::kNoLogs, kLooks, "run vostrel in the directory the board writes its logs to"},
};

// warning_rule uses the id's value as the index into kRules, so row i must hold the id whose value
// is i. Being constexpr, the check runs while compiling and a misplaced row stops the build.
constexpr bool in_order() {
  for (size_t i = 0; i < std::size(kRules); ++i) {
    if (kRules[i].id != static_cast<WarningId>(i)) return false;
  }
  return true;
}
// The size test counts on kNoLogs being the last WarningId. When an id is added after it, name the
// new one here as well: otherwise the test still passes without a row for it, and warning_rule
// would index past the table.
static_assert(in_order() && std::size(kRules) == static_cast<size_t>(WarningId::kNoLogs) + 1,
              "kRules holds every WarningId once, in its order");

}  // namespace

std::span<const WarningRule> warning_rules() {
  return kRules;
}

// No range check: the id must be one of the enumerators the table covers. The reference points
// into a static table and stays valid for the whole run.
const WarningRule& warning_rule(WarningId id) {
  return kRules[static_cast<size_t>(id)];
}

namespace {

// The messages and fixes spell 44, 12, 7 and 100 out as text, so a changed limit has to be changed
// there too.
constexpr size_t kBoardNameFits = 44;
constexpr size_t kProtocolNameFits = 12;
constexpr size_t kConfigLinesBeforeProtocols = 7;
constexpr size_t kFirstColourLine = 3;
constexpr int kSampleCap = 100;
constexpr size_t kListedAtMost = 6;  // of the negative counters or large sample counts

// Blanks and tabs around an optional sign and at least one digit, and nothing else.
bool whole_number(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // One sign at most: in "--5" the second sign is no digit, so the line is refused.
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  const size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // Blanks or a sign alone are no number: "", "  " and "-" end here, while " +12 " goes on and
  // passes.
  if (i == digits) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // Anything left over refuses the line: "7 red" stops at the r. The size of the number is not
  // looked at.
  return i == line.size();
}

// The end must be given in capitals, since just the letters of the name are raised before
// comparing. The raising covers a to z and does not depend on the locale.
bool ends_in_ignoring_case(std::string_view name, std::string_view end) {
  // Without this test the subtraction below would wrap around for a name shorter than the end.
  if (name.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = name[name.size() - end.size() + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != end[i]) return false;
  }
  return true;
}

// A value of the board as a warning quotes it: on one line, and cut when it is absurdly long
// (a file of one long line would otherwise be printed whole).
std::string quoted(std::string_view text) {
  constexpr size_t kQuotedAtMost = 60;
  // A text of 60 bytes is quoted whole; one of 61 loses its last byte and gains the dots. The cut
  // comes before the cleaning, so a huge line is not copied in full.
  if (text.size() <= kQuotedAtMost) return "'" + without_controls(text) + "'";
  return "'" + without_controls(text.substr(0, kQuotedAtMost)) + "...'";
}

// "total_calls -5, calls_by_hour[3] -1" and how many more there are.
class FieldList {
 public:
  void add(const std::string& field, long value) {
    // The count goes up for fields past the limit too, which is how text() knows what was left
    // out: with 8 fields added, six are listed and " and 2 more" follows.
    if (count_++ < kListedAtMost) {
      if (!text_.empty()) text_ += ", ";
      append_formatted(&text_, "%s %ld", field.c_str(), value);
    }
  }
  bool empty() const { return count_ == 0; }
  std::string text() const {
    return count_ > kListedAtMost ? text_ + formatted(" and %zu more", count_ - kListedAtMost)
                                  : text_;
  }

 private:
  std::string text_;
  size_t count_ = 0;
};

std::string indexed(const char* name, int i) {
  return formatted("%s[%d]", name, i);
}

// Counters below zero: every count of the record (not the averages, not reserved_speed).
FieldList negative_counters(const StatsRecord& r) {
  FieldList list;
  // An entry pairs a name with a pointer to a member of the record, so the reserved field is
  // recognised by the member itself and not by its name. The order of the checks here decides
  // which six counters the warning names.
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
        list.add(formatted("cps_samples[%d][%d]", row, column), r.cps_samples[row][column]);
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
      // Exactly 100 samples is within what a run keeps and is not listed; 101 is.
      if (r.cps_samples[row][column] > kSampleCap)
        list.add(formatted("cps_samples[%d][%d]", row, column), r.cps_samples[row][column]);
    }
  }
  return list;
}

// The likely mistakes of one part of the board, gathered in the order they are listed.
class Warnings {
 public:
  void add(WarningId id, std::string text) { list_.emplace_back(id, std::move(text)); }
  // Empties the list into the caller's hands, so it comes last, after the checks have added
  // theirs.
  std::vector<Warning> take() { return std::move(list_); }

 private:
  std::vector<Warning> list_;
};

void shifted_lines(const BoardBeforeCount& board, const std::vector<std::string_view>& lines,
                   Warnings* out) {
  if (!lines.empty() && lines[0].empty()) {
    out->add(WarningId::kBoardNameEmpty,
             "line 1, the board name, is empty: if a blank line came in at the top, every later "
             "value is read one line late");
  }
  // Seven lines are enough: that is a board with no protocols. A file can raise this warning and
  // the one above together.
  if (lines.size() < kConfigLinesBeforeProtocols) {
    out->add(
        WarningId::kConfigShort,
        formatted("%s has %zu lines, fewer than the 7 before the protocols: if one is missing, "
                  "every later value is read one line early",
                  without_controls(board.config_name).c_str(), lines.size()));
  }
}

// Looks at the colours twice: first at the text of the lines, to find words where numbers belong,
// then at the values read from them, to find text that would not show.
void colour_lines(const BoardBeforeCount& board, const std::vector<std::string_view>& lines,
                  Warnings* out) {
  const int* colours = board.config.colours;
  for (int i = 0; i < 5; ++i) {
    const size_t line = static_cast<size_t>(i) + kFirstColourLine - 1;
    // A word where a number belongs is most often a line that moved.
    if (line < lines.size() && !whole_number(lines[line])) {
      out->add(WarningId::kColourNotNumber,
               formatted("line %zu (%s) %s is not a whole number; a run reads it as %d", line + 1,
                         colour_line_role(i), quoted(lines[line]).c_str(), colours[i]));
    }
  }
  // Starts after the background, which is colours[0]. The values compared are those a run uses, so
  // a line holding a word can raise both warnings when its value equals the background's.
  for (int i = 1; i < 5; ++i) {
    if (colours[i] == colours[0]) {
      out->add(
          WarningId::kColourAsBackground,
          formatted(
              "line %d (%s) is %d, the same as the background on line 3: that text does not show",
              i + 3, colour_line_role(i), colours[i]));
    }
  }
}

void names(const ConfigRecord& config, Warnings* out) {
  if (config.system_name.size() > kBoardNameFits) {
    out->add(WarningId::kBoardNameLong,
             formatted(
                 "the board name has %zu characters, more than 44: the report's lines grow past 80 "
                 "columns",
                 config.system_name.size()));
  }
  for (int k = 0; k < protocol_count(config); ++k) {
    const std::string& name = config.protocols[k].name;
    const int line = k + static_cast<int>(kConfigLinesBeforeProtocols) + 1;
    if (!has_protocol_name(config.protocols[k])) {
      out->add(
          WarningId::kProtocolEmpty,
          formatted(
              "line %d, protocol slot %d, is %s: the slot keeps its place and counts no transfer",
              line, k, name.empty() ? "empty" : "only blanks"));
      // Nothing more can be said of such a slot, and front() and back() below need a name of at
      // least one character.
      continue;
    }
    // Tests for the space character and not for a tab. A name can raise this warning and the
    // length warning below.
    if (name.front() == ' ' || name.back() == ' ') {
      out->add(
          WarningId::kProtocolBlankEdged,
          formatted("protocol slot %d %s has a blank at its start or end: only transfer lines "
                    "that hold the name with that blank count for it, the others count as Other",
                    k, quoted(name).c_str()));
    }
    // Twelve characters still fit; the thirteenth raises the warning. Size counts bytes.
    if (name.size() > kProtocolNameFits) {
      out->add(
          WarningId::kProtocolNameLong,
          formatted(
              "protocol slot %d %s has %zu characters, more than 12: the report's lines grow past "
              "80 columns",
              k, quoted(name).c_str(), name.size()));
    }
  }
}

}  // namespace

// Either sign is enough: "C:\BBS\STATS" and "c:stats" match by their drive letter, "bbs\stats" by
// its backslash. "/home/a:b" matches neither way, since the colon counts as a drive mark just in
// second place.
bool looks_like_dos_path(const std::string& path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive || path.find('\\') != std::string::npos;
}

// The index is that of the colours array, 0 to 4, not a line number. Outside that range the answer
// is "?", never a null pointer, so it can go straight into a %s.
const char* colour_line_role(int index) {
  static const char* const kRoles[] = {"background", "frames", "titles", "labels", "numbers"};
  return index >= 0 && index < 5 ? kRoles[index] : "?";
}

// Keeps both the text of the configuration and the record read from it, because the checks need
// both: the text shows what a line holds, the record what a run makes of it.
BoardBeforeCount look_at_board(const Board& board, const std::string& config_text,
                               const ConfigRecord& config, const HistoryFile& history) {
  BoardBeforeCount seen;
  seen.config_name = board.config_name();
  seen.config_text = config_text;
  seen.config = config;
  seen.log_names = board.log_names();
  seen.history_name = board.history_name();
  seen.history_present = history.present;
  // The size of the file as found, which can differ from that of the record: history_warnings
  // compares it with kRecordSize.
  seen.history_size = static_cast<int64_t>(history.bytes.size());
  seen.history = history.record;
  return seen;
}

std::vector<Warning> configuration_warnings(const BoardBeforeCount& board) {
  Warnings out;
  // The views own no characters, so board.config_text has to stay unchanged while they are in use.
  const std::vector<std::string_view> lines = text_lines(board.config_text);
  shifted_lines(board, lines, &out);
  colour_lines(board, lines, &out);
  names(board.config, &out);
  if (looks_like_dos_path(board.config.report_path)) {
    out.add(WarningId::kDosReportPath,
            "the report path looks like a DOS path (a drive letter or backslashes): on Linux it is "
            "one file name in the board's directory");
  }
  for (const std::string& name : board.log_names) {
    // The ending needs no dot before it: "activity.bak" and "ACTIVITY.OLD" match, and so does
    // "GOLD". A name raises one warning at most.
    if (ends_in_ignoring_case(name, "OLD") || ends_in_ignoring_case(name, "BAK")) {
      out.add(WarningId::kBackupLog,
              without_controls(name) + " will be read and counted like every log");
    }
  }
  return out.take();
}

std::vector<Warning> history_warnings(const BoardBeforeCount& board) {
  Warnings out;
  // A history that is not there has no wrong size. The counters below are checked in either case,
  // on the record that was copied.
  if (board.history_present && board.history_size != static_cast<int64_t>(kRecordSize)) {
    out.add(
        WarningId::kHistoryNotRecord,
        formatted(
            "%s has %lld bytes, not the 1016 of a record: a run takes what is there, zeros for the "
            "rest, and saves 1016 bytes",
            without_controls(board.history_name).c_str(),
            static_cast<long long>(board.history_size)));
  }
  const FieldList negative = negative_counters(board.history);
  if (!negative.empty())
    out.add(WarningId::kNegativeCounters, "counters below zero: " + negative.text());
  const FieldList large = large_sample_counts(board.history);
  if (!large.empty())
    out.add(WarningId::kManySamples,
            "sample counts above 100 (a run keeps at most 100): " + large.text());
  return out.take();
}

std::vector<Warning> board_warnings(const BoardBeforeCount& board) {
  std::vector<Warning> all = configuration_warnings(board);
  // The temporary list lives until the loop ends, so its entries can be moved out rather than
  // copied.
  for (Warning& warning : history_warnings(board)) all.push_back(std::move(warning));
  return all;
}

// One log can raise all three warnings, and they stay together under that log in the order of the
// list given.
std::vector<Warning> log_warnings(const std::vector<LogFacts>& logs) {
  Warnings out;
  for (const LogFacts& log : logs) {
    // Offset 0 is a Ctrl-Z on the very first byte, so it counts; a negative offset means there was
    // none.
    if (log.ctrl_z_at >= 0) {
      // The Ctrl-Z itself is left out of the count: in a log of 100 bytes with the Ctrl-Z at
      // offset 39, 100 - 39 - 1 = 60 bytes follow it.
      const long long after = static_cast<long long>(log.size - log.ctrl_z_at - 1);
      out.add(WarningId::kCtrlZ,
              formatted("%s ends at a Ctrl-Z at offset %lld: the %lld bytes after it are not read",
                        without_controls(log.name).c_str(), static_cast<long long>(log.ctrl_z_at),
                        after));
    }
    if (log.control_bytes > 0) {
      out.add(
          WarningId::kNotText,
          formatted(
              "%s holds %lld control bytes (other than CR, LF, tab and Ctrl-Z): it is most likely "
              "not an activity log",
              without_controls(log.name).c_str(), static_cast<long long>(log.control_bytes)));
    }
    if (log.shares_with >= 0) {
      // shares_with is an index into this same list, negative for none, so the caller has to pass
      // the list whole and in the order the indexes were made for.
      const LogFacts& other = logs[static_cast<size_t>(log.shares_with)];
      out.add(WarningId::kSharedBeginning,
              without_controls(log.name) + " " +
                  shared_beginning_words(shared_beginning(log.size, other.size, log.same_bytes),
                                         without_controls(other.name)) +
                  ": the calls they share are counted twice");
    }
  }
  return out.take();
}

bool any_figures(const std::vector<Warning>& warnings) {
  for (const Warning& warning : warnings) {
    if (warning.kind == WarningKind::kFigures) return true;
  }
  return false;
}

// Puts "; " and the fix after the text and ends the line itself, so neither a text nor a fix
// should bring its own full stop or newline. An empty list gives an empty string.
std::string warning_lines(const std::vector<Warning>& warnings) {
  std::string lines;
  for (const Warning& warning : warnings)
    lines += "warning: " + warning.text + "; " + warning_rule(warning.id).fix + "\n";
  return lines;
}

std::string run_warning_lines(const std::vector<Warning>& warnings, bool quiet) {
  std::vector<Warning> shown;
  for (const Warning& warning : warnings) {
    // Quiet drops the kLooks warnings and keeps those that touch the figures, in their order.
    if (!quiet || warning.kind == WarningKind::kFigures) shown.push_back(warning);
  }
  return warning_lines(shown);
}

}  // namespace vostrel
