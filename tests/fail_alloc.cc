// Preloaded into a program under test to make a large buffer unobtainable, as when memory runs
// out: on the process's first thread, aligned_alloc of at least $FAIL_ALLOC_FROM bytes returns
// null. The same request from any other thread waits until the first thread's has been refused
// (a few seconds at most), so the refusal comes while the other threads are still there. When
// $FAIL_ALLOC_NOTE names a file, the refusal writes into it how many threads the process had
// at that moment. Smaller requests, and every other allocation, go through.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::atomic<bool> refused{false};

size_t failing_size() {
  const char* from = getenv("FAIL_ALLOC_FROM");
  if (!from || !*from) return 0;
  return static_cast<size_t>(strtoull(from, nullptr, 10));
}

bool on_first_thread() {
  return syscall(SYS_gettid) == getpid();
}

// The "Threads:" line of /proc/self/status; read with plain system calls, which allocate
// nothing.
long thread_count() {
  char status[16384];
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t size = 0;
  for (ssize_t n;
       size + 1 < sizeof status && (n = read(fd, status + size, sizeof status - 1 - size)) > 0;)
    size += static_cast<size_t>(n);
  close(fd);
  status[size] = '\0';
  const char* line = strstr(status, "\nThreads:");
  return line ? strtol(line + strlen("\nThreads:"), nullptr, 10) : -1;
}

void write_note() {
  const char* path = getenv("FAIL_ALLOC_NOTE");
  if (!path || !*path) return;
  char text[32];
  const int size = snprintf(text, sizeof text, "%ld\n", thread_count());
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool whole = write(fd, text, static_cast<size_t>(size)) == size;
  close(fd);
  // A part of a number would mislead the test that reads it; no note tells it plainly.
  if (!whole) unlink(path);
}

// Another thread's request waits for the first thread's refusal, but not for good: a program
// whose first thread never asks goes on after a few seconds.
void wait_for_refusal() {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const timespec pause = {0, 1000000};  // a millisecond
  while (!refused.load()) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= 5) return;
    nanosleep(&pause, nullptr);
  }
}

using AlignedAllocFn = void* (*)(size_t, size_t);

}  // namespace

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  static const AlignedAllocFn real =
      reinterpret_cast<AlignedAllocFn>(dlsym(RTLD_NEXT, "aligned_alloc"));
  const size_t from = failing_size();
  if (from > 0 && size >= from) {
    if (on_first_thread()) {
      write_note();
      refused.store(true);
      errno = ENOMEM;
      return nullptr;
    }
    wait_for_refusal();
  }
  return real(alignment, size);
}
