// SHA-256 of files and of bytes in memory, as lower-case hex: how a run names the exact bytes
// of a log or a history it counted, so that the same bytes are known again later.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// OpenSSL's digest context, kept out of this header (only sha256.cc includes OpenSSL).
struct evp_md_ctx_st;

namespace vostrel {

constexpr size_t kSha256HexLength = 64;

// A digest taken piece by piece: the bytes handed to update() in turn, as one run of bytes.
class Sha256 {
 public:
  Sha256();  // started; failed() already when the library cannot start one
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Adds bytes after those added before. False once the library has failed, for good.
  bool update(const void* bytes, size_t size);
  bool update(std::string_view bytes) { return update(bytes.data(), bytes.size()); }
  // The digest of every byte added, 64 lower-case hex digits, or "" after a failure. Ends the
  // digest: later calls fail.
  std::string final_hex();
  bool failed() const { return context_ == nullptr; }

 private:
  evp_md_ctx_st* context_;
};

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
