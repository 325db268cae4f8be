// Preloaded into a program under test to make its reads fail as on a failing disk: every read
// of a file whose path contains $FAIL_READ_MATCH returns EIO (or the errno numbered in
// $FAIL_READ_ERRNO), and every open of a path whose text contains $FAIL_OPEN_MATCH fails with
// EACCES, as for a file the user may not read.
#undef _FORTIFY_SOURCE  // its inline wrappers of read and open would stand in the way of ours
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/descriptor_path.h"

namespace {

bool names_match(int fd) {
  return vostrel::faults::descriptor_path_holds(fd, "FAIL_READ_MATCH");
}

// Whether a read of fd is to fail; errno is then set for it.
bool read_fails(int fd) {
  if (!names_match(fd)) return false;
  const char* number = getenv("FAIL_READ_ERRNO");
  errno = number && *number ? static_cast<int>(strtol(number, nullptr, 10)) : EIO;
  return true;
}

bool open_fails(const char* path) {
  const char* match = getenv("FAIL_OPEN_MATCH");
  if (!match || !*match || !path || !strstr(path, match)) return false;
  errno = EACCES;
  return true;
}

// The mode argument is there only when the flags create a file.
mode_t mode_of(int flags, va_list args) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? static_cast<mode_t>(va_arg(args, unsigned int)) : 0;
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  return read_fails(fd) ? -1 : real(fd, buf, count);
}

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return read_fails(fd) ? -1 : real(fd, buf, count, offset);
}

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_fails(path) ? -1 : real(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_fails(path) ? -1 : real(dir, path, flags, mode);
}
