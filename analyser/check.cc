#include "analyser/check.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "analyser/archive/archive_run.h"
#include "analyser/run.h"
#include "analyser/scan/fast_scan.h"
#include "analyser/scan/log_reader.h"
#include "analyser/scan/progress.h"
#include "console/clock.h"
#include "console/command_line.h"
#include "console/cp437.h"
#include "console/formatted.h"
#include "store/board_message.h"
#include "store/dos_text.h"
#include "store/history.h"
#include "store/paths.h"

namespace vostrel {

namespace {

// The label column: every line of the check's report starts its value in column 18.
constexpr const char* kMore = "                ";

// The switch has no default: a state without a case reaches the empty string at the end and leaves
// the report line blank after its label, so a new OutputState needs its wording here.
std::string output_state(const OutputFacts& facts) {
  const std::string directory = without_controls(facts.directory);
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

// "VOSTREL.HST (for vostrel.hst)" when the file has another letter case.
std::string file_name(const std::string& found, const char* name) {
  // The raw name is compared and only the shown one has its control characters replaced, so a
  // replaced character cannot make two names look equal.
  return found == name ? without_controls(found) : without_controls(found) + " (for " + name + ")";
}

void describe_configuration(const BoardFacts& facts, std::string* out) {
  *out += "Board directory  " + without_controls(facts.directory) + "\n";
  // A closing newline does not begin another line: nine entries that each end in a newline count
  // as 9.
  append_formatted(out, "Configuration    %s, %zu lines\n",
                   file_name(facts.config_name, kConfigFile).c_str(),
                   text_lines(facts.config_text).size());
  *out += "Board name       " + without_controls(facts.config.system_name) + "\n";
}

void describe_report(const BoardFacts& facts, std::string* out) {
  const std::string& path = facts.config.report_path;
  *out += "Report           " + without_controls(path) + "\n";
  *out += "  absolute       " + without_controls(facts.report.absolute) + "\n";
  // This is a remark and does not alter the outcome: backslashes are legal in a Linux file name,
  // so the next line can still say yes.
  if (looks_like_dos_path(path)) {
    *out += "  DOS path       yes: a drive letter or backslashes, a name of its own on Linux\n";
  }
  *out += "  a run writes   " + output_state(facts.report) + "\n";
}

void describe_colours(const ConfigRecord& config, std::string* out) {
  for (int i = 0; i < 5; ++i) {
    append_formatted(out, "%s line %d %-10s %2d %s\n", i == 0 ? "Colours         " : kMore, i + 3,
                     colour_line_role(i), config.colours[i], colour_name(config.colours[i]));
  }
}

void describe_protocols(const ConfigRecord& config, std::string* out) {
  if (protocol_count(config) == 0)
    *out += "Protocols        none: every transfer counts as Other\n";
  for (int k = 0; k < protocol_count(config); ++k) {
    const std::string& name = config.protocols[k].name;
    append_formatted(out, "%s slot %d  %s\n", k == 0 ? "Protocols       " : kMore, k,
                     name.empty() ? "(empty line)" : without_controls(name).c_str());
  }
}

void describe_logs(const BoardFacts& facts, std::string* out) {
  if (facts.logs.empty()) *out += "Logs             none\n";
  for (size_t i = 0; i < facts.logs.size(); ++i) {
    const LogFacts& log = facts.logs[i];
    append_formatted(out, "%s %-12s %10lld bytes%s\n", i == 0 ? "Logs, in order  " : kMore,
                     without_controls(log.name).c_str(), static_cast<long long>(log.size),
                     log.readable ? "" : ", cannot be opened");
  }
}

void describe_history(const BoardFacts& facts, std::string* out) {
  const std::string history = file_name(facts.history_name, kHistoryFile);
  if (!facts.history_present) {
    *out += "History          " + history + ": none yet; a run starts from zero and creates it\n";
  } else {
    append_formatted(
        out, "History          %s, %lld bytes, %s; Total Calls %ld\n", history.c_str(),
        static_cast<long long>(facts.history_size),
        facts.history_size == static_cast<int64_t>(kRecordSize) ? "a whole record" : "not a record",
        static_cast<long>(facts.history.total_calls));
  }
  *out += "  a run saves    " + output_state(facts.history_output) + "\n";
  if (!facts.in_use.empty())
    *out += "  in use         a run now is refused: " + facts.in_use + "\n";
}

void describe_archive(const BoardFacts& facts, std::string* out) {
  if (facts.archive_dir.empty()) return;
  *out += "Archive          " + without_controls(facts.archive_dir);
  if (!facts.archive_error.empty()) {
    *out += ": an --archive run now is refused, as standard error says";
  } else if (!facts.archive_pending) {
    *out += ": no run there was cut short";
  }
  *out += "\n";
  for (const PlanLine& line : facts.archive_plan) {
    append_formatted(out, "  %-14s %s\n", line.label.c_str(), without_controls(line.text).c_str());
  }
}

// Every likely mistake, in the order of the board's parts; the one about missing logs is the
// check's own (a run without logs is not a mistake, only of no use).
std::string warnings_of(const BoardFacts& facts) {
  std::string out = warning_lines(configuration_warnings(facts));
  if (facts.logs.empty()) {
    out += warning_lines({Warning(WarningId::kNoLogs,
                                  "no activity logs (ACTIVITY.*) here: a run counts nothing new")});
  }
  return out + warning_lines(log_warnings(facts.logs)) + warning_lines(history_warnings(facts));
}

// The run's own message for the first step that would fail.
std::string first_failure(const BoardFacts& facts) {
  return facts.refusal.empty() ? "" : facts.refusal + "\n";
}

// The last line: what a run would do, and whether it would count what the sysop meant.
std::string verdict(const BoardFacts& facts, int status) {
  if (status != 0) return "A run would fail with the message on standard error.\n";
  // Warnings for which any_figures does not hold leave the plain wording; in both cases the status
  // stays 0.
  if (any_figures(board_warnings(facts)) || any_figures(log_warnings(facts.logs))) {
    return "A run would succeed, but count what the warnings above say; vostrel --archive "
           "refuses to.\n";
  }
  return "A run would succeed.\n";
}

}  // namespace

// The index is the colour number, and adding 8 gives the bright form: 1 is blue, 9 light blue.
// Configured numbers can lie outside the table, so those yield "?" instead of reading past it.
const char* colour_name(int colour) {
  static const char* const kNames[] = {"black",     "blue",          "green",       "cyan",
                                       "red",       "magenta",       "brown",       "light grey",
                                       "dark grey", "light blue",    "light green", "light cyan",
                                       "light red", "light magenta", "yellow",      "white"};
  return colour >= 0 && colour <= 15 ? kNames[colour] : "?";
}

CheckResult format_check(const BoardFacts& facts) {
  CheckResult result;
  std::string& out = result.out;
  describe_configuration(facts, &out);
  describe_report(facts, &out);
  describe_colours(facts.config, &out);
  describe_protocols(facts.config, &out);
  describe_logs(facts, &out);
  describe_history(facts, &out);
  describe_archive(facts, &out);
  out += warnings_of(facts);
  result.err = first_failure(facts);
  // Must follow first_failure and precede verdict, which takes the status as given.
  result.status = result.err.empty() ? 0 : 1;
  out += verdict(facts, result.status);
  return result;
}

namespace {

// What the save would meet at path, as the save itself decided it.
OutputFacts output_facts(const std::string& path, const OutputProbe& probe,
                         const std::string& board) {
  const auto absolute = [&board](const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : board + "/" + name;
  };
  OutputFacts facts;
  facts.absolute = absolute(path);
  facts.directory = directory_of(absolute(probe.target));
  facts.state = probe.state;
  return facts;
}

// A step's refusal, noted unless an earlier step refused already.
void refuse(BoardFacts* facts, const std::string& message) {
  if (facts->refusal.empty()) facts->refusal = message;
}

// Each log read by the run's own reader (with its digest, for an --archive run), into counts
// that are thrown away, for what its bytes are: where a Ctrl-Z ends it, whether it is text.
void read_logs_as_the_run(const AnalyserRun& run, const std::vector<std::string>& names,
                          bool archived, BoardFacts* facts) {
  for (const std::string& name : names) {
    Analysis scratch;
    scratch.config = run.analysis.config;
    bool opened = true;
    std::string err;
    if (read_log(run.board, name, &scratch, &facts->logs, &err, nullptr, &opened, archived))
      continue;
    refuse(facts, err);
    LogFacts& log = facts->logs.emplace_back();
    log.name = name;
    log.readable = opened;
  }
}

// The rest of the --archive run's plan from the logs as read, and what it would do in DIR.
void plan_as_the_archive(const AnalyserRun& run, ArchiveRun* archive, BoardFacts* facts) {
  if (any_figures(log_warnings(facts->logs))) refuse(facts, kArchiveRefusesWarnings);
  if (facts->refusal.empty() && !archive->plan_logs(facts->logs, &facts->archive_error))
    refuse(facts, facts->archive_error);
  facts->archive_pending = archive->planned().pending;
  facts->archive_plan = archive->describe();
  const ArchiveMarker* marker = run.board.marker();
  if (marker != nullptr && run.board.unsettled().empty()) {
    facts->archive_plan.push_back(
        {"marker", run.board.marker_name() + " stands for the run of " + marked_run(*marker) +
                       "; the next --archive run removes it once that run is settled"});
  }
}

// The run's steps up to its counting, taken as the run takes them (the lock only tried), each
// refusal noted in facts->refusal (refuse).
void take_run_steps(AnalyserRun* run, const std::string& archive_dir, BoardFacts* facts) {
  refuse(facts, run->board.in_use());
  refuse(facts, run->board.unsettled());
  facts->archive_dir = archive_dir;
  const bool archived = !archive_dir.empty();
  if (archived && any_figures(run->warnings)) refuse(facts, kArchiveRefusesWarnings);
  std::string err;
  if (!check_outputs(run, archive_dir, true, &err)) refuse(facts, err);
  facts->report =
      output_facts(run->analysis.config.report_path, run->report_output, facts->directory);
  facts->history_output =
      output_facts(run->board.history_name(), run->history_output, facts->directory);
  // The run's own plan: what it would do in DIR, or its refusal word for word.
  ArchiveRun archive(archive_dir, run->board.shown_directory());
  const bool planned =
      archived && archive.plan(run->board.history_name(), run->history, run->board.log_names(),
                               read_clock(), &facts->archive_error);
  if (archived && !planned) refuse(facts, facts->archive_error);
  const std::vector<std::string>& names =
      planned ? archive.planned().to_count : run->board.log_names();
  read_logs_as_the_run(*run, names, archived, facts);
  // As count_logs marks them: a plain run warns, an --archive run's plan refuses.
  if (!archived) mark_shared_beginnings(run->board, &facts->logs);
  if (archived) plan_as_the_archive(*run, &archive, facts);
}

}  // namespace

int run_check(const std::string& archive_dir) {
  AnalyserRun run;
  run.quiet = true;
  std::string err;
  // Held while the board is looked at, so that what the check reads is not half of another
  // run's save; when another run holds it, the board is read all the same.
  if (!open_board(&run, Locking::kTry, &err, archive_dir)) {
    // The run's own message, as the run would give it: the lock comes first, then the marker.
    const std::string& first = !run.board.in_use().empty()      ? run.board.in_use()
                               : !run.board.unsettled().empty() ? run.board.unsettled()
                                                                : err;
    std::fprintf(stderr, "%s\n", about_board(run.board.shown_directory(), first).c_str());
    return 1;
  }
  look_for_mistakes(&run);
  BoardFacts facts;
  static_cast<BoardBeforeCount&>(facts) = run.seen;
  facts.directory = run.board.shown_directory();
  facts.in_use = run.board.in_use();
  take_run_steps(&run, archive_dir, &facts);

  const CheckResult result = format_check(facts);
  std::fputs(to_utf8(result.out).c_str(), stdout);
  // Standard output shows the board on its first line; standard error names it as a run does.
  std::fputs(about_board_lines(facts.directory, result.err).c_str(), stderr);
  if (std::fflush(stdout) != 0) return 1;
  return result.status;
}

}  // namespace vostrel
