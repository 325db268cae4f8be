/*
 * Hashes bytes in memory with one update and open files block by block, through OpenSSL's EVP
 * digest calls. Both paths take their context from start and turn it into hex text in finish. An
 * empty string from finish means failure, as a real digest is never empty.
 */
#include "store/sha256.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "console/posix_io.h"

namespace vostrel {

namespace {

constexpr size_t kBlock = size_t{1} << 20;

// Lets unique_ptr release the context on every return path.
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context start() {
  Context context(EVP_MD_CTX_new());
  // A context that cannot be initialised is dropped, so callers check for null alone.
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
  return context;
}

std::string hex_of(const unsigned char* digest, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size_t{length});
  for (unsigned i = 0; i < length; ++i) {
    // High half first: byte 0xBA becomes "ba".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

std::string finish(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return "";
  return hex_of(digest, length);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Context context = start();
  if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return "";
  return finish(context.get());
}

bool sha256_file(int fd, FileDigest* digest) {
  *digest = FileDigest{};
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  // Taken from the descriptor, not a path, so they identify the very file being read.
  digest->device = info.st_dev;
  digest->inode = info.st_ino;
  Context context = start();
  if (!context) {
    errno = ENOMEM;
    return false;
  }
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = read_retrying(fd, block.data(), block.size());
    if (n < 0) return false;
    // An empty file stops here at once, with size 0 and the digest of no bytes.
    if (n == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n)) != 1) {
      errno = EIO;
      return false;
    }
    digest->size += n;
  }
  digest->hex = finish(context.get());
  return !digest->hex.empty();
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != kSha256HexLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace vostrel
