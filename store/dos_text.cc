/*
 * Applies the DOS text rules to bytes in memory and to whole files, and splits the result into
 * lines. Both ways in end in the same in-place stripping, so a block reader and a whole-file
 * reader agree.
 */
#include "store/dos_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/whole_file.h"

namespace vostrel {

size_t strip_dos_text(char* data, size_t size, bool* ended) {
  char* stop = static_cast<char*>(std::memchr(data, kCtrlZ, size));
  if (stop != nullptr) {
    *ended = true;
    // Cutting first means that CRs after the Ctrl-Z are never looked at.
    size = static_cast<size_t>(stop - data);
  }
  char* cr = static_cast<char*>(std::memchr(data, '\r', size));
  if (cr == nullptr) return size;
  char* out = cr;
  // out never overtakes in, so the bytes can move down within one buffer: "a\rb" becomes "ab",
  // size 2.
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
  struct stat st;
  const int fd = open_regular_file(AT_FDCWD, path, &st);
  if (fd < 0) {
    if (why != nullptr) {
      *why = errno == EISDIR || errno == EINVAL
                 ? path + " is not a regular file"
                 : "cannot open " + path + ": " + std::strerror(errno);
    }
    return false;
  }
  std::string raw, reason;
  const bool read = read_whole_descriptor(fd, limit, &raw, &reason);
  // Closed before the result is looked at, so both exits release the descriptor.
  close(fd);
  if (!read) {
    if (why != nullptr) *why = "cannot read " + path + ": " + reason;
    return false;
  }
  *text = dos_text(raw);
  return true;
}

// The views point into text, whose characters must outlive them.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t newline = text.find('\n', pos);
    const size_t stop = newline == std::string_view::npos ? text.size() : newline;
    lines.push_back(text.substr(pos, stop - pos));
    // After a final newline pos equals the size and the loop ends, so "a\n" gives one line, not
    // two.
    pos = stop + 1;
  }
  return lines;
}

}  // namespace vostrel
