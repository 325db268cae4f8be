// The reference reader of an activity log: the plainest reading of the rules of a log line,
// piece by piece. The run never reads through it; the fast scanner (fast_scan.h) must count
// exactly as it does, and the tests, the differential fuzz target and the benchmarks hold the
// two side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analyser/scan/analysis.h"
#include "analyser/scan/line_rules.h"
#include "analyser/scan/log_reading.h"

namespace vostrel::reference {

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
  bool next(std::string_view* piece);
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

// Reads an open log piece by piece and classifies every piece that does not begin with
// kSeparatorLead.
// on_line(number) is called for every piece, numbered from 1, before it is classified.
LogReading read_log(int fd, Analysis* analysis, const std::function<void(int64_t)>& on_line);

}  // namespace vostrel::reference
