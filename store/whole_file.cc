/*
 * Reads a file into memory after checking, on the open descriptor, that it is regular and within
 * the limit. read_whole_file() opens through open_regular_file(), turns a failure's errno into a
 * phrase or the missing flag, and otherwise hands the descriptor to read_whole_descriptor(). It
 * closes that descriptor itself, whether or not the read succeeded.
 */
#include "store/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/formatted.h"
#include "console/posix_io.h"

namespace vostrel {

namespace {

std::string too_large(size_t limit) {
  return formatted("more than %zu bytes", limit);
}

}  // namespace

int open_regular_file(int dir, const std::string& name, struct stat* info, int open_flags) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | open_flags);
  if (fd < 0) return -1;
  int error = 0;
  // Asked of the descriptor, not the name, so the answer holds for the very file opened even if
  // the name is replaced meanwhile.
  if (fstat(fd, info) != 0) {
    error = errno;
  } else if (!S_ISREG(info->st_mode)) {
    error = S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
  } else {
    return fd;
  }
  // close() may overwrite errno, hence the saved copy put back after it.
  close(fd);
  errno = error;
  return -1;
}

bool read_whole_descriptor(int fd, size_t limit, std::string* bytes, std::string* why) {
  bytes->clear();
  if (read_all(fd, bytes, limit)) return true;
  *why = errno == EFBIG ? too_large(limit) : std::string(std::strerror(errno));
  return false;
}

bool read_whole_file(int dir, const std::string& name, size_t limit, std::string* bytes,
                     bool* missing, std::string* why, int open_flags) {
  *missing = false;
  bytes->clear();
  struct stat info;
  const int fd = open_regular_file(dir, name, &info, open_flags);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
        *missing = true;
        break;
      case EISDIR:
        *why = "a directory, not a file";
        break;
      case EINVAL:
        *why = "not a regular file";
        break;
      default:
        *why = errno == ELOOP && (open_flags & O_NOFOLLOW) != 0 ? "a symbolic link"
                                                                : std::strerror(errno);
    }
    return false;
  }
  bool ok = false;
  if (static_cast<uint64_t>(info.st_size) > limit) {
    *why = too_large(limit);
  } else if (read_whole_descriptor(fd, limit, bytes, why)) {
    // The file may grow after fstat, so extra bytes up to limit are accepted; 300 read of 500 is a
    // failure.
    ok = bytes->size() >= static_cast<size_t>(info.st_size);
    if (!ok) {
      *why = formatted("the read ended after %zu of its %lld bytes", bytes->size(),
                       static_cast<long long>(info.st_size));
    }
  }
  close(fd);
  // A short read has already filled bytes; a failed call hands none of them on.
  if (!ok) bytes->clear();
  return ok;
}

}  // namespace vostrel
