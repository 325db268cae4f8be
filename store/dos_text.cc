#include "store/dos_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/posix_io.h"

namespace vostrel {

namespace {

constexpr char kCtrlZ = '\x1A';

}  // namespace

size_t strip_dos_text(char* data, size_t size, bool* ended) {
  char* stop = static_cast<char*>(std::memchr(data, kCtrlZ, size));
  if (stop != nullptr) {
    *ended = true;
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

std::string dos_text(std::string_view raw) {
  std::string text(raw);
  bool ended = false;
  text.resize(strip_dos_text(text.data(), text.size(), &ended));
  return text;
}

bool read_dos_text(const std::string& path, size_t limit, std::string* text, std::string* why) {
  const auto fail = [&](const char* what, int error) {
    if (why != nullptr) *why = std::string(what) + " " + path + ": " + std::strerror(error);
    return false;
  };
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("cannot open", errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return fail("cannot read", error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (why != nullptr) *why = path + " is not a regular file";
    return false;
  }
  std::string raw;
  if (!read_all(fd, &raw, limit)) {
    const int error = errno;
    close(fd);
    return fail("cannot read", error);
  }
  close(fd);
  *text = dos_text(raw);
  return true;
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t newline = text.find('\n', pos);
    const size_t stop = newline == std::string_view::npos ? text.size() : newline;
    lines.push_back(text.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return lines;
}

}  // namespace vostrel
