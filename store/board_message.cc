/*
 * Builds the directory prefix of board messages, and repeats it on each line of a longer text.
 */
#include "store/board_message.h"

#include <limits.h>
#include <unistd.h>

#include "console/command_line.h"

namespace vostrel {

std::string absolute_directory(const std::string& directory) {
  if (directory.empty() || directory[0] == '/') return directory;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return directory;
  if (directory == ".") return cwd;
  // Joined as text, not resolved: "../b" from /srv/x gives "/srv/x/../b".
  return std::string(cwd) + "/" + directory;
}

std::string about_board(const std::string& board_directory, std::string_view message) {
  return without_controls(board_directory) + ": " + std::string(message);
}

std::string about_board_lines(const std::string& board_directory, std::string_view lines) {
  std::string out;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    // Without a newline, end is npos and substr takes the rest, so an unfinished last line is
    // printed too.
    const std::string_view line = lines.substr(0, end);
    out += about_board(board_directory, line) + "\n";
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  return out;
}

}  // namespace vostrel
