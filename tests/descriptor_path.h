// What the preloaded fault libraries share: whether the file a descriptor stands for has a
// path holding the text of an environment variable.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vostrel::faults {

// True when $variable is set and not empty, and the path of fd (as /proc/self/fd shows it)
// contains its text.
inline bool descriptor_path_holds(int fd, const char* variable) {
  const char* match = getenv(variable);
  if (match == nullptr || *match == '\0') return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return strstr(target, match) != nullptr;
}

}  // namespace vostrel::faults
