// vostrel --archive DIR: every log a run counted is moved into a directory of that run under
// DIR, beside the history as it was before the run and a manifest of what was counted, so that
// no log is ever counted twice and any run can be undone by hand.
//
// A run directory is DIR/YYYY-MM-DD (the local date of the run), DIR/YYYY-MM-DD.2 for the
// second run of that day, and so on. It is made under a hidden name, filled with the history
// copies and the manifest, flushed, and only then renamed to its own name; the history is saved
// after that. A run directory is complete when its manifest ends in the line "complete",
// written once every log is in it. The next run settles a run directory of its board that is
// not complete (from version 3 on a manifest names its board; another board's is left alone)
// by the history itself: the history the manifest says the run saved means the run took
// effect (its logs are moved on); the history from before the run means it never did (the
// directory is taken away); any other history is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"

namespace vostrel {

constexpr const char* kManifestFile = "MANIFEST";

// Beside the copy of the history before the run, the run directory keeps the history the run
// saved under the history's name with this added ("vostrel.hst.after"), so that what the run
// added is known even when the history is edited before the next run.
constexpr const char* kHistoryAfterSuffix = ".after";

// The name of that copy for a history name of the board.
std::string history_after_name(const std::string& history_name);

// A manifest lists one log a line, and a board has a few logs, a few hundred at the very most;
// 4 MiB is some 30000 of them, more than any board ever holds, so a manifest past it is not
// one a run wrote and is refused unread.
constexpr int64_t kManifestLimit = int64_t{4} << 20;

// "YYYY-MM-DD" of a clock reading.
std::string run_date(const Timestamp& when);

// A run directory's name split: "2026-12-24" is sequence 1, "2026-12-24.2" sequence 2. False
// for any other name (a sequence below 2 or with a leading zero among them).
bool parse_run_directory_name(std::string_view name, std::string* date, int* sequence);

// The name for a new run on date, given every name already in DIR: the date alone for the
// first run of the day, otherwise the date and one more than the highest sequence taken. When
// the highest is the last there is (.999999), the lowest one free, so that a name never blocks
// the day; "" only when every sequence of the day is taken.
std::string next_run_directory_name(const std::string& date, const std::vector<std::string>& taken);

// True when run directory a comes before b: by date, then by sequence. Both must parse.
bool run_directory_before(std::string_view a, std::string_view b);

// A log as the manifest lists it.
struct ManifestLog {
  std::string name;
  int64_t size = 0;
  std::string sha256;
  int64_t lines = 0;       // pieces the run counted, as its progress line numbers them
  int64_t ctrl_z_at = -1;  // offset of the Ctrl-Z that ended the log, -1 when none did
  // The bytes archived when the log grew between its counting and its move (the rest, past
  // size, were not counted); -1 when it did not.
  int64_t archived_size = -1;
  // SHA-256 of the log's head (log_head.h); "" in a manifest of version 1 or 2, whose logs are
  // known again only as exact copies, and "-" in the head column of one that lists such a log
  // (a run cut short that a later vostrel finished).
  std::string head = {};
};

struct Manifest {
  // The board's directory, absolute, as the run saw it; "" in a manifest of version 1 or 2,
  // which names no board.
  std::string board;
  std::string history_name;    // the history's name in the board ("vostrel.hst")
  std::string history_before;  // SHA-256 of the history before the run, "" when there was none
  std::string history_after;   // SHA-256 of the history the run saves
  std::vector<ManifestLog> logs;
  bool complete = false;  // every log is in the run directory
};

// False for a name the manifest cannot hold on its line: empty, or with a control byte.
bool manifest_can_name(std::string_view name);

// True for a name a manifest may list as a log: the plain name of an activity log
// (is_activity_log_name), no "/", no "..", no control byte. A manifest naming anything else
// is damaged: its names are joined to the board's and the run directory's, so they must
// stay in them.
bool is_manifest_log_name(std::string_view name);

// The first line of a manifest, with its format and version. A manifest of version 1 began
// with the line kManifestHeaderV1 instead, and is read as well, as is one of version 2 (no
// head column); from version 3 on a manifest names its board and each log's head.
constexpr const char* kManifestVersionLine = "# vostrel --archive manifest 3";
constexpr const char* kManifestHeaderV1 =
    "# vostrel --archive: what one run counted (see vostrel(1))";

std::string format_manifest(const Manifest& manifest);

// False with one line in *err (without a newline) when text is not a manifest.
bool parse_manifest(std::string_view text, Manifest* manifest, std::string* err);

// What the next --archive run does with a run directory that is not complete, decided by the
// SHA-256 of the history now ("" when there is none).
enum class PendingAction {
  kFinish,  // the run saved its history: its logs still in the board are moved on
  kUndo,    // the run never saved it: the directory is taken away, the logs stay in the board
  kRefuse,  // the history has changed since: nothing is done until the sysop decides
};

PendingAction decide_pending(const Manifest& manifest, const std::string& history_now);

// One line (no newline) for vostrel --check about a run directory that is not complete:
// what the next --archive run will do. run_directory is shown as given.
std::string describe_pending(PendingAction action, const std::string& run_directory,
                             const std::string& history_name);

// The one line a successful --archive run prints on standard output (with its newline).
// run_directory is "" when the run read no log and made no directory.
std::string archive_summary(size_t logs, int64_t lines, const std::string& run_directory);

}  // namespace vostrel
