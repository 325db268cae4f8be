/*
 * Passes gathered bytes to the sink in blocks; the first refusal sticks, and later bytes are just
 * dropped.
 */
#include "viewer/output_blocks.h"

namespace vostrel {

bool BlockWriter::hand_over() {
  if (!refused_ && !buffer_.empty()) refused_ = !sink_(buffer_);
  buffer_.clear();
  return !refused_;
}

bool BlockWriter::pass_on() {
  if (buffer_.size() < kBlockSize && !refused_) return true;
  return hand_over();
}

bool BlockWriter::end() {
  return hand_over();
}

}  // namespace vostrel
