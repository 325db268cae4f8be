#include "console/posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// Bytes that differ from one position to the next, so a block read twice or skipped shows.
std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(ReadAllTest, ReadsFilesOfEverySizeWholeAfterWhatIsThere) {
  TempDir dir;
  // Empty, under one read, exactly one 64 KiB read, and several reads ending part way.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{200003}}) {
    SCOPED_TRACE(size);
    const std::string content = patterned(size);
    dir.write("f", content);
    const int fd = open(dir.file("f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string bytes = "kept";
    EXPECT_TRUE(read_all(fd, &bytes));
    close(fd);
    EXPECT_EQ(bytes, "kept" + content);
  }
}

TEST(ReadAllTest, StopsWithEfbigOnlyPastTheLimit) {
  TempDir dir;
  struct Case {
    size_t size, limit;
    bool fits;
  };
  // The limit counts what *bytes held before; the check falls inside and at a read's edge.
  for (const Case c :
       {Case{70000, 70000, true}, Case{70001, 70000, false}, Case{131072, 131072, true},
        Case{131073, 131072, false}, Case{10, 9, false}, Case{0, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
    dir.write("f", patterned(c.size));
    const int fd = open(dir.file("f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string bytes;
    errno = 0;
    EXPECT_EQ(read_all(fd, &bytes, c.limit), c.fits);
    close(fd);
    if (c.fits) {
      EXPECT_EQ(bytes, patterned(c.size));
    } else {
      EXPECT_EQ(errno, EFBIG);
      EXPECT_LE(bytes.size(), c.limit);
    }
  }
  dir.write("f", "abc");
  const int fd = open(dir.file("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string bytes = "xy";
  EXPECT_FALSE(read_all(fd, &bytes, 4));
  close(fd);
  EXPECT_EQ(errno, EFBIG);
}

TEST(ReadAllTest, ReadsAPipeToItsEndAndReportsAFailedRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(write_all(fds[1], "one\ntwo\n"));
  close(fds[1]);
  std::string bytes;
  EXPECT_TRUE(read_all(fds[0], &bytes));
  close(fds[0]);
  EXPECT_EQ(bytes, "one\ntwo\n");

  TempDir dir;
  const int directory = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  bytes.clear();
  EXPECT_FALSE(read_all(directory, &bytes));
  EXPECT_EQ(errno, EISDIR);
  close(directory);
  EXPECT_FALSE(read_all(-1, &bytes));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace vostrel
