#include "analyser/scan/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/command_line.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

TEST(Progress, HeadingRightAlignsTheNameInTwelveColumns) {
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"activity.001", "Processing activity.001 line :"},
      {"ACTIVITY", "Processing     ACTIVITY line :"},
      {"activity.1", "Processing   activity.1 line :"},
      {"", "Processing              line :"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_heading(c.name), c.expected);
    // Columns 2 to 31 of the screen.
    EXPECT_EQ(progress_heading(c.name).size(), 30u);
  }
}

TEST(Progress, ControlBytesOfANameShowAsQuestionMarks) {
  EXPECT_EQ(without_controls(std::string("act\x1b[2J.x", 9)), "act?[2J.x");
  EXPECT_EQ(without_controls(std::string("a\0b\tc\x7f\n", 7)), "a?b?c??");
  EXPECT_EQ(without_controls("activity.\x82z"), "activity.\x82z");  // code page 437 letters stay
  EXPECT_EQ(without_controls(" ~"), " ~");
  EXPECT_EQ(progress_heading("activity.\x1b"), "Processing   activity.? line :");
  EXPECT_EQ(progress_summary("\r\n", 0), "Processing           ?? line :0\n");
}

TEST(Progress, NumberIsLeftAlignedInEightColumns) {
  EXPECT_EQ(progress_number(1), "1       ");
  EXPECT_EQ(progress_number(36), "36      ");
  EXPECT_EQ(progress_number(12345678), "12345678");
  EXPECT_EQ(progress_number(123456789), "123456789");
}

TEST(Progress, SummaryLineForRedirectedOutput) {
  EXPECT_EQ(progress_summary("ACTIVITY.001", 36), "Processing ACTIVITY.001 line :36\n");
  EXPECT_EQ(progress_summary("activity", 0), "Processing     activity line :0\n");
  EXPECT_EQ(progress_summary("activity.log", 3000000000),
            "Processing activity.log line :3000000000\n");
}

// With no interval to wait, every look at the clock draws: the lines drawn are the lines
// looked at.
TEST(ProgressThrottle, LooksAtTheClockOnTheFirstLineThenEveryNLines) {
  ProgressThrottle throttle(0, 3);
  const bool expected[] = {true, false, false, true, false, false, true};
  int64_t line = 0;
  for (bool e : expected) {
    ++line;
    EXPECT_EQ(throttle.due_by(line, 0), e ? line : 0) << line;
  }
  throttle.restart();
  EXPECT_EQ(throttle.due_by(1, 0), 1);
  EXPECT_EQ(throttle.due_by(2, 0), 0);
}

TEST(ProgressThrottle, RedrawsAtMostOncePerInterval) {
  ProgressThrottle throttle(50, 1);
  EXPECT_TRUE(throttle.due(1000));
  EXPECT_FALSE(throttle.due(1000));
  EXPECT_FALSE(throttle.due(1049));
  EXPECT_TRUE(throttle.due(1050));
  EXPECT_FALSE(throttle.due(1099));
  EXPECT_TRUE(throttle.due(5000));
}

TEST(ProgressThrottle, FirstReadingAlwaysDraws) {
  ProgressThrottle throttle(50, 1);
  EXPECT_TRUE(throttle.due(0));  // even a clock that starts at zero
}

// A reader reporting a block of lines at once draws the numbers a line-by-line reader draws
// when the lines of each block are read at the same moment: the first line, then the first
// line of a clock check once the interval has passed.
TEST(ProgressThrottle, BlockReportsDrawWhatLineByLineDraws) {
  struct Block {
    int64_t lines;  // read so far
    int64_t now;
  };
  const Block blocks[] = {{5, 0}, {9, 10}, {30, 49}, {31, 50}, {31, 200}, {100, 200}, {101, 260}};
  // Line by line: the clock looked at on lines 1, 5, 9, ..., a redraw when it is due.
  ProgressThrottle by_line(50, 4), by_block(50, 4);
  std::vector<int64_t> drawn_by_line, drawn_by_block;
  int64_t line = 0;
  for (const Block& b : blocks) {
    for (; line < b.lines;) {
      ++line;
      if ((line - 1) % 4 == 0 && by_line.due(b.now)) drawn_by_line.push_back(line);
    }
    if (const int64_t shown = by_block.due_by(b.lines, b.now); shown > 0)
      drawn_by_block.push_back(shown);
  }
  EXPECT_EQ(drawn_by_block, drawn_by_line);
  EXPECT_EQ(drawn_by_block, (std::vector<int64_t>{1, 33, 101}));
  // A new log begins with its first line again.
  by_block.restart();
  EXPECT_EQ(by_block.due_by(3, 1000), 1);
}

// On a terminal: the heading at column 2 of row 5, the line number at column 32 over the
// previous one, a fresh line at the end. An empty log shows its heading and no number.
TEST(ProgressDisplay, DrawsInPlaceOnATerminal) {
  test_support::Pty pty;
  ASSERT_GE(pty.slave, 0);
  {
    test_support::Redirect stdout_to(1, pty.slave);
    ProgressDisplay progress;
    progress.begin_log("activity.001");
    for (int64_t n = 1; n <= 3; ++n) progress.lines_read(n);
    progress.end_log(3);
    progress.begin_log("ACTIVITY");
    progress.end_log(0);
    progress.finish();
  }
  // The first line of a log looks at the clock and is drawn; the next ones wait their turn,
  // and the last is drawn when the log ends.
  const std::string expected =
      "\x1b[5;2HProcessing activity.001 line :\x1b[5;32H1       \x1b[5;32H3       "
      "\x1b[5;2HProcessing     ACTIVITY line :\r\n";
  EXPECT_EQ(pty.read(expected.size()), expected);
}

}  // namespace
}  // namespace vostrel
