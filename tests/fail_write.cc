// Preloaded into a program under test to make its writes fail as on a full disk: every write
// to a file whose path contains $FAIL_WRITE_MATCH returns ENOSPC; and every rename onto a path
// that contains $FAIL_RENAME_MATCH returns EIO, as a rename refused at the last moment.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/descriptor_path.h"

namespace {

bool should_fail(int fd) {
  return vostrel::faults::descriptor_path_holds(fd, "FAIL_WRITE_MATCH");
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

namespace {

bool rename_fails(const char* to) {
  const char* match = getenv("FAIL_RENAME_MATCH");
  return match != nullptr && *match != '\0' && to != nullptr && strstr(to, match) != nullptr;
}

using RenameFn = int (*)(const char*, const char*);
using RenameAtFn = int (*)(int, const char*, int, const char*);
using RenameAt2Fn = int (*)(int, const char*, int, const char*, unsigned);

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static RenameFn real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
  if (rename_fails(to)) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static RenameAtFn real = reinterpret_cast<RenameAtFn>(dlsym(RTLD_NEXT, "renameat"));
  if (rename_fails(to)) {
    errno = EIO;
    return -1;
  }
  return real(from_dir, from, to_dir, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
  static RenameAt2Fn real = reinterpret_cast<RenameAt2Fn>(dlsym(RTLD_NEXT, "renameat2"));
  if (rename_fails(to)) {
    errno = EIO;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}
