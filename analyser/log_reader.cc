/*
 * Runs the logs of the current directory through the fast scanner, one after another, into a
 * single Analysis. The search gives a name, open_log a descriptor with its fstat, and log_facts
 * joins that fstat to what the reading found. The first log that fails ends the run, with the
 * counts and facts of earlier logs left in place.
 */
#include "analyser/log_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "analyser/fast_scan.h"
#include "analyser/log_search.h"
#include "analyser/progress.h"
#include "console/command_line.h"
#include "console/posix_io.h"

namespace vostrel {

int open_log(const std::string& path, struct stat* info) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat own;
  if (info == nullptr) info = &own;
  // Asking the descriptor, not the path, ties type and identity to the file actually read, even if
  // the name is replaced meanwhile.
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// In a log of 10 bytes a Ctrl-Z at offset 6 is reported as 6; in one of 5 bytes, offset 4 is the
// last byte and gives -1.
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
  return log;
}

bool read_logs(Analysis* analysis, std::vector<LogFacts>* facts, std::string* err,
               bool show_progress) {
  ProgressDisplay progress(!show_progress);
  LogSearch search;
  // Finding no log is a success that leaves the analysis untouched.
  if (!search.find_first()) return true;
  do {
    const std::string& name = search.name();
    struct stat info;
    const int fd = open_log(name, &info);
    if (fd < 0) {
      progress.finish();
      *err = "Cannot open input file.";
      return false;
    }
    progress.begin_log(name);
    const LogReading reading =
        fast_read_log(fd, analysis, [&progress](int64_t number) { progress.lines_read(number); });
    close(fd);
    if (!reading.ok) {
      progress.finish();
      *err =
          "Cannot read input file " + without_controls(name) + ": " + std::strerror(reading.error);
      return false;
    }
    progress.end_log(reading.last_line);
    if (facts != nullptr) facts->push_back(log_facts(name, info, reading));
  } while (search.find_next());
  progress.finish();
  return true;
}

}  // namespace vostrel
