/*
 * Empties the buffer into the sink piece by piece; once refused, it empties without calling the
 * sink again.
 */
#include "viewer/pieces.h"

namespace vostrel {

bool PieceWriter::hand_over() {
  if (!refused_ && !buffer_.empty()) refused_ = !sink_(buffer_);
  buffer_.clear();
  return !refused_;
}

bool PieceWriter::pass_on() {
  if (buffer_.size() < kPieceSize && !refused_) return true;
  return hand_over();
}

bool PieceWriter::end() {
  return hand_over();
}

}  // namespace vostrel
