// The order of one analyser run.
#include "analyser/run.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "analyser/accounting.h"
#include "analyser/analysis.h"
#include "analyser/archive.h"
#include "analyser/archive_run.h"
#include "analyser/log_reader.h"
#include "analyser/report.h"
#include "console/clock.h"
#include "console/cp437.h"
#include "console/terminal.h"
#include "store/board_files.h"
#include "store/config.h"
#include "store/history.h"
#include "store/history_lock.h"
#include "store/stats_record.h"

namespace vostrel {

bool open_board(AnalyserRun* run, std::string* err) {
  // An editor session saving while we count would lose our counts, or we its corrections.
  // Taken first, so that a run which has to give way has read nothing.
  if (!run->lock.acquire(err)) return false;
  // A board from DOS names its files in upper case; the history is saved under its own name.
  if (!find_board_file(".", kConfigFile, &run->config_name, err) ||
      !find_board_file(".", kHistoryFile, &run->history_name, err))
    return false;
  if (!read_configuration(ConfigVariant::kAnalyser, &run->analysis.config, err, run->config_name))
    return false;
  run->analysis.stats = load_history(run->history_name);
  return true;
}

void look_for_mistakes(AnalyserRun* run) {
  run->board =
      look_at_board(run->config_name, run->analysis.config, run->history_name, run->analysis.stats);
  run->warnings = board_warnings(run->board);
}

bool count_logs(AnalyserRun* run, std::string* err) {
  rebuild_cps_sums(&run->analysis);
  if (!read_logs(&run->analysis, &run->logs, err, !run->quiet)) return false;
  run->log_warnings = log_warnings(run->logs);
  finish_rates(&run->analysis);
  return true;
}

bool prepare_saves(AnalyserRun* run, std::string* err) {
  // The report first, as a run always wrote it: when both cannot be written, its message.
  return prepare_report(run->analysis, &run->report, err) &&
         prepare_history(run->analysis.stats, &run->history, err, run->history_name);
}

bool commit_saves(AnalyserRun* run, std::string* err) {
  return commit_history(&run->history, err, run->history_name) &&
         commit_report(run->analysis, &run->report, err);
}

namespace {

int failed(const std::string& err) {
  std::fprintf(stderr, "%s\n", err.c_str());
  return 1;
}

// Prints the warnings; true when one of them says figures would be counted wrong, which an
// unattended run does not count for good.
bool refuses_unattended(const std::vector<Warning>& warnings, std::string* err) {
  std::fputs(to_utf8(warning_lines(warnings)).c_str(), stderr);
  if (!any_figures(warnings)) return false;
  *err =
      "--archive counts nothing while a warning above says figures would be counted wrong or "
      "lost";
  return true;
}

// The run with --archive DIR: the plain run's steps with the archive's around them.
int run_archived(AnalyserRun* run, const std::string& archive_dir) {
  const Timestamp when = read_clock();
  ArchiveRun archive(archive_dir);
  std::string err, said;
  if (!open_board(run, &err)) return failed(err);
  look_for_mistakes(run);
  if (refuses_unattended(run->warnings, &err)) return failed(err);
  // All the archive does is decided first, for the logs the warnings looked at, and only then
  // carried out.
  std::vector<LogDigest> digests;
  if (!digest_logs(run->board.log_names, &digests, &err) ||
      !archive.plan(run->history_name, digests, when, &err) || !archive.settle(&said, &err))
    return failed(err);
  if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
  if (!count_logs(run, &err)) return failed(err);
  // What reading found is known only now; nothing has been written yet.
  if (refuses_unattended(run->log_warnings, &err)) return failed(err);
  if (!archive.match_counted(run->logs, &err) || !prepare_saves(run, &err) ||
      !archive.prepare(encode_record(run->analysis.stats), &err) || !commit_saves(run, &err))
    return failed(err);
  // The run has taken effect; a log that cannot be moved now is moved by the next run.
  if (!archive.move_logs(&said, &err)) return failed(err);
  // A log that grew after it was counted: archived, said, and marked in the manifest.
  if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
  std::string shown = archive.run_directory();
  if (!shown.empty() && shown[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) shown = std::string(cwd) + "/" + shown;
  }
  const std::string summary = archive_summary(archive.log_count(), archive.line_count(), shown);
  std::fputs(summary.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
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
  if (!open_board(&run, &err)) return failed(err);
  look_for_mistakes(&run);
  const bool counted = count_logs(&run, &err);
  // Said, not acted upon: a run by hand does what it always did. Said after the progress line,
  // which a terminal shows on the row under the banner.
  std::fputs(to_utf8(warning_lines(run.warnings) + warning_lines(run.log_warnings)).c_str(),
             stderr);
  if (counted && prepare_saves(&run, &err) && commit_saves(&run, &err)) return 0;
  return failed(err);
}

int run_report() {
  clear_screen_if_terminal();
  std::fputs(kAnalyserBanner.c_str(), stderr);

  AnalyserRun run;
  std::string err;
  if (open_board(&run, &err)) {
    // The run's warnings about what this one uses, the configuration and the history; the
    // logs are none of its business.
    run.board =
        look_at_board(run.config_name, run.analysis.config, run.history_name, run.analysis.stats);
    run.board.log_names.clear();
    run.warnings = board_warnings(run.board);
    std::fputs(to_utf8(warning_lines(run.warnings)).c_str(), stderr);
    // A run with no log to read: finish_rates keeps every loaded average and works out the
    // totals the report shows.
    rebuild_cps_sums(&run.analysis);
    finish_rates(&run.analysis);
    if (write_report(run.analysis, &err)) return 0;
  }
  return failed(err);
}

}  // namespace vostrel
