/*
 * Checks the text of the progress line piece by piece, heading, number and summary, and then the
 * throttle that decides when it is redrawn. The throttle is handed its clock readings as plain
 * numbers, so no test waits for real time.
 */
#include "analyser/progress.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(shown_name(std::string("act\x1b[2J.x", 9)), "act?[2J.x");
  // The length is given because the literal holds a NUL, which would otherwise end the string
  // after its first letter.
  EXPECT_EQ(shown_name(std::string("a\0b\tc\x7f\n", 7)), "a?b?c??");
  EXPECT_EQ(shown_name("activity.\x82z"), "activity.\x82z");  // code page 437 letters stay
  EXPECT_EQ(shown_name(" ~"), " ~");
  EXPECT_EQ(progress_heading("activity.\x1b"), "Processing   activity.? line :");
  // Each control byte becomes one '?', so the name keeps its two bytes and is padded with ten
  // blanks.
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
  // A line number above the 32-bit range must come out whole.
  EXPECT_EQ(progress_summary("activity.log", 3000000000),
            "Processing activity.log line :3000000000\n");
}

TEST(ProgressThrottle, LooksAtTheClockOnTheFirstLineThenEveryNLines) {
  ProgressThrottle throttle(50, 3);
  // With a step of 3, calls 1, 4 and 7 look at the clock.
  const bool expected[] = {true, false, false, true, false, false, true};
  for (bool e : expected) EXPECT_EQ(throttle.check_clock(), e);
  // The seventh call was a look, so the eighth would be false; restart makes it count as a first
  // line again.
  throttle.restart();
  EXPECT_TRUE(throttle.check_clock());
  EXPECT_FALSE(throttle.check_clock());
}

TEST(ProgressThrottle, RedrawsAtMostOncePerInterval) {
  ProgressThrottle throttle(50, 1);
  EXPECT_TRUE(throttle.due(1000));
  EXPECT_FALSE(throttle.due(1000));
  EXPECT_FALSE(throttle.due(1049));
  EXPECT_TRUE(throttle.due(1050));
  // The interval runs from the last redraw, not the first: 1099 is 49 after 1050.
  EXPECT_FALSE(throttle.due(1099));
  EXPECT_TRUE(throttle.due(5000));
}

TEST(ProgressThrottle, FirstReadingAlwaysDraws) {
  ProgressThrottle throttle(50, 1);
  EXPECT_TRUE(throttle.due(0));  // even a clock that starts at zero
}

}  // namespace
}  // namespace vostrel
