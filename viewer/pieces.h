// The text and the page are written as they are made, a piece at a time: a display file of a
// few megabytes can make gigabytes of either (every pause shows the whole screen again).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vostrel {

// Takes the next piece of the output; false when it cannot (the disk is full, the reader went
// away), which ends the writing.
using Sink = std::function<bool(std::string_view)>;

// Bytes gathered in a buffer and handed to a sink once they fill a piece, so that what is
// held at a time is a piece and a screen's worth at most.
class PieceWriter {
 public:
  static constexpr size_t kPieceSize = 64 << 10;

  explicit PieceWriter(const Sink& sink) : sink_(sink) {}

  // Where the next bytes are added.
  std::string* buffer() { return &buffer_; }
  // Hands the buffer over when it holds a piece. False once the sink refused a piece: the
  // bytes added since are dropped.
  bool pass_on();
  // Hands over what is left. False when the sink refused this or any earlier piece.
  bool end();

 private:
  bool hand_over();

  const Sink& sink_;
  std::string buffer_;
  bool refused_ = false;
};

}  // namespace vostrel
