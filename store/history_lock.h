// Keeps two runs from working on one history at the same time. Without it an editor session
// and a nightly analyser run in the same directory would each save over the other's work.
#pragma once

#include <string>

namespace vostrel {

// An exclusive advisory lock on the directory that holds the history. The history file itself
// is replaced by rename on every save, so a lock on it would not outlive the first save; the
// directory stays the same file from the load to the save.
class HistoryLock {
 public:
  HistoryLock() = default;
  ~HistoryLock();
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

  // Takes the lock without waiting. When another run holds it, returns false with the message
  // in *err (one line, no newline). A directory that cannot be opened for locking is not an
  // error: the run goes on unlocked, as it would on a system without locks.
  bool acquire(std::string* err, const std::string& directory = ".");

 private:
  int fd_ = -1;
};

}  // namespace vostrel
