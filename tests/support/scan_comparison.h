// Runs the same log bytes through the reference reader (reference::read_log) and through the
// fast scanner (fast_read_log), and tells where the two outcomes differ: for the differential
// tests, the fuzz target and the benchmarks.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "analyser/scan/fast_scan.h"
#include "tests/reference/line_reader.h"

namespace vostrel::testing_util {

// An in-memory file holding bytes, positioned at its start; -1 when none can be made.
inline int memory_file(std::string_view bytes) {
  const int fd = memfd_create("log", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Outcome {
  Analysis analysis;
  int64_t last_line = 0;
  int64_t ctrl_z_at = -1;
  int64_t control_bytes = 0;
  bool ok = false;
};

// One in-memory file that holds each log in turn, for callers that compare many logs (the fuzz
// target): making a file per log and per reader costs more than reading a small log.
class LogFile {
 public:
  LogFile() : fd_(memfd_create("log", MFD_CLOEXEC)) {}
  ~LogFile() {
    if (fd_ >= 0) close(fd_);
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Replaces what the file holds by bytes; false when it cannot.
  bool hold(std::string_view bytes) {
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // The file positioned at its start, as each reader wants it; -1 when it cannot be.
  int rewound() const { return fd_ >= 0 && lseek(fd_, 0, SEEK_SET) == 0 ? fd_ : -1; }

 private:
  const int fd_;
};

inline void keep(const LogReading& r, Outcome& out) {
  out.ok = r.ok;
  out.last_line = r.last_line;
  out.ctrl_z_at = r.ctrl_z_at;
  out.control_bytes = r.control_bytes;
}

// The reference: what the fast scanner must equal.
inline void read_reference(const LogFile& log, Outcome& out) {
  const int fd = log.rewound();
  if (fd < 0) return;
  keep(reference::read_log(fd, &out.analysis, [](int64_t) {}), out);
}

inline void read_fast(const LogFile& log, const ScanOptions& options, Outcome& out) {
  const int fd = log.rewound();
  if (fd < 0) return;
  keep(fast_read_log(
           fd, &out.analysis, [](int64_t) {}, options),
       out);
}

inline void read_reference(std::string_view bytes, Outcome& out) {
  LogFile log;
  if (log.hold(bytes)) read_reference(log, out);
}

inline void read_fast(std::string_view bytes, const ScanOptions& options, Outcome& out) {
  LogFile log;
  if (log.hold(bytes)) read_fast(log, options, out);
}

// Where two outcomes differ, or "" when they agree in every counter, sum and count.
inline std::string difference(const Outcome& a, const Outcome& b) {
  if (a.ok != b.ok) return "ok";
  if (a.last_line != b.last_line)
    return "last_line " + std::to_string(a.last_line) + " " + std::to_string(b.last_line);
  if (a.ctrl_z_at != b.ctrl_z_at)
    return "ctrl_z_at " + std::to_string(a.ctrl_z_at) + " " + std::to_string(b.ctrl_z_at);
  if (a.control_bytes != b.control_bytes)
    return "control_bytes " + std::to_string(a.control_bytes) + " " +
           std::to_string(b.control_bytes);
  if (!(a.analysis.stats == b.analysis.stats)) {
    const std::string x = encode_record(a.analysis.stats), y = encode_record(b.analysis.stats);
    size_t at = 0;
    while (at < x.size() && x[at] == y[at]) ++at;
    return "stats at byte " + std::to_string(at);
  }
  if (a.analysis.rate_class != b.analysis.rate_class)
    return "rate_class " + std::to_string(a.analysis.rate_class) + " " +
           std::to_string(b.analysis.rate_class);
  if (std::memcmp(a.analysis.cps_running_sum, b.analysis.cps_running_sum,
                  sizeof a.analysis.cps_running_sum) != 0)
    return "cps_running_sum";
  if (std::memcmp(a.analysis.cps_sample_count, b.analysis.cps_sample_count,
                  sizeof a.analysis.cps_sample_count) != 0)
    return "cps_sample_count";
  return "";
}

}  // namespace vostrel::testing_util
