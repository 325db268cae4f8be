// The loops every caller of read(2) and write(2) would otherwise write out again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel {

// Writes bytes to a file descriptor in full: retries short writes and EINTR, and waits for a
// descriptor in non-blocking mode (a terminal shared with another program) to take more.
// False on any other failure, with errno set.
bool write_all(int fd, std::string_view bytes);

// read(2), retried while a signal interrupts it. For loops that have nothing to do on a signal;
// a reader that must notice signals (the keyboard) calls read itself.
ssize_t read_retrying(int fd, void* buffer, size_t size);

// pread(2), retried the same way: for readers that share one descriptor between threads.
ssize_t pread_retrying(int fd, void* buffer, size_t size, off_t offset);

// Reads fd to its end, appending to *bytes. False when a read fails (errno set), or with errno
// EFBIG as soon as *bytes would grow past limit (what was read so far is kept).
bool read_all(int fd, std::string* bytes, size_t limit = SIZE_MAX);

}  // namespace vostrel
