#include "tests/reference/line_reader.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "console/posix_io.h"
#include "store/dos_text.h"
#include "tests/reference/classifier.h"

namespace vostrel::reference {

namespace {

constexpr size_t kBlock = size_t{256} * 1024;

}  // namespace

namespace {

// A log smaller than a block is read into a buffer of its own size.
size_t block_for(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size >= off_t{kBlock})
    return kBlock;
  return std::max<size_t>(static_cast<size_t>(info.st_size) + 1, 4096);
}

}  // namespace

LineReader::LineReader(int fd, size_t max_chars)
    : fd_(fd),
      max_chars_(std::max<size_t>(max_chars, 1)),
      block_(block_for(fd)),
      buffer_(block_, '\0') {}

// Moves what is left to the front and reads the next block behind it. Returns false when
// nothing more can come.
bool LineReader::refill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < block_ / 2) buffer_.resize(end_ + block_);
  const ssize_t n = read_retrying(fd_, buffer_.data() + end_, buffer_.size() - end_);
  if (n < 0) {
    failed_ = true;
    error_ = errno;
    eof_ = true;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  char* const raw = buffer_.data() + end_;
  const auto size = static_cast<size_t>(n);
  const void* z = std::memchr(raw, kCtrlZ, size);
  const size_t before_z =
      z != nullptr ? static_cast<size_t>(static_cast<const char*>(z) - raw) : size;
  for (size_t i = 0; i < before_z; ++i)
    if (is_control_byte(raw[i])) ++control_bytes_;
  if (z != nullptr) ctrl_z_at_ = bytes_read_ + static_cast<int64_t>(before_z);
  bytes_read_ += n;
  end_ += strip_dos_text(raw, size, &eof_);
  return true;
}

bool LineReader::next(std::string_view* piece) {
  for (;;) {
    if (failed_) return false;
    size_t available = end_ - begin_;
    size_t window = std::min(available, max_chars_);
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(start, '\n', window);
    size_t length = 0;
    if (newline != nullptr) {
      length = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
    } else {
      // Without a newline in sight the window is a piece once it is full or nothing more
      // can come; otherwise read on.
      const bool ready = available >= max_chars_ || (eof_ && available > 0);
      if (!ready && refill()) continue;
      if (!ready && (failed_ || available == 0)) return false;
      length = window;
    }
    // refill() may have moved the bytes to the front, so the piece starts at begin_ afresh.
    *piece = std::string_view(buffer_.data() + begin_, length);
    begin_ += length;
    // Short of max_chars without a newline: only the end of the file stops a line there.
    if (newline == nullptr && length < max_chars_) {
      ended_last_.assign(*piece);
      ended_last_ += '\n';
      *piece = ended_last_;
    }
    return true;
  }
}

LogReading read_log(int fd, Analysis* analysis, const std::function<void(int64_t)>& on_line) {
  LogReading reading;
  LineReader reader(fd);
  std::string_view piece;
  int64_t number = 0;
  while (reader.next(&piece)) {
    ++number;
    on_line(number);
    if (piece[0] != kSeparatorLead) classify_line(piece, analysis);
  }
  if (reader.failed()) {
    reading.ok = false;
    reading.error = reader.error();
  }
  reading.last_line = number;
  reading.ctrl_z_at = reader.ctrl_z_at();
  reading.control_bytes = reader.control_bytes();
  return reading;
}

}  // namespace vostrel::reference
