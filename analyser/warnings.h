// What a sysop most likely did not mean, found on the board: the likely mistakes that
// vostrel --check lists, that a run prints on standard error, and that make an unattended run
// refuse before it counts. One list, so that the check, the run and the refusal always agree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analyser/scan/log_reader.h"
#include "store/board.h"
#include "store/config.h"
#include "store/stats_record.h"

namespace vostrel {

enum class WarningKind {
  // Figures would be counted wrong or lost: lines that shift the configuration, a DOS report
  // path, an empty or blank-edged protocol name, a backup log, a history that is not a whole
  // record or has counters below zero, a log that ends early at a Ctrl-Z or is not text, a
  // log that begins as another of the run does.
  kFigures,
  // Nothing counted changes: how the report looks (a long name, a colour equal to the
  // background), or sample counts above 100, which a run caps as it always does.
  kLooks,
};

// Each likely mistake a warning can name, in the order man/vostrel.1 lists them.
enum class WarningId {
  kBoardNameEmpty,
  kConfigShort,
  kColourNotNumber,
  kProtocolEmpty,
  kProtocolBlankEdged,
  kDosReportPath,
  kBackupLog,
  kCtrlZ,
  kNotText,
  kSharedBeginning,
  kHistoryNotRecord,
  kNegativeCounters,
  kColourAsBackground,
  kBoardNameLong,
  kProtocolNameLong,
  kManySamples,
  kNoLogs,  // vostrel --check's own: a run without logs is no mistake, only of no use
};

// A warning's kind and the change to the board that makes it go away.
struct WarningRule {
  WarningId id;
  WarningKind kind;
  const char* fix;  // one line, ending the warning's line after "; "
};

// Every warning with its fix, in the order of WarningId: the one table the run, --check and
// the manual's list of warnings (a test reads man/vostrel.1) agree on.
std::span<const WarningRule> warning_rules();

const WarningRule& warning_rule(WarningId id);

struct Warning {
  Warning(WarningId what, std::string said)
      : id(what), kind(warning_rule(what).kind), text(std::move(said)) {}
  WarningId id;
  WarningKind kind;  // its rule's (warning_rule)
  std::string text;  // code page 437, one line, without "warning: ", its fix and a newline
};

// What is known of the board before any log is read.
struct BoardBeforeCount {
  std::string config_name;             // as found in the board (VOSTREL.CFG for vostrel.cfg)
  std::string config_text;             // as read: CRs dropped, cut at Ctrl-Z
  ConfigRecord config;                 // as the run reads it
  std::vector<std::string> log_names;  // the activity logs, in the order a run reads them
  std::string history_name;            // as found in the board
  bool history_present = false;
  int64_t history_size = 0;
  StatsRecord history;  // as the run loads it
};

// BoardBeforeCount from what the run has read of the board already.
BoardBeforeCount look_at_board(const Board& board, const std::string& config_text,
                               const ConfigRecord& config, const HistoryFile& history);

// The warnings known before counting, in the order --check lists them: the configuration and
// the report path, the logs' names, then the history.
std::vector<Warning> configuration_warnings(const BoardBeforeCount& board);
std::vector<Warning> history_warnings(const BoardBeforeCount& board);
// Both of the above, in that order.
std::vector<Warning> board_warnings(const BoardBeforeCount& board);

// The warnings of what reading the logs found, known only once they are read: a log that a
// Ctrl-Z ends before its last byte (how many bytes are not read), a log with control bytes
// other than CR, LF, tab and Ctrl-Z (how many), a log that shares its head with one read
// before it (LogFacts::shares_with: a copy of it, grown or cut short). In the order the logs
// were read.
std::vector<Warning> log_warnings(const std::vector<LogFacts>& logs);

// True for a path written for DOS: a drive letter ("C:") or a backslash.
bool looks_like_dos_path(const std::string& path);

// What lines 3 to 7 colour, for index 0 (line 3) to 4: "background", "frames", "titles",
// "labels", "numbers".
const char* colour_line_role(int index);

// True when any warning means figures counted wrong or lost.
bool any_figures(const std::vector<Warning>& warnings);

// "warning: <text>; <fix>\n" for each, as the run and --check print them (code page 437).
std::string warning_lines(const std::vector<Warning>& warnings);

// The lines of warning_lines a run prints: every warning, or with --quiet only those of
// figures, since a quiet run's standard error is the mail cron sends the sysop, and how the
// report looks is no news on every good night.
std::string run_warning_lines(const std::vector<Warning>& warnings, bool quiet);

}  // namespace vostrel
