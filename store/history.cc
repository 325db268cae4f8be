#include "store/history.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "store/atomic_file.h"

namespace vostrel {

void load_history(StatsRecord& record, const std::string& path) {
  // O_NONBLOCK: a FIFO of that name must not hang the program; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  char image[kRecordSize];
  size_t got = 0;
  while (got < kRecordSize) {
    ssize_t n = read(fd, image + got, kRecordSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  record = decode_record(std::string_view(image, got));
}

bool save_history(const StatsRecord& record, const std::string& path) {
  return replace_file_or_say(path, encode_record(record), "Cannot open output file " + path + "\n");
}

}  // namespace vostrel
