// The text and the page are written as they are made, a block at a time: a display file of a
// few megabytes can make gigabytes of either (every pause shows the whole screen again).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vostrel {

// Takes the next block of the output; false when it cannot (the disk is full, the reader went
// away), which ends the writing.
using Sink = std::function<bool(std::string_view)>;

// Bytes gathered in a buffer and handed to a sink once they fill a block, so that what is
// held at a time is a block and a screen's worth at most.
class BlockWriter {
 public:
  static constexpr size_t kBlockSize = 64 << 10;

  explicit BlockWriter(const Sink& sink) : sink_(sink) {}

  // Where the next bytes are added.
  std::string* buffer() { return &buffer_; }
  // Hands the buffer over when it holds a block. False once the sink refused a block: the
  // bytes added since are dropped.
  bool pass_on();
  // Hands over what is left. False when the sink refused this or any earlier block.
  bool end();

 private:
  bool hand_over();

  const Sink& sink_;
  std::string buffer_;
  bool refused_ = false;
};

}  // namespace vostrel
