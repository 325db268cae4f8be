// Preloaded into vostrel by an archive test: just before an activity log of the board is
// renamed, $GROW_ON_MOVE is appended to it, as a board writing a line at that very moment
// would, after every check the run makes before the move.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned int);

void grow(int dir_fd, const char* name) {
  const char* text = getenv("GROW_ON_MOVE");
  if (text == nullptr || dir_fd != AT_FDCWD || strncasecmp(name, "activity", 8) != 0) return;
  const int fd = openat(dir_fd, name, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, text, strlen(text)) < 0) _exit(99);
  close(fd);
}

}  // namespace

extern "C" int renameat2(int old_fd, const char* old_name, int new_fd, const char* new_name,
                         unsigned int flags) {
  static Renameat2Fn real = reinterpret_cast<Renameat2Fn>(dlsym(RTLD_NEXT, "renameat2"));
  grow(old_fd, old_name);
  return real(old_fd, old_name, new_fd, new_name, flags);
}
