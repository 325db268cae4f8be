// Finding, opening and reading the activity logs of a run. Every log is read by the fast
// scanner (fast_scan.h); what it must count is defined by the reference in tests/reference/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analyser/scan/analysis.h"
#include "analyser/scan/log_reading.h"
#include "analyser/scan/progress.h"
#include "store/board.h"

namespace vostrel {

// Opens a log of the current directory as the run opens one (open_regular_file); with info
// given, it receives the fstat of the descriptor.
int open_log(const std::string& path, struct stat* info = nullptr);

// What the run learnt about one log it read to its end.
struct LogFacts {
  std::string name;  // as the directory search gave it
  dev_t device = 0;  // of the descriptor read (fstat)
  ino_t inode = 0;
  int64_t size = 0;           // at open
  int64_t lines = 0;          // pieces counted, as the progress line numbers them
  int64_t ctrl_z_at = -1;     // offset of a Ctrl-Z that ended the log before its last byte
  int64_t control_bytes = 0;  // see LogReading
  // Read with the digest (an --archive run): the SHA-256 of the bytes read, and how many were
  // hashed, from the very read that counted them; "" and 0 otherwise.
  std::string sha256 = {};
  int64_t hashed = 0;
  std::string head = {};         // SHA-256 of its head (log_head.h), "" when it was not read whole
  std::string first_bytes = {};  // its first bytes, as log_head keeps them
  // Another log of the run that shares its head (mark_shared_beginnings), the one read first;
  // -1 for none. same_bytes: the two are byte for byte the same.
  int shares_with = -1;
  bool same_bytes = false;
  bool readable = true;  // false only from --check, for a log a run could not open
};

// The facts of a log read to its end: its name, the fstat of the descriptor read and what the
// reading found.
LogFacts log_facts(const std::string& name, const struct stat& info, const LogReading& reading);

// Reads the log name of the board into the analysis, with its progress line when progress is
// given, and appends its facts to *facts. False with the run's message in *err (one line
// without its newline) when it cannot be opened ("Cannot open input file.", *opened then
// false when given) or read.
// With digest, the log's SHA-256 is taken from the same read (LogFacts::sha256); a log whose
// bytes did not join up into one run of the file as it was read is refused as changed.
bool read_log(const Board& board, const std::string& name, Analysis* analysis,
              std::vector<LogFacts>* facts, std::string* err, ProgressDisplay* progress,
              bool* opened = nullptr, bool digest = false);

// Marks each log of logs (read whole, in reading order) whose head is that of a log read before
// it (shares_with); of two of the same size, the bytes are compared (both read again, rare:
// same_bytes, false too when one can no longer be read). Of a short log (log_head.h) and one
// that begins with its bytes, the one read later is marked.
void mark_shared_beginnings(const Board& board, std::vector<LogFacts>* logs);

// The logs names of the board, in that order, each opened, read and closed in turn, with the
// progress line on standard output unless show_progress is false (vostrel --quiet), and with
// their digests when digest. One entry per log read is appended to *facts. False when a log
// could not be opened or read; *err then holds read_log's message.
bool read_logs(const Board& board, const std::vector<std::string>& names, Analysis* analysis,
               std::vector<LogFacts>* facts, std::string* err, bool show_progress = true,
               bool digest = false);

}  // namespace vostrel
