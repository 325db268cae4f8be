// The order of one analyser run.
#include "analyser/run.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "analyser/archive/archive_run.h"
#include "analyser/report.h"
#include "analyser/scan/accounting.h"
#include "analyser/scan/analysis.h"
#include "analyser/scan/log_reader.h"
#include "console/clock.h"
#include "console/command_line.h"
#include "console/cp437.h"
#include "console/terminal.h"
#include "store/archive_manifest.h"
#include "store/board_message.h"
#include "store/config.h"
#include "store/history.h"
#include "store/ownership.h"
#include "store/paths.h"
#include "store/stats_record.h"

namespace vostrel {

bool open_board(AnalyserRun* run, Locking locking, std::string* err, const std::string& settling) {
  // An editor session saving while we count would lose our counts, or we its corrections.
  if (!run->board.open(".", locking, err, settling) ||
      !run->board.read_configuration(ConfigVariant::kAnalyser, &run->analysis.config, err,
                                     &run->seen.config_text) ||
      !run->board.read_history(&run->history, err))
    return false;
  run->analysis.stats = run->history.record;
  return true;
}

void look_for_mistakes(AnalyserRun* run) {
  run->seen = look_at_board(run->board, run->seen.config_text, run->analysis.config, run->history);
  run->warnings = board_warnings(run->seen);
}

namespace {

// The directory a path's file goes into, made absolute and with its links followed, or ""
// when it does not exist.
std::string real_directory(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(directory_of(path).c_str(), resolved) != nullptr ? resolved : "";
}

bool within(const std::string& path, const std::string& directory) {
  return !directory.empty() &&
         (path == directory ||
          (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           (directory == "/" || path[directory.size()] == '/')));
}

}  // namespace

bool check_outputs(AnalyserRun* run, const std::string& archive_dir, bool saves_history,
                   std::string* err) {
  const std::string& path = run->analysis.config.report_path;
  run->report_output = probe_output(path, Devices::kWrite);
  run->history_output = probe_output(run->board.history_name());
  const std::string cannot = "Cannot open output file :" + path;
  // Written over one of the board's own files, the report would destroy the figures or the
  // logs a run counts: refused before anything is counted.
  std::string what;
  if (run->board.is_own_file(run->report_output.target, &what)) {
    *err = cannot + ": it is " + without_controls(what) +
           "; line 2 of vostrel.cfg must name a file of the report's own";
    return false;
  }
  char resolved[PATH_MAX];
  if (!archive_dir.empty() && realpath(archive_dir.c_str(), resolved) != nullptr &&
      within(real_directory(run->report_output.target), resolved)) {
    *err = cannot + ": it is in the archive " + without_controls(archive_dir) +
           "; line 2 of vostrel.cfg must name a file outside it";
    return false;
  }
  // A file another user owns (one a root run of an older version made) says whose it is.
  const auto owned = [](const OutputProbe& probe) {
    return probe.state == OutputState::kFileNotWritable
               ? access_note(AT_FDCWD, probe.target, W_OK, probe.target, false)
               : std::string();
  };
  if (!run->report_output.writable()) {
    *err = cannot + owned(run->report_output);
    return false;
  }
  if (saves_history && !run->history_output.writable()) {
    *err = "Cannot open output file " + run->board.history_name() + owned(run->history_output);
    return false;
  }
  return true;
}

bool count_logs(AnalyserRun* run, const std::vector<std::string>& names, bool digest,
                std::string* err) {
  rebuild_cps_sums(&run->analysis);
  if (!read_logs(run->board, names, &run->analysis, &run->logs, err, !run->quiet, digest))
    return false;
  // A copy among the logs is a warning of a plain run; an --archive run refuses it by name
  // (ArchiveRun::plan_logs), as it does one counted before.
  if (!digest) mark_shared_beginnings(run->board, &run->logs);
  run->log_warnings = log_warnings(run->logs);
  finish_rates(&run->analysis);
  return true;
}

bool prepare_saves(AnalyserRun* run, std::string* err) {
  // The report first, as a run always wrote it: when both cannot be written, its message.
  return prepare_report(run->analysis, &run->report, err) &&
         prepare_history(run->analysis.stats, &run->history_file, err, run->board.history_name());
}

bool commit_history(AnalyserRun* run, std::string* err) {
  return vostrel::commit_history(&run->history_file, err, run->board.history_name());
}

bool commit_report(AnalyserRun* run, std::string* err) {
  return vostrel::commit_report(run->analysis, &run->report, err);
}

std::string saved_but(const std::string& undone) {
  return "The logs were counted and the history saved, but " + undone;
}

namespace {

// Lines (each with its newline) on standard error, each naming the board as every message of
// a run does.
void tell(const AnalyserRun& run, const std::string& lines) {
  std::fputs(about_board_lines(run.board.shown_directory(), lines).c_str(), stderr);
}

int failed(const AnalyserRun& run, const std::string& err) {
  tell(run, err + "\n");
  return 1;
}

// Prints the warnings (with --quiet those of figures only); true when one of them says figures
// would be counted wrong, which an unattended run does not count for good.
bool refuses_unattended(const AnalyserRun& run, const std::vector<Warning>& warnings,
                        std::string* err) {
  tell(run, to_utf8(run_warning_lines(warnings, run.quiet)));
  if (!any_figures(warnings)) return false;
  *err = kArchiveRefusesWarnings;
  return true;
}

// A run that took effect with something left undone: one line, its own status.
int unfinished(const AnalyserRun& run, const std::string& undone) {
  tell(run, saved_but(undone) + "\n");
  return kStatusSavedButUnfinished;
}

std::string report_not_written(const std::string& err) {
  return "the report was not written: " + err + "; vostrel --report writes it";
}

// The --archive run's steps up to its counting. All the archive does is decided before
// anything is written, and only then carried out: what becomes of a run cut short first, then,
// once the logs are counted (each hashed by the read that counts it), what the counted bytes
// allow.
bool plan_and_count(AnalyserRun* run, ArchiveRun* archive, const std::string& archive_dir,
                    const Timestamp& when, std::string* err) {
  look_for_mistakes(run);
  if (refuses_unattended(*run, run->warnings, err)) return false;
  if (!check_outputs(run, archive_dir, true, err) ||
      !archive->plan(run->board.history_name(), run->history, run->board.log_names(), when, err) ||
      !count_logs(run, archive->planned().to_count, true, err))
    return false;
  // What reading found is known only now; nothing has been written yet.
  return !refuses_unattended(*run, run->log_warnings, err) && archive->plan_logs(run->logs, err);
}

// Settles the run cut short, as planned, and removes the board's marker that stood for it.
bool settle_earlier_run(AnalyserRun* run, ArchiveRun* archive, std::string* err) {
  std::string said;
  if (!archive->settle(&said, err)) return false;
  if (!said.empty()) tell(*run, said + "\n");
  return run->board.marker() == nullptr || run->board.remove_marker(err);
}

// The new history and report, the board's marker and the run's directory, all before the
// history is put in place. *marked: the marker stands (the run archives a log).
bool prepare_archived_saves(AnalyserRun* run, ArchiveRun* archive, const std::string& archive_dir,
                            bool* marked, std::string* err) {
  if (!prepare_saves(run, err)) return false;
  // The marker first, before the run's directory and long before the history: from here on
  // until every log is archived, the logs in the board may have been counted, and only the
  // next --archive run into DIR can tell.
  *marked = archive->log_count() > 0;
  const auto marker = [&] {
    return ArchiveMarker{run->board.absolute(archive_dir), archive->planned().run_name};
  };
  if (*marked && !run->board.write_marker(marker(), err)) return false;
  if (!archive->prepare(encode_record(run->analysis.stats), err)) {
    // Nothing of the run is left in DIR: nothing to settle.
    std::string ignored;
    if (*marked) run->board.remove_marker(&ignored);
    return false;
  }
  // Another run directory than the one planned when that name was taken meanwhile.
  return !*marked || run->board.marker()->run == archive->planned().run_name ||
         run->board.write_marker(marker(), err);
}

// After the history is in place: the report, the logs moved, the marker removed. The run has
// taken effect: what fails from here on is left for the next --archive run, which finishes a
// run directory that is not complete. Returns the exit status.
int finish_archived(AnalyserRun* run, ArchiveRun* archive, bool marked) {
  std::string err, undone, said;
  if (!commit_report(run, &err)) undone = report_not_written(err);
  if (!archive->move_logs(&said, &err)) {
    undone += (undone.empty() ? "" : "; and ") + err + "; the next vostrel --archive run moves it";
  } else if (marked && !run->board.remove_marker(&err)) {
    undone +=
        (undone.empty() ? "" : "; and ") + err + "; the next vostrel --archive run removes it";
  }
  // A log that grew after it was counted: archived, said, and marked in the manifest.
  if (!said.empty()) tell(*run, said + "\n");
  if (!undone.empty()) return unfinished(*run, undone);
  std::string shown = archive->run_directory();
  if (!shown.empty() && shown[0] != '/') shown = run->board.shown_directory() + "/" + shown;
  const std::string summary = archive_summary(archive->log_count(), archive->line_count(), shown);
  std::fputs(summary.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The run with --archive DIR: the plain run's steps with the archive's around them.
int run_archived(AnalyserRun* run, const std::string& archive_dir) {
  const Timestamp when = read_clock();
  std::string err;
  if (!open_board(run, Locking::kTake, &err, archive_dir)) return failed(*run, err);
  ArchiveRun archive(archive_dir, run->board.shown_directory());
  bool marked = false;
  if (!plan_and_count(run, &archive, archive_dir, when, &err) ||
      !settle_earlier_run(run, &archive, &err) ||
      !prepare_archived_saves(run, &archive, archive_dir, &marked, &err) ||
      !commit_history(run, &err))
    return failed(*run, err);
  return finish_archived(run, &archive, marked);
}

}  // namespace

int run_analyser(const RunOptions& options) {
  if (!options.quiet) {
    clear_screen_if_terminal();
    std::fputs(kAnalyserBanner.c_str(), stderr);
  }

  AnalyserRun run;
  run.quiet = options.quiet;
  if (!options.archive_dir.empty()) return run_archived(&run, options.archive_dir);
  std::string err;
  if (!open_board(&run, Locking::kTake, &err)) return failed(run, err);
  look_for_mistakes(&run);
  const bool counted =
      check_outputs(&run, "", true, &err) && count_logs(&run, run.board.log_names(), false, &err);
  // Said, not acted upon: a run by hand does what it always did. Said after the progress line,
  // which a terminal shows on the row under the banner.
  tell(run, to_utf8(run_warning_lines(run.warnings, run.quiet) +
                    run_warning_lines(run.log_warnings, run.quiet)));
  if (!counted || !prepare_saves(&run, &err) || !commit_history(&run, &err))
    return failed(run, err);
  if (!commit_report(&run, &err)) return unfinished(run, report_not_written(err));
  return 0;
}

int run_report(bool quiet) {
  if (!quiet) {
    clear_screen_if_terminal();
    std::fputs(kAnalyserBanner.c_str(), stderr);
  }

  AnalyserRun run;
  run.quiet = quiet;
  std::string err;
  if (!open_board(&run, Locking::kTake, &err)) return failed(run, err);
  // The run's warnings about what this one uses, the configuration and the history; the
  // logs are none of its business.
  look_for_mistakes(&run);
  run.seen.log_names.clear();
  run.warnings = board_warnings(run.seen);
  tell(run, to_utf8(run_warning_lines(run.warnings, quiet)));
  if (!check_outputs(&run, "", false, &err)) return failed(run, err);
  // A run with no log to read: finish_rates keeps every loaded average and works out the
  // totals the report shows.
  rebuild_cps_sums(&run.analysis);
  finish_rates(&run.analysis);
  if (write_report(run.analysis, &err)) return 0;
  return failed(run, err);
}

}  // namespace vostrel
