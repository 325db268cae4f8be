#include "analyser/scan/log_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "analyser/scan/fast_scan.h"
#include "analyser/scan/log_head.h"
#include "analyser/scan/progress.h"
#include "console/command_line.h"
#include "console/posix_io.h"
#include "store/whole_file.h"

namespace vostrel {

int open_log(const std::string& path, struct stat* info) {
  struct stat own;
  return open_regular_file(AT_FDCWD, path, info != nullptr ? info : &own);
}

LogFacts log_facts(const std::string& name, const struct stat& info, const LogReading& reading) {
  LogFacts log;
  log.name = name;
  log.device = info.st_dev;
  log.inode = info.st_ino;
  log.size = info.st_size;
  log.lines = reading.last_line;
  // A Ctrl-Z as the very last byte is how DOS ends a text file; one before it hides the rest.
  log.ctrl_z_at =
      reading.ctrl_z_at >= 0 && reading.ctrl_z_at + 1 < log.size ? reading.ctrl_z_at : -1;
  log.control_bytes = reading.control_bytes;
  log.sha256 = reading.sha256;
  log.hashed = reading.bytes_hashed;
  return log;
}

bool read_log(const Board& board, const std::string& name, Analysis* analysis,
              std::vector<LogFacts>* facts, std::string* err, ProgressDisplay* progress,
              bool* opened, bool digest) {
  struct stat info;
  const int fd = board.open_log(name, &info);
  if (opened != nullptr) *opened = fd >= 0;
  if (fd < 0) {
    *err = "Cannot open input file.";
    return false;
  }
  if (progress != nullptr) progress->begin_log(name);
  ScanOptions options;
  options.digest = digest;
  const LogReading reading = fast_read_log(
      fd, analysis,
      [progress](int64_t number) {
        if (progress != nullptr) progress->lines_read(number);
      },
      options);
  // The head from the same descriptor, once the count is done: one block, read again, of the
  // bytes counted (those hashed; without the digest, the size at open).
  std::string head;
  std::string first;
  const bool read_head =
      reading.ok && log_head(fd, digest ? reading.bytes_hashed : info.st_size, &head, &first);
  const int head_error = errno;
  close(fd);
  if (!reading.ok || !read_head) {
    *err = "Cannot read input file " + without_controls(name) + ": " +
           std::strerror(reading.ok ? head_error : reading.error);
    return false;
  }
  if (digest && reading.sha256.empty()) {
    *err = without_controls(name) + " changed while it was read; nothing saved";
    return false;
  }
  if (progress != nullptr) progress->end_log(reading.last_line);
  facts->push_back(log_facts(name, info, reading));
  facts->back().head = head;
  facts->back().first_bytes = std::move(first);
  return true;
}

namespace {

// Reads up to size bytes into block, fewer only at the end of the file; -1 on a failed read.
ssize_t read_block(int fd, char* block, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t more = read_retrying(fd, block + got, size - got);
    if (more < 0) return -1;
    if (more == 0) break;
    got += static_cast<size_t>(more);
  }
  return static_cast<ssize_t>(got);
}

// Whether the logs a and b of the board hold the same bytes, each read to its end.
bool same_bytes(const Board& board, const std::string& a, const std::string& b) {
  struct stat info;
  const int fd_a = board.open_log(a, &info);
  const int fd_b = board.open_log(b, &info);
  bool same = fd_a >= 0 && fd_b >= 0;
  constexpr size_t kBlock = 65536;
  std::string block_a(kBlock, '\0'), block_b(kBlock, '\0');
  while (same) {
    const ssize_t got = read_block(fd_a, block_a.data(), kBlock);
    same = got >= 0 && read_block(fd_b, block_b.data(), kBlock) == got &&
           block_a.compare(0, static_cast<size_t>(got), block_b, 0, static_cast<size_t>(got)) == 0;
    if (got < static_cast<ssize_t>(kBlock)) break;
  }
  if (fd_a >= 0) close(fd_a);
  if (fd_b >= 0) close(fd_b);
  return same;
}

}  // namespace

void mark_shared_beginnings(const Board& board, std::vector<LogFacts>* logs) {
  std::map<std::string, size_t> first_with;  // a head -> the first log read with it
  // A short log's bytes (all its head, all in first_bytes) -> the first log read with them.
  std::unordered_map<std::string_view, size_t> short_logs;
  std::set<size_t> short_sizes;
  for (size_t i = 0; i < logs->size(); ++i) {
    LogFacts& log = (*logs)[i];
    if (log.size == 0 || log.head.empty()) continue;
    if (log.size < static_cast<int64_t>(kShortLogBelow) &&
        log.first_bytes.size() == static_cast<size_t>(log.size)) {
      short_logs.emplace(log.first_bytes, i);
      short_sizes.insert(log.first_bytes.size());
    }
    const auto [first, new_head] = first_with.emplace(log.head, i);
    if (new_head) continue;
    const LogFacts& before = (*logs)[first->second];
    log.shares_with = static_cast<int>(first->second);
    log.same_bytes = before.size == log.size && same_bytes(board, before.name, log.name);
  }
  // A longer log that begins with all the bytes of a short log, read before or after it.
  for (size_t i = 0; i < logs->size(); ++i) {
    const LogFacts& log = (*logs)[i];
    const std::string_view first = log.first_bytes;
    for (const size_t size : short_sizes) {
      if (static_cast<int64_t>(size) >= log.size || size > first.size()) break;
      const auto short_log = short_logs.find(first.substr(0, size));
      if (short_log == short_logs.end()) continue;
      LogFacts& later = (*logs)[std::max(i, short_log->second)];
      if (later.shares_with < 0) {
        later.shares_with = static_cast<int>(std::min(i, short_log->second));
      }
      break;
    }
  }
}

bool read_logs(const Board& board, const std::vector<std::string>& names, Analysis* analysis,
               std::vector<LogFacts>* facts, std::string* err, bool show_progress, bool digest) {
  ProgressDisplay progress(!show_progress);
  for (const std::string& name : names) {
    if (!read_log(board, name, analysis, facts, err, &progress, nullptr, digest)) {
      progress.finish();
      return false;
    }
  }
  progress.finish();
  return true;
}

}  // namespace vostrel
