// Keeps two runs from working on one history at the same time. Without it an editor session
// and a nightly analyser run in the same directory would each save over the other's work.
#pragma once

#include <string>

namespace vostrel {

// The message of a lock another run holds.
constexpr const char* kHistoryInUse =
    "vostrel.hst is in use by another vostrel or vostedit run; try again when it has ended";

// An exclusive advisory lock on the directory that holds the history. The history file itself
// is replaced by rename on every save, so a lock on it would not outlive the first save; the
// directory stays the same file from the load to the save.
class HistoryLock {
 public:
  HistoryLock() = default;
  ~HistoryLock();
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

  // Takes the lock on the directory without waiting. False with the message in *err (one
  // line, no newline): kHistoryInUse when another run holds it (*in_use then true, when
  // given), otherwise why the directory cannot be opened or locked. Nothing works on a board
  // unlocked.
  bool acquire(std::string* err, const std::string& directory = ".", bool* in_use = nullptr);
  // The same on a descriptor of the directory already open (it is duplicated, not taken).
  bool acquire_on(int directory_fd, const std::string& shown, std::string* err,
                  bool* in_use = nullptr);

 private:
  int fd_ = -1;
};

}  // namespace vostrel
