#include "store/dos_text.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vostrel {

namespace {

constexpr char kCtrlZ = '\x1A';
constexpr size_t kBlock = 256 * 1024;

// Drops CRs from [data, data + size) in place and cuts at the first Ctrl-Z. Returns the new
// size; sets ended when a Ctrl-Z was met.
size_t clean_in_place(char* data, size_t size, bool& ended) {
  char* stop = static_cast<char*>(std::memchr(data, kCtrlZ, size));
  if (stop != nullptr) {
    ended = true;
    size = static_cast<size_t>(stop - data);
  }
  char* cr = static_cast<char*>(std::memchr(data, '\r', size));
  if (cr == nullptr) return size;
  char* out = cr;
  for (const char* in = cr; in != data + size; ++in) {
    if (*in != '\r') *out++ = *in;
  }
  return static_cast<size_t>(out - data);
}

}  // namespace

std::string dos_text(std::string_view raw) {
  std::string text(raw);
  bool ended = false;
  text.resize(clean_in_place(text.data(), text.size(), ended));
  return text;
}

bool read_dos_text(const std::string& path, std::string& text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string raw;
  char block[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    raw.append(block, static_cast<size_t>(n));
  }
  close(fd);
  text = dos_text(raw);
  return true;
}

LineReader::LineReader(int fd, size_t max_chars)
    : fd_(fd), max_chars_(std::max<size_t>(max_chars, 1)), buffer_(kBlock, '\0') {}

// Moves what is left to the front and reads the next block behind it. Returns false when
// nothing more can come.
bool LineReader::refill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < kBlock / 2) buffer_.resize(end_ + kBlock);
  for (;;) {
    ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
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
    end_ += clean_in_place(buffer_.data() + end_, static_cast<size_t>(n), eof_);
    return true;
  }
}

bool LineReader::next(std::string_view& piece) {
  for (;;) {
    if (failed_) return false;
    size_t available = end_ - begin_;
    size_t window = std::min(available, max_chars_);
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(start, '\n', window);
    size_t length = 0;
    if (newline != nullptr) {
      length = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
    } else if (available >= max_chars_ || (eof_ && available > 0)) {
      length = window;
    } else if (refill()) {
      continue;
    } else if (failed_ || available == 0) {
      return false;
    } else {
      length = window;  // the last line, without a newline
    }
    piece = std::string_view(buffer_.data() + begin_, length);
    begin_ += length;
    return true;
  }
}

}  // namespace vostrel
