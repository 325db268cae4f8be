/*
 * Wraps write, read and pread so that a call interrupted by a signal is repeated, with loops on
 * top that transfer a whole text or read to end of file. Failure is reported as false or -1, with
 * the reason in errno.
 */
#include "console/posix_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vostrel {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking descriptor is full: wait for room rather than spin. The next write
        // reports any error.
        struct pollfd out = {fd, POLLOUT, 0};
        poll(&out, 1, -1);
        continue;
      }
      return false;
    }
    if (written == 0) {
      // Nothing taken and no reason given: trying again would loop for ever.
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

ssize_t read_retrying(int fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool read_all(int fd, std::string* bytes, size_t limit) {
  char block[65536];
  for (;;) {
    const ssize_t n = read_retrying(fd, block, sizeof block);
    if (n < 0) return false;
    if (n == 0) return true;
    // Compares with the room left, and min stops the subtraction from wrapping when *bytes already
    // exceeds limit. With limit 10 and 8 bytes held, a block of 3 fails and is not appended.
    if (static_cast<size_t>(n) > limit - std::min(limit, bytes->size())) {
      errno = EFBIG;
      return false;
    }
    bytes->append(block, static_cast<size_t>(n));
  }
}

ssize_t pread_retrying(int fd, void* buffer, size_t size, off_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, size, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace vostrel
