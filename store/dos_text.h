// Reading DOS text files: carriage returns are dropped wherever they stand, a Ctrl-Z byte
// ends the file, lines end with a newline.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vostrel {

// Reads a whole file as DOS text: CRs removed, everything from the first Ctrl-Z on dropped.
// Returns false when the file cannot be opened or read.
bool read_dos_text(const std::string& path, std::string& text);

// Removes CRs and cuts at the first Ctrl-Z (the same rules, on bytes already in memory).
std::string dos_text(std::string_view raw);

// Delivers the lines of an open file descriptor as the analyser reads its logs: each piece
// holds at most max_chars characters, including the newline when the whole line fits; a
// longer line comes in pieces of max_chars. CRs never reach the caller; a Ctrl-Z ends the
// input. A last line without a newline is delivered like any other. Reads in large blocks,
// so a run over years of logs is not bound by system calls.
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
};

}  // namespace vostrel
