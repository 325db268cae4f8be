// vostrel --check: what a run would make of the board, and what the sysop most likely did not
// mean, without writing anything (no lock, no history, no report).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/atomic_file.h"
#include "store/config.h"
#include "store/stats_record.h"

namespace vostrel {

struct OutputFacts {
  std::string absolute;   // the path made absolute against the board's directory
  std::string directory;  // the directory the file goes into, absolute
  OutputState state = OutputState::kWritable;
};

struct LogFacts {
  std::string name;
  int64_t size = 0;
  bool readable = true;  // the run could open it
};

// Everything the check looked at, gathered by the thin I/O of run_check.
struct BoardFacts {
  std::string directory;  // the board's directory, absolute
  std::string config_name;
  std::string config_text;  // as read: CRs dropped, cut at Ctrl-Z
  ConfigRecord config;      // as the run reads it
  OutputFacts report;
  std::vector<LogFacts> logs;  // in the order a run reads them
  std::string history_name;
  bool history_present = false;
  bool history_regular = true;  // a regular file (or none): one the run reads and replaces
  int64_t history_size = 0;
  StatsRecord history;  // as the run loads it
  OutputFacts history_output;
};

struct CheckResult {
  std::string out;  // the board as a run sees it, then the warnings (code page 437 text)
  std::string err;  // the run's own message when it would fail, else ""
  int status = 0;   // 0 when a run would succeed, 1 when it would fail
};

// The colour name of a PC text colour 0 to 15 ("light cyan").
const char* colour_name(int colour);

// True for a path written for DOS: a drive letter ("C:") or a backslash.
bool looks_like_dos_path(const std::string& path);

// The check's report from the gathered facts.
CheckResult format_check(const BoardFacts& facts);

// The whole check in the current directory; returns the exit status.
int run_check();

}  // namespace vostrel
