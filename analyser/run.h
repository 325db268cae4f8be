// One analyser run: configuration, history, every activity log, report, history again.
#pragma once

#include <string>
#include <vector>

#include "analyser/scan/analysis.h"
#include "analyser/scan/log_reader.h"
#include "analyser/warnings.h"
#include "console/build_info.h"
#include "store/atomic_file.h"
#include "store/board.h"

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

// A run that has saved the history has taken effect, and a failure after that point (the
// report's rename, moving a log into the archive) must not read as "nothing happened": it
// ends with this status of its own, never 1, so that nobody runs it again to count the night
// twice.
constexpr int kStatusSavedButUnfinished = 3;

// Why an --archive run counts nothing when a warning says figures would be counted wrong:
// nobody watches an unattended run.
constexpr const char* kArchiveRefusesWarnings =
    "--archive counts nothing while a warning above says figures would be counted wrong or lost";

// What one run holds from the lock to the saves. The run is these steps in this order; each
// returns false with the message in *err (one line, no newline) and the run then ends with
// status 1. Nothing of the board changes before commit_saves puts the history in place.
// vostrel --check takes the same steps up to the counting, so that it foretells each refusal
// with the run's own message.
struct AnalyserRun {
  Board board;  // the directory, its lock, its files
  Analysis analysis;
  HistoryFile history;                // as read
  BoardBeforeCount seen;              // what look_for_mistakes looked at
  std::vector<Warning> warnings;      // the likely mistakes found before counting
  std::vector<LogFacts> logs;         // every log count_logs read, in the order read
  std::vector<Warning> log_warnings;  // what reading them found (log_warnings)
  OutputProbe report_output;          // where and whether the report's save writes
  OutputProbe history_output;         // the same for the history
  PreparedFile history_file;          // the new history, written and flushed, not yet in place
  PreparedFile report;                // the new report likewise
  bool quiet = false;                 // no progress lines
};

struct RunOptions {
  bool quiet = false;       // --quiet: no banner, no progress lines
  std::string archive_dir;  // --archive DIR; empty for a run that moves nothing
};

// Opens the board (the current directory) and takes its lock as locking says, reads the
// configuration and the history. settling is the DIR of an --archive run ("" for any other
// run): while the board's marker of a run cut short stands, only the run into its DIR goes on.
bool open_board(AnalyserRun* run, Locking locking, std::string* err,
                const std::string& settling = "");

// Looks for likely mistakes before any log is read (board_warnings): fills run->seen and
// run->warnings. A plain run prints them and goes on; a run that must not count what the sysop
// did not mean refuses when any_figures(run->warnings).
void look_for_mistakes(AnalyserRun* run);

// Where the run will write: the report path may name none of the board's own files (its
// configuration, its history, a log) and no place in the archive (archive_dir, "" for none),
// and the report (and the history, when saves_history) must be writable where their saves
// write them. Decided before anything is counted; nothing is written.
bool check_outputs(AnalyserRun* run, const std::string& archive_dir, bool saves_history,
                   std::string* err);

// Reads the logs names of the board (all of them for a plain run) into the record, with
// their digests when digest (an --archive run), and finishes the rates; fills run->logs and
// run->log_warnings. Without digest, the logs that begin as another does are marked first
// (mark_shared_beginnings), for the warning; an --archive run's plan refuses them.
bool count_logs(AnalyserRun* run, const std::vector<std::string>& names, bool digest,
                std::string* err);

// Writes the new report and the new history to their temporaries, both flushed; neither old
// file is touched. A step that must happen before the run takes effect (a record of what the
// run is about to save) goes between this and commit_history.
bool prepare_saves(AnalyserRun* run, std::string* err);

// Puts the history in place: the one moment the run takes effect. A failure leaves both old
// files.
bool commit_history(AnalyserRun* run, std::string* err);

// After commit_history: puts the report in place. A failure leaves the new history with the
// old report; the message then says the logs were counted (the run ends with
// kStatusSavedButUnfinished).
bool commit_report(AnalyserRun* run, std::string* err);

// The one line of a run that took effect but left something undone: what, and how it is
// done.
std::string saved_but(const std::string& undone);

// The whole run; returns the exit status. With an archive directory, the run first settles an
// earlier --archive run that was cut short (and removes the board's marker of it), refuses when a
// likely mistake would count figures wrong, when a log cannot be moved or was counted before, puts
// the board's marker in place and records what it is about to save in a run directory under DIR
// before the history is put in place, and moves the logs there after, removing the marker once they
// all are.
int run_analyser(const RunOptions& options = {});

// vostrel --report: the run without its logs and without the history's save. The report is
// the one a run would write for the history as it stands with no log to read; the history
// and every log are left as they are. quiet leaves out the banner, as in a quiet run.
// Returns the exit status.
int run_report(bool quiet);

}  // namespace vostrel
