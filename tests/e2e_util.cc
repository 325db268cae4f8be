/*
 * Gives end-to-end tests their common steps: filling a board directory, running a program in it,
 * and building or checking text. Commands run with the board as working directory, and a snapshot
 * reads its contents into a map that two moments can be compared by. Between calls, state lives
 * only in the board's files.
 */
#include "tests/e2e_util.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace vostrel::e2e {

std::string created_on(std::time_t when) {
  std::tm local = {};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "Created on %02d/%02d/%04d at %02d:%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

std::string with_created(const std::string& text, const std::string& created) {
  static const std::string kLead = "Created on ";
  const size_t length = kLead.size() + std::string("dd/mm/yyyy at hh:mm").size();
  std::string out = text;
  // A stamp is 30 characters, so one cut off at the end of the text stays as it is; the search
  // resumes after the inserted text, which is never matched again.
  for (size_t at = out.find(kLead); at != std::string::npos && at + length <= out.size();
       at = out.find(kLead, at + created.size())) {
    out.replace(at, length, created);
  }
  return out;
}

RunResult run(const char* program, const TempDir& dir, const std::vector<std::string>& args,
              const std::string& input) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_command(argv, dir.path(), input);
}

bool has_line(const std::string& out, const std::string& line) {
  // The added newline lets the first line match; a last line without its newline does not.
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

std::string on_board(const TempDir& dir, const std::string& lines) {
  return on_board(dir.path(), lines);
}

std::string on_board(const std::string& directory, const std::string& lines) {
  char board[PATH_MAX];
  if (realpath(directory.c_str(), board) == nullptr) return "(no real path for the board)";
  std::string said;
  for (size_t at = 0; at < lines.size();) {
    // A last line without a newline ends at the final character; empty input never gets here,
    // where size() - 1 would wrap.
    const size_t end = std::min(lines.find('\n', at), lines.size() - 1);
    said += std::string(board) + ": " + lines.substr(at, end + 1 - at);
    at = end + 1;
  }
  return said;
}

std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    entries[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "<not a file>";
  }
  return entries;
}

void copy_sample_board(const TempDir& dir) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(EXAMPLES_DIR) + "/board"))
    dir.write(entry.path().filename().string(), read_file(entry.path().string()));
}

long least_address_space(const std::function<bool(long)>& succeeds) {
  long low = 8 << 10, high = 1 << 20;
  if (!succeeds(high)) return 0;
  // high has always succeeded, while low is assumed to fail and is never tried; the first middle
  // is 528384.
  while (high - low > 1024) {
    const long middle = (low + high) / 2;
    (succeeds(middle) ? high : low) = middle;
  }
  return high;
}

}  // namespace vostrel::e2e
