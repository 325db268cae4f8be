// SHA-256 of files and of bytes in memory, as lower-case hex: how a run names the exact bytes
// of a log or a history it counted, so that the same bytes are known again later.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel {

constexpr size_t kSha256HexLength = 64;

// The digest of bytes, 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// What hashing an open file found.
struct FileDigest {
  std::string hex;   // 64 hex digits of every byte read
  int64_t size = 0;  // bytes read, up to the end of the file
  dev_t device = 0;  // of the open file
  ino_t inode = 0;
};

// Reads fd from its current position to the end of the file and hashes every byte. False on a
// read error, with errno set.
bool sha256_file(int fd, FileDigest* digest);

// True when text is 64 lower-case hex digits.
bool is_sha256_hex(std::string_view text);

}  // namespace vostrel
