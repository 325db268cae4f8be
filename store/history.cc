/*
 * Turns the statistics record into a fixed-size image on disk and back. A save runs in two steps
 * through one PreparedFile, which carries the pending write from prepare_history to
 * commit_history, so the first must have succeeded before the second is called. Loading takes what
 * the file holds and reports no error.
 */
#include "store/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/posix_io.h"
#include "store/atomic_file.h"

namespace vostrel {

StatsRecord load_history(const std::string& path) {
  // O_NONBLOCK: a FIFO of that name must not hang the program; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return StatsRecord{};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return StatsRecord{};
  }
  char image[kRecordSize];
  size_t got = 0;
  // A read may return fewer bytes than asked, so the loop runs until the image is full, the file
  // ends or a read fails.
  while (got < kRecordSize) {
    const ssize_t n = read_retrying(fd, image + got, kRecordSize - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return decode_record(std::string_view(image, got));
}

bool prepare_history(const StatsRecord& record, PreparedFile* file, std::string* err,
                     const std::string& path) {
  return describe_write(file->prepare(path, encode_record(record)), path,
                        "Cannot open output file " + path, err);
}

bool commit_history(PreparedFile* file, std::string* err, const std::string& path) {
  if (!describe_write(file->commit(), path, "Cannot open output file " + path, err)) return false;
  remove_leftover_temporaries(path);
  return true;
}

bool save_history(const StatsRecord& record, std::string* err, const std::string& path) {
  PreparedFile file;
  return prepare_history(record, &file, err, path) && commit_history(&file, err, path);
}

}  // namespace vostrel
