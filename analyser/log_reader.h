// Finding, opening and reading the activity logs of a run. Every log is read by the fast
// scanner (fast_scan.h); what it must count is defined by the reference in analyser/reference/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analyser/analysis.h"
#include "analyser/log_reading.h"

namespace vostrel {

// Opens a log for reading. Anything but a regular file (a FIFO or directory put in its place
// after the search) is refused at once, without blocking. Returns the descriptor or -1; with
// info given, it receives the fstat of the descriptor.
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
  bool readable = true;       // false only from --check, for a log a run could not open
};

// The facts of a log read to its end: its name, the fstat of the descriptor read and what the
// reading found.
LogFacts log_facts(const std::string& name, const struct stat& info, const LogReading& reading);

// Every activity log of the current directory, in the byte order of the names, each opened,
// read and closed in turn, with the progress line on standard output. With facts given, one
// entry per log read is appended to it, in the order read. False when a log could not be
// opened or read; *err then holds the message, one line without its newline. show_progress
// false: no progress line at all (vostrel --quiet).
bool read_logs(Analysis* analysis, std::vector<LogFacts>* facts, std::string* err,
               bool show_progress = true);

}  // namespace vostrel
