/*
 * Finds where the head of a log ends, hashes it, and tells from two sizes how logs with equal
 * heads stand to each other. log_head passes each block to head_end_in with its offset in the log,
 * so one rule serves a head that spans several blocks, and head_length applies the same rule to
 * bytes already in memory. The first bytes that log_head keeps let short_log_head_within hash a
 * shorter beginning without another read.
 */
#include "analyser/scan/log_head.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

#include "console/posix_io.h"
#include "store/sha256.h"

namespace vostrel {

size_t head_end_in(std::string_view chunk, int64_t offset) {
  constexpr int64_t kLastByteAtLeast = static_cast<int64_t>(kHeadAtLeast) - 1;
  // The index in chunk of byte 511 of the log, the first whose LF may end the head: offset 500
  // gives 11, offset 8192 gives 0.
  const int64_t from = offset >= kLastByteAtLeast ? 0 : kLastByteAtLeast - offset;
  if (from >= static_cast<int64_t>(chunk.size())) return std::string_view::npos;
  const size_t line_end = chunk.find('\n', static_cast<size_t>(from));
  return line_end == std::string_view::npos ? line_end : line_end + 1;
}

size_t head_length(std::string_view first, bool whole_log) {
  const size_t end = head_end_in(first, 0);
  if (end != std::string_view::npos) return end;
  return whole_log ? first.size() : std::string_view::npos;
}

bool log_head(int fd, int64_t size, std::string* hex, std::string* first) {
  Sha256 digest;
  char block[8192];
  static_assert(sizeof block >= kShortLogBelow);
  if (first != nullptr) first->clear();
  int64_t offset = 0;
  for (;;) {
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(sizeof block), size - offset));
    const ssize_t got = want == 0 ? 0 : pread_retrying(fd, block, want, static_cast<off_t>(offset));
    if (got < 0) return false;
    const std::string_view chunk(block, static_cast<size_t>(got));
    if (first != nullptr && offset == 0) *first = chunk.substr(0, kShortLogBelow - 1);
    const size_t end = head_end_in(chunk, offset);
    // Without an end in this chunk, end is npos and substr takes all of it; otherwise the bytes
    // after the LF stay out of the hash.
    digest.update(chunk.substr(0, end));
    // Zero bytes read means that size is reached or the file is now shorter, and the loop must
    // stop there too.
    if (end != std::string_view::npos || got == 0) break;
    offset += got;
  }
  *hex = digest.final_hex();
  if (hex->empty()) {
    errno = ENOMEM;
    return false;
  }
  return true;
}

std::string short_log_head_within(std::string_view first, int64_t size, int64_t short_size) {
  // The bounds keep short_size within 1 to 511 before the cast, and first must hold that many
  // bytes, or substr would quietly hash fewer.
  if (short_size <= 0 || short_size >= static_cast<int64_t>(kShortLogBelow) || size <= short_size ||
      static_cast<int64_t>(first.size()) < short_size)
    return "";
  return sha256_hex(first.substr(0, static_cast<size_t>(short_size)));
}

SharedBeginning shared_beginning(int64_t size, int64_t other_size, bool same_bytes) {
  if (size > other_size) return SharedBeginning::kGrown;
  if (size < other_size) return SharedBeginning::kBeginning;
  return same_bytes ? SharedBeginning::kSameBytes : SharedBeginning::kSameHead;
}

std::string shared_beginning_words(SharedBeginning how, const std::string& other) {
  switch (how) {
    case SharedBeginning::kSameBytes:
      return "has the same bytes as " + other;
    case SharedBeginning::kGrown:
      return "begins with the bytes of " + other + " (a grown copy of it)";
    case SharedBeginning::kBeginning:
      return "is the beginning of " + other;
    case SharedBeginning::kSameHead:
      return "begins with the same bytes as " + other;
  }
  return "";
}

}  // namespace vostrel
