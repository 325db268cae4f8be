// The file work of vostrel --archive DIR around the run: settling a run that was cut short,
// the checks before anything is counted, the run's directory before the history is saved,
// and moving the logs after.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analyser/archive.h"
#include "analyser/log_reader.h"
#include "console/clock.h"

namespace vostrel {

// A run directory of DIR that is not complete, and what the next --archive run does with it.
struct PendingRun {
  std::string directory;  // DIR/name
  Manifest manifest;
  PendingAction action = PendingAction::kRefuse;
};

// Looks for the newest run directory of archive_dir that is not complete, and decides what
// becomes of it from the history now (history_name in the board, the current directory).
// False with *err when DIR or a manifest cannot be read; *found false when every run is
// complete (or DIR does not exist yet). Nothing is changed.
bool find_pending_run(const std::string& archive_dir, const std::string& history_name,
                      PendingRun* pending, bool* found, std::string* err);

class ArchiveRun {
 public:
  explicit ArchiveRun(std::string archive_dir) : archive_dir_(std::move(archive_dir)) {}

  // Finishes or undoes a run that was cut short; *said is the one line that tells what was done
  // ("" when there was nothing to do). False with *err when it must refuse; nothing is done then.
  bool settle_pending(const std::string& history_name, std::string* said, std::string* err);

  // Before anything is counted: every log in names (the board's logs, in the order the run
  // reads them) can be moved into DIR and was not counted before; hashes each.
  bool check_logs(const std::vector<std::string>& names, std::string* err);

  // After counting: the run read the very files that were hashed, whole.
  bool match_counted(const std::vector<LogFacts>& counted, std::string* err);

  // The history as it is before the run, read whole; false with *err when it cannot be read.
  bool read_history_before(const std::string& history_name, std::string* err);

  // Makes the run's directory with the history copy and the manifest, flushed to disk, and
  // checks that no log changed since it was hashed. Called once the history about to be saved
  // is known, before it is put in place. Does nothing when there is no log.
  bool prepare(const std::string& history_after, const Timestamp& when, std::string* err);

  // After the history is in place: moves every log into the run's directory and marks it
  // complete. False with *err naming the first log that could not be moved.
  bool move_logs(std::string* err);

  size_t log_count() const { return logs_.size(); }
  int64_t line_count() const;
  const std::string& run_directory() const { return run_directory_; }

 private:
  struct Log {
    std::string name;
    bool link = false;
    dev_t entry_device = 0;  // of the name itself (the link when it is one)
    ino_t entry_inode = 0;
    dev_t device = 0;  // of the file read
    ino_t inode = 0;
    int64_t size = 0;
    std::string sha256;
    int64_t lines = 0;
    int64_t ctrl_z_at = -1;
  };
  bool still_the_file_read(const Log& log, bool size_too) const;

  std::string archive_dir_;
  std::string history_name_;
  std::string history_before_;  // bytes
  bool had_history_ = false;
  std::vector<Log> logs_;
  Manifest manifest_;
  std::string run_directory_;
};

}  // namespace vostrel
