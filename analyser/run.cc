// The order of one analyser run.
#include "analyser/run.h"

#include <cstdio>
#include <string>

#include "analyser/accounting.h"
#include "analyser/analysis.h"
#include "analyser/log_reader.h"
#include "analyser/report.h"
#include "console/cp437.h"
#include "console/terminal.h"
#include "store/board_files.h"
#include "store/config.h"
#include "store/history.h"
#include "store/history_lock.h"

namespace vostrel {

bool open_board(AnalyserRun& run, std::string* err) {
  // An editor session saving while we count would lose our counts, or we its corrections.
  // Taken first, so that a run which has to give way has read nothing.
  if (!run.lock.acquire(err)) return false;
  // A board from DOS names its files in upper case; the history is saved under its own name.
  if (!find_board_file(".", kConfigFile, &run.config_name, err) ||
      !find_board_file(".", kHistoryFile, &run.history_name, err))
    return false;
  if (!read_configuration(ConfigVariant::kAnalyser, run.analysis.config, err, run.config_name))
    return false;
  run.analysis.stats = load_history(run.history_name);
  return true;
}

void look_for_mistakes(AnalyserRun& run) {
  run.board =
      look_at_board(run.config_name, run.analysis.config, run.history_name, run.analysis.stats);
  run.warnings = board_warnings(run.board);
}

bool count_logs(AnalyserRun& run, std::string* err) {
  rebuild_cps_sums(run.analysis);
  if (!read_logs(run.analysis, nullptr, err)) return false;
  finish_rates(run.analysis);
  return true;
}

bool prepare_saves(AnalyserRun& run, std::string* err) {
  // The report first, as a run always wrote it: when both cannot be written, its message.
  return prepare_report(run.analysis, run.report, err) &&
         prepare_history(run.analysis.stats, run.history, err, run.history_name);
}

bool commit_saves(AnalyserRun& run, std::string* err) {
  return commit_history(run.history, err, run.history_name) &&
         commit_report(run.analysis, run.report, err);
}

int run_analyser() {
  clear_screen_if_terminal();
  std::fputs(kAnalyserBanner.c_str(), stderr);

  AnalyserRun run;
  std::string err;
  const auto failed = [&err] {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  };
  if (!open_board(run, &err)) return failed();
  look_for_mistakes(run);
  // Said, not acted upon: a run by hand does what it always did.
  std::fputs(to_utf8(warning_lines(run.warnings)).c_str(), stderr);
  if (count_logs(run, &err) && prepare_saves(run, &err) && commit_saves(run, &err)) return 0;
  return failed();
}

int run_report() {
  clear_screen_if_terminal();
  std::fputs(kAnalyserBanner.c_str(), stderr);

  AnalyserRun run;
  std::string err;
  if (open_board(run, &err)) {
    // The run's warnings about what this one uses, the configuration and the history; the
    // logs are none of its business.
    run.board =
        look_at_board(run.config_name, run.analysis.config, run.history_name, run.analysis.stats);
    run.board.log_names.clear();
    run.warnings = board_warnings(run.board);
    std::fputs(to_utf8(warning_lines(run.warnings)).c_str(), stderr);
    // A run with no log to read: finish_rates keeps every loaded average and works out the
    // totals the report shows.
    rebuild_cps_sums(run.analysis);
    finish_rates(run.analysis);
    if (write_report(run.analysis, &err)) return 0;
  }
  std::fprintf(stderr, "%s\n", err.c_str());
  return 1;
}

}  // namespace vostrel
