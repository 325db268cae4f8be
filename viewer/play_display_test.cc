/*
 * Plays short texts through play_display and checks what the visitor is told: the frames handed
 * out and the rows that left the screen. The helper play records both in order, whole frames but
 * only the text of the rows, so colours are checked on the frames' cells. The test of a visitor
 * that stops calls play_display itself, since play's visitor accepts every frame.
 */
#include "viewer/play_display.h"

#include <string>
#include <vector>

#include "console/cp437.h"
#include "gtest/gtest.h"

namespace vostrel {
namespace {

std::string text_of(const CellRow& row) {
  std::string text;
  for (const Cell& cell : row) text += static_cast<char>(cell.glyph);
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Played {
  std::vector<Frame> screens;
  std::vector<std::string> gone;
};

Played play(const std::string& text) {
  Played played;
  play_display(text, {[&](const CellRow& row) { played.gone.push_back(text_of(row)); },
                      [&](const Frame& screen) {
                        // The copy is needed: the player fills one and the same Frame at each
                        // pause, and it is gone when play_display returns.
                        played.screens.push_back(screen);
                        return true;
                      }});
  return played;
}

TEST(PlayDisplay, ScreensEndAtEachPauseAndAtTheEndWhenAnythingWasDrawn) {
  EXPECT_EQ(play("").screens.size(), 0u);
  EXPECT_EQ(play("@PAUSE@").screens.size(), 1u);
  EXPECT_EQ(play("@CLS@a\n@PAUSE@\n").screens.size(), 1u);  // the last line end draws nothing
  const Played two = play("@CLS@a@PAUSE@@CLS@b");
  ASSERT_EQ(two.screens.size(), 2u);
  EXPECT_TRUE(two.screens[0].paused);
  EXPECT_FALSE(two.screens[1].paused);
  EXPECT_EQ(text_of(two.screens[0].rows[0]), "a");
  EXPECT_EQ(text_of(two.screens[1].rows[0]), "b");
}

TEST(PlayDisplay, ColoursGoWithTheGlyphsAndOutliveAClear) {
  const Played played = play("@1E@a@CLS@b\n@9F@c");
  ASSERT_EQ(played.screens.size(), 1u);
  const Frame& s = played.screens[0];
  EXPECT_EQ(s.rows[0][0], (Cell{'b', 0x1E}));
  EXPECT_EQ(s.rows[0][1], (Cell{' ', kDefaultColours}));  // the clear blanks on black
  EXPECT_EQ(s.rows[1][0], (Cell{'c', 0x9F}));
  EXPECT_EQ(s.rows_used(), 2);
}

TEST(PlayDisplay, AGlyphInColumn80MovesOnAtOnce) {
  const std::string eighty(80, 'x');
  const Played exact = play(eighty + "\nnext");
  EXPECT_EQ(text_of(exact.screens[0].rows[0]), eighty);
  EXPECT_EQ(text_of(exact.screens[0].rows[1]), "");  // the line end after column 80
  EXPECT_EQ(text_of(exact.screens[0].rows[2]), "next");
  // 200 glyphs without a line end fill two rows of 80 and leave 40 on the third.
  const Played wide = play(std::string(200, 'y'));
  EXPECT_EQ(text_of(wide.screens[0].rows[1]), std::string(80, 'y'));
  EXPECT_EQ(text_of(wide.screens[0].rows[2]), std::string(40, 'y'));
}

TEST(PlayDisplay, BelowRow25TheScreenScrollsAndTellsWhatLeft) {
  std::string text;
  for (int i = 1; i <= 27; ++i) text += "line " + std::to_string(i) + "\n";
  const Played played = play(text);
  ASSERT_EQ(played.screens.size(), 1u);
  EXPECT_EQ(played.gone, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
  EXPECT_EQ(text_of(played.screens[0].rows[0]), "line 4");
  EXPECT_EQ(text_of(played.screens[0].rows[23]), "line 27");
  EXPECT_EQ(text_of(played.screens[0].rows[24]), "");
}

TEST(PlayDisplay, AClearTellsTheRowsNotYetShownInAScreen) {
  // The empty row is told because it lies above the last row that shows anything; "c" is not, as
  // it is still on the screen at the end.
  EXPECT_EQ(play("a\n\nb@CLS@c").gone, (std::vector<std::string>{"a", "", "b"}));
  // Rows shown at a pause are not told again when the next screen clears them.
  EXPECT_TRUE(play("a\nb@PAUSE@@CLS@c").gone.empty());
}

TEST(PlayDisplay, EveryByteButTheLineEndIsAGlyph) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n') all += static_cast<char>(b);
  }
  const Played played = play(all);
  ASSERT_EQ(played.screens.size(), 1u);
  std::string shown;
  // The 255 glyphs take three full rows and 15 cells of the fourth; the blanks after them are cut
  // off before the comparison.
  for (int r = 0; r < 4; ++r) {
    for (const Cell& cell : played.screens[0].rows[static_cast<size_t>(r)])
      shown += static_cast<char>(cell.glyph);
  }
  EXPECT_EQ(shown.substr(0, all.size()), all);
}

TEST(PlayDisplay, TheVisitorCanEndTheShow) {
  int screens = 0;
  // Refusing the frame at the first pause returns at once, so "b" and "c" are not played. The
  // row_gone left empty is allowed, as the player tests it before a call.
  const bool whole = play_display("a@PAUSE@b@PAUSE@c", {{}, [&](const Frame&) {
                                                          ++screens;
                                                          return false;
                                                        }});
  EXPECT_FALSE(whole);
  EXPECT_EQ(screens, 1);
}

}  // namespace
}  // namespace vostrel
