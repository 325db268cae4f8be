/*
 * Takes a non-blocking flock on a descriptor of the directory and keeps that descriptor in fd_, so
 * the lock lasts until the destructor closes it.
 */
#include "store/history_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vostrel {

HistoryLock::~HistoryLock() {
  if (fd_ >= 0) close(fd_);
}

bool HistoryLock::acquire(std::string* err, const std::string& directory) {
  if (fd_ >= 0) return true;
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // close may change errno, so the reason flock failed is kept first.
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      *err =
          "vostrel.hst is in use by another vostrel or vostedit run; try again when it has ended";
      return false;
    }
    return true;  // locks not supported here
  }
  fd_ = fd;
  return true;
}

}  // namespace vostrel
