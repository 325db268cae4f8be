/*
 * Holds an exclusive flock on a directory for as long as the object lives. acquire opens the
 * directory by path and hands the descriptor to acquire_on, which locks a duplicate and keeps it
 * in fd_. Both return at once when fd_ is already set, and the destructor's close lets the lock
 * go.
 */
#include "store/history_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/command_line.h"

namespace vostrel {

HistoryLock::~HistoryLock() {
  if (fd_ >= 0) close(fd_);
}

bool HistoryLock::acquire(std::string* err, const std::string& directory, bool* in_use) {
  if (fd_ >= 0) return true;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (in_use != nullptr) *in_use = false;
    *err = "Cannot open the board directory " + without_controls(directory) + ": " +
           std::strerror(errno);
    return false;
  }
  const bool locked = acquire_on(fd, directory, err, in_use);
  // A flock belongs to the open file description, which the duplicate in fd_ shares, so closing
  // this descriptor does not drop the lock.
  close(fd);
  return locked;
}

bool HistoryLock::acquire_on(int directory_fd, const std::string& shown, std::string* err,
                             bool* in_use) {
  if (in_use != nullptr) *in_use = false;
  if (fd_ >= 0) return true;
  // A descriptor of its own: the lock belongs to it and ends with it.
  const int fd = fcntl(directory_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    *err =
        "Cannot lock the board directory " + without_controls(shown) + ": " + std::strerror(errno);
    return false;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      if (in_use != nullptr) *in_use = true;
      *err = kHistoryInUse;
    } else {
      *err = "Cannot lock the board directory " + without_controls(shown) + ": " +
             std::strerror(error);
    }
    return false;
  }
  // Set only once the lock is held, so a failed call leaves the object ready for another try.
  fd_ = fd;
  return true;
}

}  // namespace vostrel
