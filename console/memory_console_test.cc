/*
 * Checks the in-memory console through its public methods alone, with a fresh console in each
 * test. The drawing tests place the cursor, write bytes, then read back rows, cursor and bell
 * count; the last test queues keys and reads them until none is left. Columns and rows count from
 * 1, while offsets into a row's text count from 0.
 */
#include "console/memory_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vostrel {
namespace {

TEST(MemoryConsoleTest, StartsBlankWithCursorHome) {
  MemoryConsole screen;
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 1);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.row_text(row), std::string(80, ' '));
  EXPECT_EQ(screen.bells(), 0);
}

TEST(MemoryConsoleTest, PaddedNumberOverwritesExactlyItsColumns) {
  MemoryConsole screen;
  screen.move_cursor(30, 5);
  screen.write("XXXXXXXXXXXXX");  // columns 30 to 42
  char number[16];
  // Left-justified in eight columns, 1234 covers columns 32 to 39, so its four padding blanks
  // erase old X's and those in columns 40 to 42 survive.
  std::snprintf(number, sizeof number, "%-8ld", 1234L);
  screen.move_cursor(32, 5);
  screen.write(number);
  EXPECT_EQ(screen.row_text(5).substr(29, 13), "XX1234    XXX");
  EXPECT_EQ(screen.cursor_column(), 40);
  EXPECT_EQ(screen.cursor_row(), 5);
}

TEST(MemoryConsoleTest, BellCountsAndLeavesCursor) {
  MemoryConsole screen;
  screen.move_cursor(10, 3);
  screen.write("\a\a");
  EXPECT_EQ(screen.bells(), 2);
  EXPECT_EQ(screen.cursor_column(), 10);
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.row_text(3), std::string(80, ' '));
}

TEST(MemoryConsoleTest, NewlineGoesToColumnOneOfNextRow) {
  MemoryConsole screen;
  screen.move_cursor(40, 2);
  screen.write("ab\ncd");
  EXPECT_EQ(screen.row_utf8(2), std::string(39, ' ') + "ab");
  EXPECT_EQ(screen.row_utf8(3), "cd");
  EXPECT_EQ(screen.cursor_column(), 3);
  EXPECT_EQ(screen.cursor_row(), 3);
}

TEST(MemoryConsoleTest, LastColumnWrapsToNextRow) {
  MemoryConsole screen;
  screen.move_cursor(79, 1);
  screen.write("ab");
  // The b in column 80 has already moved the cursor, before c is written.
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 2);
  screen.write("c");
  EXPECT_EQ(screen.row_text(1).substr(78), "ab");
  EXPECT_EQ(screen.row_utf8(2), "c");
}

TEST(MemoryConsoleTest, WritingPastTheLastRowScrollsUp) {
  MemoryConsole screen;
  screen.write("top\nsecond");
  screen.move_cursor(1, 25);
  // The newline on row 25 scrolls: "top" is lost, "second" rises to row 1 and "bottom" to row 24,
  // leaving row 25 free for "new".
  screen.write("bottom\nnew");
  EXPECT_EQ(screen.row_utf8(1), "second");
  EXPECT_EQ(screen.row_utf8(24), "bottom");
  EXPECT_EQ(screen.row_utf8(25), "new");
  EXPECT_EQ(screen.cursor_row(), 25);

  // Filling the last cell of the last row scrolls as well.
  screen.move_cursor(80, 25);
  screen.write("z");
  EXPECT_EQ(screen.row_text(24).back(), 'z');
  // "new" holds columns 1 to 3 and z column 80, hence 76 blanks between.
  EXPECT_EQ(screen.row_utf8(24), "new" + std::string(76, ' ') + "z");
  EXPECT_EQ(screen.row_utf8(25), "");
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 25);
}

TEST(MemoryConsoleTest, MoveOffTheScreenIsIgnored) {
  MemoryConsole screen;
  screen.move_cursor(5, 6);
  // One coordinate out of range is enough to drop the whole move: {81, 6} must not change the row
  // or clamp the column to 80.
  const int off[][2] = {{0, 6}, {81, 6}, {5, 0}, {5, 26}, {-1, -1}};
  for (const auto& p : off) {
    screen.move_cursor(p[0], p[1]);
    EXPECT_EQ(screen.cursor_column(), 5);
    EXPECT_EQ(screen.cursor_row(), 6);
  }
  screen.move_cursor(80, 25);
  EXPECT_EQ(screen.cursor_column(), 80);
  EXPECT_EQ(screen.cursor_row(), 25);
}

TEST(MemoryConsoleTest, ClearBlanksAndHomes) {
  MemoryConsole screen;
  screen.move_cursor(7, 9);
  screen.write("text");
  screen.clear_screen();
  EXPECT_EQ(screen.row_text(9), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 1);
}

TEST(MemoryConsoleTest, RowUtf8ShowsGlyphsAndTrimsBlanks) {
  MemoryConsole screen;
  screen.write("\xC9\xCD\xBB  ");
  EXPECT_EQ(screen.row_utf8(1), "╔═╗");
}

TEST(MemoryConsoleTest, KeysComeInOrderThenInputEnds) {
  MemoryConsole screen;
  screen.push_keys("1\r");
  // An extended key takes two reads, 0 and then its scan code.
  screen.push_extended(75);
  screen.push_keys("\xE9");
  EXPECT_TRUE(screen.keys_left());
  EXPECT_EQ(screen.read_key(), '1');
  EXPECT_EQ(screen.read_key(), 13);
  EXPECT_EQ(screen.read_key(), 0);
  EXPECT_EQ(screen.read_key(), 75);
  EXPECT_EQ(screen.read_key(), 0xE9);  // a byte, not a negative char
  EXPECT_FALSE(screen.keys_left());
  // An empty queue throws instead of waiting, so a test that reads too far fails rather than
  // hangs.
  EXPECT_THROW(screen.read_key(), InputEnded);
}

}  // namespace
}  // namespace vostrel
