/*
 * Computes SHA-256 digests through OpenSSL's EVP functions, from memory or from an open
 * descriptor, as lowercase hex. Sha256 owns one EVP context, and a null context_ means it has
 * failed or has already been finished; from then on update returns false and final_hex returns an
 * empty string. The free functions rely on that empty string to report failure.
 */
#include "store/sha256.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "console/posix_io.h"

namespace vostrel {

namespace {

// Files are read in pieces of 1 MiB, so memory use does not grow with their size.
constexpr size_t kBlock = size_t{1} << 20;

std::string hex_of(const unsigned char* digest, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size_t{length});
  for (unsigned i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 gives "a7".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context_);
    context_ = nullptr;
  }
}

Sha256::~Sha256() {
  // EVP_MD_CTX_free accepts null, so a failed or finished object needs no test here.
  EVP_MD_CTX_free(context_);
}

bool Sha256::update(const void* bytes, size_t size) {
  if (context_ == nullptr) return false;
  if (EVP_DigestUpdate(context_, bytes, size) == 1) return true;
  EVP_MD_CTX_free(context_);
  context_ = nullptr;
  return false;
}

std::string Sha256::final_hex() {
  if (context_ == nullptr) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  const bool done = EVP_DigestFinal_ex(context_, digest, &length) == 1;
  // The context is released whether or not the final step worked, so a digest can be taken once.
  EVP_MD_CTX_free(context_);
  context_ = nullptr;
  return done ? hex_of(digest, length) : "";
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  // The result can be ignored: a failed update clears the context, and final_hex then returns an
  // empty string.
  digest.update(bytes);
  return digest.final_hex();
}

bool sha256_file(int fd, FileDigest* digest) {
  *digest = FileDigest{};
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  // Taken from the open descriptor, so device and inode belong to the very file whose bytes are
  // hashed.
  digest->device = info.st_dev;
  digest->inode = info.st_ino;
  Sha256 sha;
  if (sha.failed()) {
    // Set by hand, as errno would otherwise not tell the caller why it failed.
    errno = ENOMEM;
    return false;
  }
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = read_retrying(fd, block.data(), block.size());
    if (n < 0) return false;
    if (n == 0) break;
    if (!sha.update(block.data(), static_cast<size_t>(n))) {
      errno = EIO;
      return false;
    }
    // Counts the bytes read from the descriptor's current position, not the size fstat gave, so it
    // matches what was hashed.
    digest->size += n;
  }
  digest->hex = sha.final_hex();
  return !digest->hex.empty();
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != kSha256HexLength) return false;
  for (char c : text) {
    // Uppercase is refused because hex_of writes lowercase, so equal digests are also equal as
    // text.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace vostrel
