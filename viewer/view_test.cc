#include "viewer/view.h"

#include <sys/stat.h>

#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

TEST(DisplayText, PlainTextScreensSeparatedByFormFeeds) {
  const std::string text =
      "@CLS@@1B@\xc9\xcd\xbb\n@17@\xba Total :@1F@ 12 @1B@\xba\n@PAUSE@\n"
      "@CLS@@1E@second\n@PAUSE@@CLS@third";
  EXPECT_EQ(display_text(text, false), "╔═╗\n║ Total : 12 ║\n\fsecond\n\fthird\n");
}

TEST(DisplayText, WithColoursEachRowCarriesItsSgrAndEndsReset) {
  EXPECT_EQ(display_text("@1B@ab@1F@c\n@07@d", true), "\x1b[96;44mab\x1b[97;44mc\x1b[0m\nd\n");
}

TEST(DisplayText, AnEmptyScreenStillHasItsFormFeed) {
  EXPECT_EQ(display_text("a@PAUSE@@CLS@@PAUSE@@CLS@b", false), "a\n\f\fb\n");
}

TEST(DisplayText, RowsThatScrolledAwayAreKept) {
  std::string text;
  std::string expected;
  for (int i = 1; i <= 30; ++i) {
    text += std::to_string(i) + "\n";
    expected += std::to_string(i) + "\n";
  }
  EXPECT_EQ(display_text(text + "@PAUSE@", false), expected);
}

TEST(DisplayText, WideLinesWrapAtColumn80) {
  EXPECT_EQ(display_text(std::string(100, 'w'), false),
            std::string(80, 'w') + "\n" + std::string(20, 'w') + "\n");
}

TEST(BoardReportPath, LineTwoOfTheConfigurationInAnyLetterCase) {
  TempDir dir;
  dir.write("VOSTREL.CFG", "Board\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nZmodem\r\n");
  std::string path;
  std::string err;
  ASSERT_TRUE(board_report_path(dir.path(), &path, &err)) << err;
  EXPECT_EQ(path, dir.path() + "/STATS.BBS");
  dir.write("VOSTREL.CFG", "Board\n/var/bbs/STATS.BBS\n1\n99\n");  // a colour the analyser refuses
  ASSERT_TRUE(board_report_path(dir.path(), &path, &err)) << err;
  EXPECT_EQ(path, "/var/bbs/STATS.BBS");
}

TEST(BoardReportPath, FailuresSayWhatIsMissing) {
  TempDir dir;
  std::string path;
  std::string err;
  EXPECT_FALSE(board_report_path(dir.path(), &path, &err));
  EXPECT_EQ(err, "cannot open " + dir.path() +
                     "/vostrel.cfg: No such file or directory (name the file to show, or run "
                     "vostview in the board's directory)");
  dir.write("vostrel.cfg", "Board only\n");
  EXPECT_FALSE(board_report_path(dir.path(), &path, &err));
  EXPECT_EQ(err, dir.path() + "/vostrel.cfg names no report file on its line 2");
  dir.write("Vostrel.cfg", "Board\nX\n");
  EXPECT_FALSE(board_report_path(dir.path() + "/none", &path, &err));
}

TEST(ReadDisplayFile, DosTextAndOneLineForEachFailure) {
  TempDir dir;
  dir.write("R.BBS", "a\r\nb\x1a junk after Ctrl-Z");
  std::string text;
  std::string err;
  ASSERT_TRUE(read_display_file(dir.file("R.BBS"), &text, &err));
  EXPECT_EQ(text, "a\nb");
  EXPECT_FALSE(read_display_file(dir.file("none"), &text, &err));
  EXPECT_EQ(err, "cannot open " + dir.file("none") + ": No such file or directory");
  EXPECT_FALSE(read_display_file(dir.path(), &text, &err));
  EXPECT_EQ(err, "cannot read " + dir.path() + ": Is a directory");
  dir.write("BIG.BBS", std::string(kMaxDisplayFile + 1, 'x'));
  EXPECT_FALSE(read_display_file(dir.file("BIG.BBS"), &text, &err));
  EXPECT_EQ(err, dir.file("BIG.BBS") + " is too large for a display file (over 4 MiB)");
}

}  // namespace
}  // namespace vostrel
