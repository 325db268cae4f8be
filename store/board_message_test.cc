/*
 * Pins the exact text of prefixed messages, since scripts match it, and how a directory is made
 * absolute.
 */
#include "store/board_message.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

TEST(AboutBoard, TheBoardsDirectoryComesFirstAndTheMessageStaysAsItIs) {
  EXPECT_EQ(about_board("/home/bbs/board", "Cannot open output file :VOSTREL.CFG."),
            "/home/bbs/board: Cannot open output file :VOSTREL.CFG.");
  // A newline in a directory's name would split the line a script reads.
  EXPECT_EQ(about_board("/home/bbs/a\nb", "x"), "/home/bbs/a?b: x");
  EXPECT_EQ(about_board_lines("/b", "warning: one\nwarning: two\n"),
            "/b: warning: one\n/b: warning: two\n");
  // No lines give no output, not a bare prefix.
  EXPECT_EQ(about_board_lines("/b", ""), "");
}

TEST(AboutBoard, TheDirectoryIsShownAbsolute) {
  test_support::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("board").c_str(), 0755), 0);
  // getcwd reports a path free of symbolic links, so the expected value is resolved too, in case
  // the temporary directory is reached through one.
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
  const test_support::InDirectory in(dir.path());
  EXPECT_EQ(absolute_directory("."), std::string(resolved));
  EXPECT_EQ(absolute_directory("board"), std::string(resolved) + "/board");
  // An absolute path comes back as given; the directory need not exist.
  EXPECT_EQ(absolute_directory("/srv/bbs"), "/srv/bbs");
}

}  // namespace
}  // namespace vostrel
