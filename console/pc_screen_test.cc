/*
 * Checks what the screen keeps beyond its text: the colours of each cell, the seen marks of its
 * rows, and the report made when a row scrolls off the top.
 */
#include "console/pc_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel {
namespace {

TEST(PcScreen, EachGlyphKeepsTheColoursItWasWrittenIn) {
  PcScreen screen;
  screen.set_colours(0x1E);
  screen.write_glyphs("ab");
  screen.set_colours(0x4F);
  screen.write_glyphs("c");
  EXPECT_EQ(screen.row(1)[0], (Cell{'a', 0x1E}));
  EXPECT_EQ(screen.row(1)[2], (Cell{'c', 0x4F}));
  EXPECT_EQ(screen.row(1)[3], Cell{});
  // A clear blanks to light grey on black; what follows keeps the colours set.
  screen.clear();
  EXPECT_EQ(screen.row(1), kBlankRow);
  screen.write_glyphs("d");
  EXPECT_EQ(screen.row(1)[0], (Cell{'d', 0x4F}));
}

TEST(PcScreen, RowsAreSeenFromAMarkUntilTheyChange) {
  PcScreen screen;
  EXPECT_FALSE(screen.seen(1));
  EXPECT_FALSE(screen.drawn());
  screen.newline();  // a move alone draws nothing
  EXPECT_FALSE(screen.drawn());
  // The newline above left the cursor on row 2, so this marks row 2 as changed.
  screen.write_glyphs("a");
  EXPECT_TRUE(screen.drawn());
  screen.mark_seen();
  EXPECT_TRUE(screen.seen(2));
  EXPECT_FALSE(screen.drawn());
  screen.move_cursor(1, 5);
  screen.write_glyphs("b");
  EXPECT_FALSE(screen.seen(5));
  // Writing on row 5 takes the mark from that row alone.
  EXPECT_TRUE(screen.seen(2));
  screen.mark_seen();
  screen.clear();
  EXPECT_FALSE(screen.seen(2));
  EXPECT_TRUE(screen.drawn());
}

TEST(PcScreen, TheTopRowIsToldAsItScrollsAway) {
  std::vector<std::pair<char, bool>> left;
  PcScreen screen([&](const CellRow& row, bool seen) {
    left.emplace_back(static_cast<char>(row[0].glyph), seen);
  });
  // Writes A to Y on rows 1 to 25. The first 24 newlines only move down; the last is on the bottom
  // row and scrolls.
  for (int r = 0; r < kScreenRows; ++r) {
    screen.write_glyphs(std::string(1, static_cast<char>('A' + r)));
    screen.newline();
  }
  // The 25th newline scrolled row 1 away, never seen.
  ASSERT_EQ(left, (std::vector<std::pair<char, bool>>{{'A', false}}));
  EXPECT_EQ(screen.row(1)[0].glyph, 'B');
  EXPECT_EQ(screen.row(kScreenRows), kBlankRow);
  EXPECT_FALSE(screen.seen(kScreenRows));
  screen.mark_seen();
  screen.write_glyphs(std::string(kScreenColumns, 'z'));  // the last column moves on: a scroll
  // B headed row 1 when the marks were set and was not written since, so it leaves as seen, while
  // the row of z's rises to row 24.
  EXPECT_EQ(left.back(), std::make_pair('B', true));
  EXPECT_EQ(screen.row(kScreenRows - 1)[79].glyph, 'z');
  EXPECT_EQ(screen.cursor_row(), kScreenRows);
  EXPECT_EQ(screen.cursor_column(), 1);
}

}  // namespace
}  // namespace vostrel
