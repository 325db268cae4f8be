/*
 * Turns log names into counts and per-log facts. Each name is opened through the board, scanned
 * into the caller's Analysis and closed before the next one starts, and a LogFacts entry is added
 * once the reading has passed its checks. The first log that fails ends the whole series with a
 * message in *err.
 */
#include "analyser/log_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "analyser/fast_scan.h"
#include "analyser/progress.h"
#include "console/command_line.h"
#include "console/posix_io.h"
#include "store/whole_file.h"

namespace vostrel {

int open_log(const std::string& path, struct stat* info) {
  struct stat own;
  return open_regular_file(AT_FDCWD, path, info != nullptr ? info : &own);
}

// The offset counts from 0, so in a log of 100 bytes a Ctrl-Z at 99 is recorded as -1, while one
// at 40 is kept as 40.
LogFacts log_facts(const std::string& name, const struct stat& info, const LogReading& reading) {
  LogFacts log;
  log.name = name;
  log.device = info.st_dev;
  log.inode = info.st_ino;
  log.size = info.st_size;
  log.lines = reading.last_line;
  // A Ctrl-Z as the very last byte is how DOS ends a text file; one before it hides the rest.
  log.ctrl_z_at =
      reading.ctrl_z_at >= 0 && reading.ctrl_z_at + 1 < log.size ? reading.ctrl_z_at : -1;
  log.control_bytes = reading.control_bytes;
  log.sha256 = reading.sha256;
  log.hashed = reading.bytes_hashed;
  return log;
}

// progress and opened may be null; facts and err are used unchecked.
bool read_log(const Board& board, const std::string& name, Analysis* analysis,
              std::vector<LogFacts>* facts, std::string* err, ProgressDisplay* progress,
              bool* opened, bool digest) {
  struct stat info;
  const int fd = board.open_log(name, &info);
  // Set before the first return, so a caller can tell a log that would not open from one that
  // failed later.
  if (opened != nullptr) *opened = fd >= 0;
  if (fd < 0) {
    *err = "Cannot open input file.";
    return false;
  }
  if (progress != nullptr) progress->begin_log(name);
  ScanOptions options;
  options.digest = digest;
  const LogReading reading = fast_read_log(
      fd, analysis,
      [progress](int64_t number) {
        if (progress != nullptr) progress->lines_read(number);
      },
      options);
  // Closing ahead of the checks releases the descriptor on every path below. The message uses the
  // error stored in the reading, not errno, which close could change.
  close(fd);
  if (!reading.ok) {
    *err = "Cannot read input file " + without_controls(name) + ": " + std::strerror(reading.error);
    return false;
  }
  if (digest && reading.sha256.empty()) {
    *err = without_controls(name) + " changed while it was read; nothing saved";
    return false;
  }
  if (progress != nullptr) progress->end_log(reading.last_line);
  facts->push_back(log_facts(name, info, reading));
  return true;
}

bool read_logs(const Board& board, const std::vector<std::string>& names, Analysis* analysis,
               std::vector<LogFacts>* facts, std::string* err, bool show_progress, bool digest) {
  ProgressDisplay progress(!show_progress);
  for (const std::string& name : names) {
    // Entries of logs read before the failure stay in facts, so a caller must go by the return
    // value and not by what the vector holds.
    if (!read_log(board, name, analysis, facts, err, &progress, nullptr, digest)) {
      progress.finish();
      return false;
    }
  }
  progress.finish();
  return true;
}

}  // namespace vostrel
