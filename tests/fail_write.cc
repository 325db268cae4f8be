// Preloaded into a program under test to make its writes fail as on a full disk: every write
// to a file whose path contains $FAIL_WRITE_MATCH returns ENOSPC.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool should_fail(int fd) {
  const char* match = getenv("FAIL_WRITE_MATCH");
  if (!match || !*match) return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return strstr(target, match) != nullptr;
}

using WriteFn = ssize_t (*)(int, const void*, size_t);

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  if (should_fail(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, count);
}
