// Opening and reading one activity log: the pieces the classifier sees, numbered as the
// progress line counts them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/analysis.h"
#include "analyser/line_rules.h"
#include "analyser/log_reading.h"

namespace vostrel {

// Opens a log for reading. Anything but a regular file (a FIFO or directory put in its place
// after the search) is refused at once, without blocking. Returns the descriptor or -1; with
// info given, it receives the fstat of the descriptor.
int open_log(const std::string& path, struct stat* info = nullptr);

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
  explicit LineReader(int fd, size_t max_chars = kPiece);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next piece, valid until the next call. Returns false at the end of the input or on
  // a read error (see failed()).
  bool next(std::string_view& piece);
  bool failed() const { return failed_; }
  int error() const { return error_; }  // errno of the failed read
  // Offset of the Ctrl-Z that ended the input, -1 while none has.
  int64_t ctrl_z_at() const { return ctrl_z_at_; }
  // Control bytes (is_control_byte) among the bytes read so far, up to a Ctrl-Z.
  int64_t control_bytes() const { return control_bytes_; }

 private:
  bool refill();

  int fd_;
  size_t max_chars_;
  size_t block_;  // bytes read at a time
  std::string buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  int error_ = 0;
  int64_t bytes_read_ = 0;
  int64_t ctrl_z_at_ = -1;
  int64_t control_bytes_ = 0;
  std::string ended_last_;  // the last line with the newline the file left out
};

// Reads an open log piece by piece and classifies every piece that does not begin with "-".
// on_line(number) is called for every piece, numbered from 1, before it is classified.
LogReading read_log(int fd, Analysis& analysis, const std::function<void(int64_t)>& on_line);

// What the run learnt about one log it read to its end.
struct LogFacts {
  std::string name;  // as the directory search gave it
  dev_t device = 0;  // of the descriptor read (fstat)
  ino_t inode = 0;
  int64_t size = 0;           // at open
  int64_t lines = 0;          // pieces counted, as the progress line numbers them
  int64_t ctrl_z_at = -1;     // offset of a Ctrl-Z that ended the log before its last byte
  int64_t control_bytes = 0;  // see LogReading
  bool readable = true;       // false only from --check, for a log a run could not open
};

// The facts of a log read to its end: its name, the fstat of the descriptor read and what the
// reading found.
LogFacts log_facts(const std::string& name, const struct stat& info, const LogReading& reading);

// Every activity log of the current directory, in the byte order of the names, each opened,
// read and closed in turn, with the progress line on standard output. With facts given, one
// entry per log read is appended to it, in the order read. False when a log could not be
// opened or read; *err then holds the message, one line without its newline. show_progress
// false: no progress line at all (vostrel --quiet).
bool read_logs(Analysis& analysis, std::vector<LogFacts>* facts, std::string* err,
               bool show_progress = true);

}  // namespace vostrel
