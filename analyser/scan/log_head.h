// The head of a log: the bytes it begins with, long enough to hold several calls with their
// times. Two logs whose heads are equal begin with the same calls: one is a copy of the other,
// grown or cut short, and counting both counts those calls twice. A manifest lists each log's
// head by its SHA-256, so that such a copy is known again without reading the archive's logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel {

// A head holds at least this many bytes: some eight log lines, four calls with their times,
// where one line alone (the same first call in two logs) is never a head.
constexpr size_t kHeadAtLeast = 512;

// Where the head ends within chunk, the bytes of a log from offset on: just past the first LF
// (that of a CR LF too) at or past byte kHeadAtLeast - 1 of the log, so that the head has at
// least kHeadAtLeast bytes and ends with a line end. npos when that LF is not in chunk.
size_t head_end_in(std::string_view chunk, int64_t offset);

// The length of the head of a log that begins with first: npos when first is too short to
// tell, unless it is the whole log (whole_log), whose head is then all of it: a log without a
// line end past kHeadAtLeast bytes shares its head only with an exact copy of itself.
size_t head_length(std::string_view first, bool whole_log);

// The SHA-256 of the head of the log open at fd, the log being its first size bytes (as many
// as were counted: what the board added since is not the log's), read with pread from its
// first byte (the descriptor's position is left as it is). Only a log without a line end past
// kHeadAtLeast bytes is read further than its first block. With first given, it gets the log's
// first kShortLogBelow - 1 bytes (all of a shorter log), for short_log_head_within. False with
// errno set when a read fails.
bool log_head(int fd, int64_t size, std::string* hex, std::string* first = nullptr);

// A log shorter than this is a short log: its head is all of it, so its grown copy has another
// head. A longer log begins with it when its first bytes are the short log's bytes, told by
// the short log's SHA-256 (its head) without reading it again.
constexpr size_t kShortLogBelow = kHeadAtLeast;

// What a log of size bytes that begins with first (as log_head keeps them) would share with a
// short log of short_size bytes that it begins with: the SHA-256 of its first short_size bytes,
// to be compared with the short log's head. "" when it cannot begin with one of that size (it
// is not longer, or short_size is not that of a short log).
std::string short_log_head_within(std::string_view first, int64_t size, int64_t short_size);

// How a log stands to another whose head is its own, told by their sizes (and, when known,
// whether the bytes are all the same).
enum class SharedBeginning {
  kSameBytes,  // a copy of it
  kGrown,      // longer: the other's bytes and more, a grown copy of it
  kBeginning,  // shorter: a beginning of it, a copy taken before the other grew
  kSameHead,   // as long, the same head, other bytes after it
};

SharedBeginning shared_beginning(int64_t size, int64_t other_size, bool same_bytes);

// The words for a log that stands so to other (as shown, "archive/2026-12-24/ACTIVITY.LOG,
// counted before" say), after the log's name: "is the beginning of OTHER", and so on.
std::string shared_beginning_words(SharedBeginning how, const std::string& other);

}  // namespace vostrel
