#include "store/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// The test vectors published with the algorithm (FIPS 180-2, appendix B).
struct Vector {
  std::string bytes;
  const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, BytesInMemory) {
  for (const Vector& v : kVectors) {
    // Cut to ten characters so that a failure does not print the million-byte vector.
    SCOPED_TRACE(v.bytes.substr(0, 10));
    EXPECT_EQ(sha256_hex(v.bytes), v.digest);
  }
}

// The same digests from the bytes handed over in pieces of any size, the empty piece included:
// one run of bytes however it is cut.
TEST(Sha256Test, PiecesMakeOneRunOfBytes) {
  for (const Vector& v : kVectors) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{65}, size_t{4096}}) {
      SCOPED_TRACE(v.bytes.substr(0, 10) + " in pieces of " + std::to_string(piece));
      Sha256 digest;
      EXPECT_FALSE(digest.failed());
      EXPECT_TRUE(digest.update("", 0));
      for (size_t at = 0; at < v.bytes.size(); at += piece)
        EXPECT_TRUE(digest.update(std::string_view(v.bytes).substr(at, piece)));
      EXPECT_EQ(digest.final_hex(), v.digest);
      // Once ended, the digest takes nothing more and gives no second answer.
      EXPECT_FALSE(digest.update("abc"));
      EXPECT_EQ(digest.final_hex(), "");
      EXPECT_TRUE(digest.failed());
    }
  }
}

TEST(Sha256Test, FilesFromTheirStartToTheirEnd) {
  TempDir dir;
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.bytes.substr(0, 10));
    dir.write("log", v.bytes);
    // A new descriptor stands at offset 0, which matters because sha256_file starts at the current
    // position.
    const int fd = open(dir.file("log").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FileDigest digest;
    EXPECT_TRUE(sha256_file(fd, &digest));
    close(fd);
    EXPECT_EQ(digest.hex, v.digest);
    EXPECT_EQ(digest.size, static_cast<int64_t>(v.bytes.size()));
    EXPECT_NE(digest.inode, 0u);
  }
}

TEST(Sha256Test, AFileLongerThanOneReadIsHashedWhole) {
  // Three mebibytes and one byte: several reads, the last one short. Any byte changed, the
  // digest differs from that of the bytes the file was written from.
  TempDir dir;
  std::string bytes((3 << 20) + 1, '\0');
  // i * 7 alone repeats every 256 bytes and would make the full blocks identical; i / 4099 sets
  // them apart. Byte 0 is 0, while byte 1048576, the first of the second block, is 255.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
  dir.write("log", bytes);
  const int fd = open(dir.file("log").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FileDigest digest;
  EXPECT_TRUE(sha256_file(fd, &digest));
  close(fd);
  EXPECT_EQ(digest.size, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(digest.hex, sha256_hex(bytes));
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  EXPECT_NE(digest.hex, sha256_hex(bytes));
}

TEST(Sha256Test, HexDigitsAreRecognised) {
  EXPECT_TRUE(is_sha256_hex(kVectors[0].digest));
  EXPECT_FALSE(is_sha256_hex(std::string(kVectors[0].digest).substr(1)));
  // The length is right here, so only the last character can cause the refusal.
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "G"));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "A"));  // lower case only
  EXPECT_FALSE(is_sha256_hex(""));
}

}  // namespace
}  // namespace vostrel
