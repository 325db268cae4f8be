// Opening and reading one activity log: the pieces the classifier sees, numbered as the
// progress line counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analyser/analysis.h"

namespace vostrel {

// Opens a log for reading. Anything but a regular file (a FIFO or directory put in its place
// after the search) is refused at once, without blocking. Returns the descriptor or -1.
int open_log(const std::string& path);

// Delivers the lines of an open log as the classifier takes them:
// - each piece holds at most max_chars characters, including the newline when the whole line
//   fits; a longer line comes in pieces of max_chars, each a line of its own;
// - the file is DOS text: CRs never reach the caller, and a Ctrl-Z ends the input;
// - a last line without a newline (shorter than max_chars) is delivered with one, as if the
//   file had ended it, so that a protocol named as its last word is found like in every other
//   line.
// Reads in large blocks, so a run over years of logs is not bound by system calls.
class LineReader {
 public:
  static constexpr size_t kPiece = 99;

  explicit LineReader(int fd, size_t max_chars = kPiece);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next piece, valid until the next call. Returns false at the end of the input or on
  // a read error (see failed()).
  bool next(std::string_view& piece);
  bool failed() const { return failed_; }
  int error() const { return error_; }  // errno of the failed read

 private:
  bool refill();

  int fd_;
  size_t max_chars_;
  std::string buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::string ended_last_;  // the last line with the newline the file left out
};

struct LogReading {
  bool ok = true;
  int error = 0;          // errno of the failed read
  int64_t last_line = 0;  // number of the last line read, 0 for an empty log
};

// Reads an open log piece by piece and classifies every piece that does not begin with "-".
// on_line(number) is called for every piece, numbered from 1, before it is classified.
LogReading read_log(int fd, Analysis& analysis, const std::function<void(int64_t)>& on_line);

// Every activity log of the current directory, in the byte order of the names, each opened,
// read and closed in turn, with the progress line on standard output. False when a log could
// not be opened or read; *err then holds the message, one line without its newline.
bool read_logs(Analysis& analysis, std::string* err);

}  // namespace vostrel
