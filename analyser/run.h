// One analyser run: configuration, history, every activity log, report, history again.
#pragma once

#include <string>
#include <vector>

#include "analyser/analysis.h"
#include "analyser/log_reader.h"
#include "analyser/warnings.h"
#include "console/build_info.h"
#include "store/atomic_file.h"
#include "store/history_lock.h"

namespace vostrel {

// The banner on standard error, three lines and an empty one. "Version 1.2" is the banner's
// fixed text, not the package's version: sysops' scripts and logs expect it as it stands.
inline const std::string kAnalyserBanner =
    std::string(
        " Activity log analyser for Wildcat Ver 3.xx Version 1.2\n"
        " Built ") +
    build_date() +
    " for Linux\n"
    " Written by the Vostrel developers for Wildcat sysops\n"
    "\n";

// What one run holds from the lock to the saves. The run is these steps in this order; each
// returns false with the message in *err (one line, no newline) and the run then ends with
// status 1. Nothing of the board changes before commit_saves puts the history in place.
struct AnalyserRun {
  HistoryLock lock;
  std::string config_name;   // vostrel.cfg as it stands in the board (VOSTREL.CFG from DOS)
  std::string history_name;  // vostrel.hst likewise; the history is saved under this name
  Analysis analysis;
  BoardBeforeCount board;             // what look_for_mistakes looked at
  std::vector<Warning> warnings;      // the likely mistakes found before counting
  std::vector<LogFacts> logs;         // every log count_logs read, in the order read
  std::vector<Warning> log_warnings;  // what reading them found (log_warnings)
  PreparedFile history;               // the new history, written and flushed, not yet in place
  PreparedFile report;                // the new report likewise
  bool quiet = false;                 // no progress lines
};

struct RunOptions {
  bool quiet = false;       // --quiet: no banner, no progress lines
  std::string archive_dir;  // --archive DIR; empty for a run that moves nothing
};

// Takes the history lock, finds the board's files, reads the configuration and the history.
bool open_board(AnalyserRun* run, std::string* err);

// Looks for likely mistakes before any log is read (board_warnings): fills run->board and
// run->warnings. A plain run prints them and goes on; a run that must not count what the sysop
// did not mean refuses when any_figures(run->warnings).
void look_for_mistakes(AnalyserRun* run);

// Reads every activity log into the record and finishes the rates; fills run->logs and
// run->log_warnings.
bool count_logs(AnalyserRun* run, std::string* err);

// Writes the new report and the new history to their temporaries, both flushed; neither old
// file is touched. A step that must happen before the run takes effect (a record of what the
// run is about to save) goes between this and commit_saves.
bool prepare_saves(AnalyserRun* run, std::string* err);

// Puts the history in place, then the report. The history's rename is the one moment the run
// takes effect: a failure before it leaves both old files; a failure after it leaves the new
// history with the old report (the next run writes the report again).
bool commit_saves(AnalyserRun* run, std::string* err);

// The whole run; returns the exit status. With an archive directory, the run first settles an
// earlier --archive run that was cut short, refuses when a likely mistake would count figures
// wrong, when a log cannot be moved or was counted before, records what it is about to save in
// a run directory under DIR before the history is put in place, and moves the logs there
// after.
int run_analyser(const RunOptions& options = {});

// vostrel --report: the run without its logs and without the history's save. The report is
// the one a run would write for the history as it stands with no log to read; the history
// and every log are left as they are. Returns the exit status.
int run_report();

}  // namespace vostrel
