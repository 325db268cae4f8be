/*
 * Tests the head of a log at three levels: the length found in memory, the end found in one chunk
 * at an offset, and the hash taken from an open file. The file tests compare log_head with
 * sha256_hex over the expected number of bytes, so a wrong length shows as a wrong hash. The last
 * tests cover a short log found inside its grown copy, and the verdict and words for two logs that
 * share a head.
 */
#include "analyser/scan/log_head.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "store/sha256.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;
constexpr size_t npos = std::string_view::npos;

// n bytes of text with no line end.
std::string text(size_t n) {
  return std::string(n, 'x');
}

TEST(LogHead, AtLeast512BytesToTheEndOfThatLine) {
  struct Case {
    const char* what;
    std::string log;
    size_t whole_log;  // head_length of the whole log
    // npos here means that more bytes are needed: only the whole log may end its head without an
    // LF at or past byte 511.
    size_t beginning;  // head_length of the log's bytes as a beginning of a longer one
  };
  // In the first case the LF at index 510 would give 511 bytes, one too few, so the head runs to
  // the LF at index 600 and has 601.
  const Case cases[] = {
      {"a line ends just before byte 512: the next one ends the head",
       text(510) + "\n" + text(89) + "\n" + text(10), 601, 601},
      {"a line ends at byte 512: the head is those 512 bytes", text(511) + "\n" + text(10), 512,
       512},
      {"a CR LF whose LF is byte 512", text(510) + "\r\n" + text(10), 512, 512},
      {"a CR LF across byte 512: the LF ends it", text(511) + "\r\n" + text(10), 513, 513},
      {"a CR alone is no line end", text(520) + "\r" + text(10) + "\n", 532, 532},
      {"no line end past 512 bytes: the whole log", text(100) + "\n" + text(600), 701, npos},
      {"shorter than 512 bytes: the whole log", text(99) + "\r\n", 101, npos},
      {"an empty log", "", 0, npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(head_length(c.log, true), c.whole_log);
    EXPECT_EQ(head_length(c.log, false), c.beginning);
  }
}

TEST(LogHead, TheEndFoundInAChunkFromItsOffset) {
  // Byte 511 of the log is the first that can end a head.
  EXPECT_EQ(head_end_in("ab\ncd\n", 600), 3u);
  // The search starts at index 511 - 500 = 11, so the LF at index 5 is passed over and the one at
  // 20 gives 21.
  EXPECT_EQ(head_end_in(text(5) + "\n" + text(14) + "\n", 500), 21u);
  // Index 10 at offset 501 is byte 511 of the log, which just counts; in the next check the LF is
  // byte 510 and does not.
  EXPECT_EQ(head_end_in(text(10) + "\n", 501), 11u);
  EXPECT_EQ(head_end_in(text(9) + "\n", 501), npos);
  EXPECT_EQ(head_end_in(text(100), 0), npos);
  EXPECT_EQ(head_end_in("", 1000), npos);
}

TEST(LogHead, TakenFromTheFileWithoutMovingTheDescriptor) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string log;
    size_t head;                         // bytes
    size_t counted = std::string::npos;  // the log's bytes; npos: all of the file
  };
  // With blocks of 8192 bytes, the LF at byte 20000 lies in the third one, so the end must be
  // found from the chunk's offset and the hash carried across blocks.
  const Case cases[] = {
      {"one block", text(600) + "\r\n" + text(50) + "\r\n", 602},
      {"a line longer than a block", text(20000) + "\n" + text(30), 20001},
      {"no line end at all, past a block", text(20000), 20000},
      {"short", "10:05 CALLER\r\n", 14},
      {"empty", "", 0},
      // What the board wrote after the count is not the log's.
      {"grown since it was counted", text(100) + "\n" + text(900) + "\n", 101, 101},
      {"grown since, past a block", text(20000) + "\n", 9000, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("ACTIVITY.LOG", c.log);
    const int fd = open(dir.file("ACTIVITY.LOG").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An odd starting position shows both that the hash begins at byte 0 regardless and that the
    // position is still 3 afterwards.
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    std::string hex;
    // min turns the default npos into the size of the file; a smaller counted stands for a file
    // that grew after its bytes were counted.
    EXPECT_TRUE(log_head(fd, static_cast<int64_t>(std::min(c.counted, c.log.size())), &hex));
    EXPECT_EQ(hex, sha256_hex(c.log.substr(0, c.head)));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
    close(fd);
  }
}

TEST(LogHead, AFailedReadFails) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::string hex;
  EXPECT_FALSE(log_head(pipe_fds[0], 100, &hex));  // a pipe cannot be read at an offset
  // Checked before the close calls, which may change errno.
  EXPECT_EQ(errno, ESPIPE);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(LogHead, ALongerLogThatBeginsWithAShortOne) {
  // The short log has 39 bytes and the grown one 640, with no LF between byte 511 and its last
  // byte. The grown head is thus all 640 bytes, and its hash alone cannot show that the log begins
  // with the short one.
  const std::string short_log = "10:05 CALLER\r\n10:40 CALLER logged off\r\n";
  const std::string grown = short_log + text(600) + "\n";
  const std::string short_head = sha256_hex(short_log);
  std::string first;
  TempDir dir;
  dir.write("ACTIVITY.LOG", grown);
  const int fd = open(dir.file("ACTIVITY.LOG").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string hex;
  ASSERT_TRUE(log_head(fd, static_cast<int64_t>(grown.size()), &hex, &first));
  close(fd);
  EXPECT_EQ(first, grown.substr(0, 511));  // all a short log can be
  const int64_t size = static_cast<int64_t>(grown.size());
  const int64_t short_size = static_cast<int64_t>(short_log.size());
  EXPECT_EQ(short_log_head_within(first, size, short_size), short_head);
  // Any size from 1 to 511 is hashed as asked, even one that cuts a CR LF in two, as 38 does here.
  EXPECT_EQ(short_log_head_within(first, size, short_size - 1),
            sha256_hex(short_log.substr(0, short_log.size() - 1)));
  // Not longer than the short log, or no short log of that size.
  EXPECT_EQ(short_log_head_within(short_log, short_size, short_size), "");
  EXPECT_EQ(short_log_head_within(first, size, 512), "");
  EXPECT_EQ(short_log_head_within(first, size, 0), "");
  // Ten kept bytes cannot answer for 39, so the result is empty and not the hash of those ten.
  EXPECT_EQ(short_log_head_within(first.substr(0, 10), size, short_size), "");
  EXPECT_EQ(short_log_head_within(first, size, 511), sha256_hex(first));
}

TEST(LogHead, WhatALogIsToAnotherOfItsHead) {
  EXPECT_EQ(shared_beginning(900, 700, false), SharedBeginning::kGrown);
  EXPECT_EQ(shared_beginning(600, 700, false), SharedBeginning::kBeginning);
  // Only equal sizes make the last argument matter; above, the sizes alone decide.
  EXPECT_EQ(shared_beginning(700, 700, true), SharedBeginning::kSameBytes);
  EXPECT_EQ(shared_beginning(700, 700, false), SharedBeginning::kSameHead);
  EXPECT_EQ(shared_beginning_words(SharedBeginning::kGrown, "A"),
            "begins with the bytes of A (a grown copy of it)");
  EXPECT_EQ(shared_beginning_words(SharedBeginning::kBeginning, "A"), "is the beginning of A");
  EXPECT_EQ(shared_beginning_words(SharedBeginning::kSameBytes, "A"), "has the same bytes as A");
  EXPECT_EQ(shared_beginning_words(SharedBeginning::kSameHead, "A"),
            "begins with the same bytes as A");
}

}  // namespace
}  // namespace vostrel
