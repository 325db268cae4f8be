/*
 * Checks how a display file is found, read and turned into plain or coloured text, and how
 * pictures are named. The text tests pass display codes straight to display_text or
 * write_display_text, without a terminal. The file tests work in a TempDir and compare whole error
 * messages, so a change of wording in the viewer has to be made here too. Files that could block a
 * reader, such as a FIFO, are made on purpose to show that they are refused at once.
 */
#include "viewer/view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// The box bytes are code page 437 and come out as UTF-8. The newline after each pause code adds no
// blank row, and the last screen is written although no pause ends it.
TEST(DisplayText, PlainTextScreensSeparatedByFormFeeds) {
  const std::string text =
      "@CLS@@1B@\xc9\xcd\xbb\n@17@\xba Total :@1F@ 12 @1B@\xba\n@PAUSE@\n"
      "@CLS@@1E@second\n@PAUSE@@CLS@third";
  EXPECT_EQ(display_text(text, false), "╔═╗\n║ Total : 12 ║\n\fsecond\n\fthird\n");
}

// In 1B the 1 is a blue background, SGR 44, and the B is bright cyan, SGR 96. Row d is in 07, the
// default colours, and so carries no sequence at all.
TEST(DisplayText, WithColoursEachRowCarriesItsSgrAndEndsReset) {
  EXPECT_EQ(display_text("@1B@ab@1F@c\n@07@d", true), "\x1b[96;44mab\x1b[97;44mc\x1b[0m\nd\n");
}

// The middle screen has no rows, so two form feeds stand side by side; dropping one would shift
// the count of the screens after it.
TEST(DisplayText, AnEmptyScreenStillHasItsFormFeed) {
  EXPECT_EQ(display_text("a@PAUSE@@CLS@@PAUSE@@CLS@b", false), "a\n\f\fb\n");
}

// Thirty rows do not fit on a screen of 25: the first ones scroll off before the pause and must
// still come out, once each and in order.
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
  BoardReport report;
  std::string err;
  ASSERT_TRUE(board_report(dir.path(), &report, &err)) << err;
  // A relative name is joined to the board's directory, while the absolute one below is kept as it
  // stands.
  EXPECT_EQ(report.path, dir.path() + "/STATS.BBS");
  EXPECT_EQ(report.system_name, "Board");
  // A colour the analyser refuses; the name's trailing blanks are not part of it.
  dir.write("VOSTREL.CFG", "The \x8e Board  \n/var/bbs/STATS.BBS\n1\n99\n");
  ASSERT_TRUE(board_report(dir.path(), &report, &err)) << err;
  EXPECT_EQ(report.path, "/var/bbs/STATS.BBS");
  EXPECT_EQ(report.system_name, "The \x8e Board");
}

TEST(BoardReportPath, FailuresSayWhatIsMissing) {
  TempDir dir;
  BoardReport report;
  std::string err;
  EXPECT_FALSE(board_report(dir.path(), &report, &err));
  EXPECT_EQ(err, "cannot open " + dir.path() +
                     "/vostrel.cfg: No such file or directory (name the file to show, or run "
                     "vostview in the board's directory)");
  dir.write("vostrel.cfg", "Board only\n");
  EXPECT_FALSE(board_report(dir.path(), &report, &err));
  EXPECT_EQ(err, dir.path() + "/vostrel.cfg names no report file on its line 2");
  // This configuration is complete, so the failure below comes from the directory none, which does
  // not exist; its parent is not searched instead.
  dir.write("Vostrel.cfg", "Board\nX\n");
  EXPECT_FALSE(board_report(dir.path() + "/none", &report, &err));
}

TEST(BoardReportPath, AConfigurationThatIsNotARegularFileIsRefusedNotWaitedOn) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("vostrel.cfg").c_str(), 0644), 0);
  BoardReport report;
  std::string err;
  alarm(10);  // a FIFO opened for reading waits for a writer that never comes
  EXPECT_FALSE(board_report(dir.path(), &report, &err));
  // Cancels the alarm, which would otherwise end the whole test program during a later test.
  alarm(0);
  EXPECT_EQ(err, dir.path() +
                     "/vostrel.cfg is not a regular file (name the file to show, or run vostview "
                     "in the board's directory)");
}

// A trailing slash is enough to mean a directory, even for new/, which is never made; without the
// slash the directory must exist, as pictures does. Hence pictures/day, which does not exist, is a
// plain prefix.
TEST(PictureName, APrefixOrADirectory) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("pictures").c_str(), 0755), 0);
  const struct {
    std::string prefix;
    std::string name;
  } cases[] = {
      {"shot", "shot-1.png"},
      {"out/stats", "out/stats-1.png"},
      {"new/", "new/screen-1.png"},
      {dir.file("pictures"), dir.file("pictures") + "/screen-1.png"},
      {dir.file("pictures") + "/", dir.file("pictures") + "/screen-1.png"},
      {dir.file("pictures") + "/day", dir.file("pictures") + "/day-1.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_name(c.prefix, 1), c.name) << c.prefix;
  EXPECT_EQ(picture_name("new/", 12), "new/screen-12.png");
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
  // One byte over the limit is the smallest size that is refused.
  dir.write("BIG.BBS", std::string(kMaxDisplayFile + 1, 'x'));
  EXPECT_FALSE(read_display_file(dir.file("BIG.BBS"), &text, &err));
  EXPECT_EQ(err, dir.file("BIG.BBS") + " is too large for a display file (over 4 MiB)");
}

TEST(ReadDisplayFile, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("FIFO").c_str(), 0644), 0);
  // The link is followed to the FIFO and refused for what it leads to, but the message names the
  // link, as the caller gave it.
  ASSERT_EQ(symlink("FIFO", dir.file("LINK").c_str()), 0);
  std::string text;
  std::string err;
  EXPECT_FALSE(read_display_file(dir.file("FIFO"), &text, &err));
  EXPECT_EQ(err, dir.file("FIFO") + " is not a regular file");
  EXPECT_FALSE(read_display_file(dir.file("LINK"), &text, &err));
  EXPECT_EQ(err, dir.file("LINK") + " is not a regular file");
  EXPECT_FALSE(read_display_file("/dev/null", &text, &err));
  EXPECT_EQ(err, "/dev/null is not a regular file");
}

TEST(DisplayText, HandedOnInPiecesAndNotAfterARefusal) {
  // One full screen shown at 100 pauses: 200 kB of text, in blocks of about 64 KiB.
  std::string text;
  // The last row has no newline, since one would scroll the full screen. Each screen is then 25
  // rows of 79 bytes and a newline, 2000 bytes, and 99 form feeds stand between the 100 screens:
  // 200,099 bytes in all.
  for (int r = 0; r < 25; ++r) text += std::string(79, 'x') + (r < 24 ? "\n" : "");
  for (int p = 0; p < 100; ++p) text += "@PAUSE@";
  std::vector<size_t> sizes;
  std::string whole;
  ASSERT_TRUE(write_display_text(text, false, [&](std::string_view block) {
    sizes.push_back(block.size());
    whole += block;
    return true;
  }));
  EXPECT_EQ(whole.size(), 100u * 2000 + 99);
  EXPECT_EQ(whole, display_text(text, false));
  EXPECT_EQ(sizes.size(), 4u);
  // A screen joins the buffer whole before it is handed on, so a block can pass the block size by
  // one screen and its form feed, 2001 bytes.
  for (size_t size : sizes) EXPECT_LE(size, BlockWriter::kBlockSize + 2001);
  int asked = 0;
  // The sink takes the first block and refuses the second; a count still at 2 shows that neither
  // the remaining screens nor the writer's end asked it again.
  EXPECT_FALSE(write_display_text(text, false, [&](std::string_view) { return ++asked < 2; }));
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace vostrel
