// vostrel --check: what a run would make of the board, and what the sysop most likely did not
// mean, without writing anything (no history, no report; the lock only tried).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analyser/archive/archive_run.h"
#include "analyser/scan/log_reader.h"
#include "analyser/warnings.h"
#include "store/archive_manifest.h"
#include "store/atomic_file.h"
#include "store/config.h"
#include "store/stats_record.h"

namespace vostrel {

// Where a run's save would write and whether it could, as the save itself decides it.
struct OutputFacts {
  std::string absolute;   // the path made absolute against the board's directory
  std::string directory;  // the directory the file really goes into (links followed), absolute
  OutputState state = OutputState::kWritable;
};

// Everything the check looked at, gathered by the thin I/O of run_check: what the warnings
// look at, and the check's own findings.
struct BoardFacts : BoardBeforeCount {
  std::string directory;  // the board's directory, absolute
  OutputFacts report;
  std::vector<LogFacts> logs;  // in the order a run reads them, each read as the run reads it
  OutputFacts history_output;
  std::string in_use;  // the lock's message when another run holds it now, else ""
  // With --archive DIR: DIR, and what an --archive run would do there (its plan).
  std::string archive_dir;
  std::string archive_error;     // the plan's refusal, the run's own message
  bool archive_pending = false;  // a run there was cut short
  std::vector<PlanLine> archive_plan;
  // The run's own message for the first of its steps that would refuse, taken by the run's
  // own code in the run's order; "" when a run would succeed.
  std::string refusal;
};

struct CheckResult {
  std::string out;  // the board as a run sees it, then the warnings (code page 437 text)
  std::string err;  // the run's own message when it would fail, else ""
  int status = 0;   // 0 when a run would succeed, 1 when it would fail
};

// The colour name of a PC text colour 0 to 15 ("light cyan").
const char* colour_name(int colour);

// The check's report from the gathered facts.
CheckResult format_check(const BoardFacts& facts);

// The whole check in the current directory; returns the exit status.
// archive_dir: the DIR of --archive DIR given beside --check, or "".
int run_check(const std::string& archive_dir = "");

}  // namespace vostrel
