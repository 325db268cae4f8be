#include "viewer/render.h"

#include <string>

#include "gtest/gtest.h"

namespace vostrel {
namespace {

// The ANSI foreground number of each PC colour, in the PC's order: black, blue, green, cyan,
// red, magenta, brown, light grey, then the bright eight. The background is ten more.
constexpr int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};

// The sequence put_colour_sequence writes.
std::string colour_sequence(uint8_t colours) {
  char sequence[kSequenceRoom];
  return {sequence, put_colour_sequence(colours, sequence)};
}

TEST(ColourSequence, EveryPair) {
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const std::string expected = bg == 0 && fg == 7
                                       ? "\x1b[0m"
                                       : "\x1b[" + std::to_string(kAnsiForeground[fg]) + ";" +
                                             std::to_string(kAnsiForeground[bg] + 10) + "m";
      EXPECT_EQ(colour_sequence(static_cast<uint8_t>(bg << 4 | fg)), expected) << bg << "," << fg;
    }
  }
}

TEST(ColourSequence, BrightBackgroundIsNotBlink) {
  EXPECT_EQ(colour_sequence(0x9F), "\x1b[97;104m");  // white on light blue
  EXPECT_EQ(colour_sequence(0xE0), "\x1b[30;103m");  // black on yellow
  EXPECT_EQ(colour_sequence(0x1B), "\x1b[96;44m");   // light cyan on blue
}

// The row as append_row_text adds it to nothing.
std::string text_of(const CellRow& row, bool colours) {
  std::string text;
  append_row_text(row, colours, &text);
  return text;
}

CellRow row_of(const std::string& text, uint8_t colours) {
  CellRow row;
  for (size_t i = 0; i < text.size(); ++i) row[i] = {static_cast<unsigned char>(text[i]), colours};
  return row;
}

TEST(RowText, PlainDropsTrailingBlanksAndColours) {
  CellRow row = row_of("\xba Hi \xdb", 0x1E);
  EXPECT_EQ(text_of(row, false), "║ Hi █");
  EXPECT_EQ(text_of(CellRow{}, false), "");
}

TEST(RowText, AddedToWhatIsThereAndFoundAtTheFarEnd) {
  std::string out = "x";
  append_row_text(row_of("a", kDefaultColours), false, &out);
  EXPECT_EQ(out, "xa");
  // A glyph in the last columns, after blank runs of every length.
  for (size_t column : {0u, 71u, 72u, 73u, 78u, 79u}) {
    CellRow row{};
    row[column] = {0xDB, 0x1E};
    EXPECT_EQ(text_of(row, false), std::string(column, ' ') + "█") << column;
    EXPECT_EQ(text_of(row, true), std::string(column, ' ') + "\x1b[93;44m█\x1b[0m") << column;
  }
}

TEST(RowText, AFullRowOfTheLongestSequencesAndGlyphs) {
  CellRow row;
  for (size_t i = 0; i < row.size(); ++i)
    row[i] = {0xC9, i % 2 == 0 ? uint8_t{0x9F} : uint8_t{0xCE}};
  std::string expected;
  // White on bright blue, then yellow on bright red, each around a corner of three bytes.
  for (size_t i = 0; i < row.size() / 2; ++i) expected += "\x1b[97;104m╔\x1b[93;101m╔";
  expected += "\x1b[0m";
  EXPECT_EQ(text_of(row, true), expected);
}

TEST(RowText, ColoursKeepColouredBlanksAndEndWithAReset) {
  CellRow row = row_of("A  ", 0x1E);
  row[3] = {'B', kDefaultColours};
  EXPECT_EQ(text_of(row, true), "\x1b[93;44mA  \x1b[0mB");
  // A blank in colours on black is a blank: nothing to keep.
  EXPECT_EQ(text_of(row_of("A   ", 0x0E), true), "\x1b[93;40mA\x1b[0m");
  EXPECT_EQ(text_of(row_of("  ", 0x47), true), "\x1b[37;41m  \x1b[0m");
}

TEST(TerminalScreen, ClearsAndPlacesEachRowThatShowsAnything) {
  Frame frame;
  frame.rows[0] = row_of("top", 0x1F);
  frame.rows[2] = row_of("third", kDefaultColours);
  EXPECT_EQ(terminal_screen(frame, true),
            "\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[97;44mtop\x1b[0m\x1b[3;1Hthird");
  EXPECT_EQ(terminal_screen(frame, false), "\x1b[H\x1b[2J\x1b[1;1Htop\x1b[3;1Hthird");
}

TEST(MorePrompt, OnACleanedBottomRow) {
  EXPECT_EQ(more_prompt_sequence(true), "\x1b[25;1H\x1b[0m\x1b[2K-- more (q ends) --");
  EXPECT_EQ(more_prompt_sequence(false), "\x1b[25;1H\x1b[2K-- more (q ends) --");
}

TEST(ScreenCells, GlyphThenAttributeForEachCellOfTheRowsAsked) {
  Frame frame;
  frame.rows[1][79] = {0xDB, 0x9B};
  const std::string cells = screen_cells(frame, 2);
  ASSERT_EQ(cells.size(), 2u * 80 * 2);
  EXPECT_EQ(cells.substr(0, 2), std::string(" \x07"));
  EXPECT_EQ(cells.substr(cells.size() - 2), std::string("\xdb\x9b"));
}

}  // namespace
}  // namespace vostrel
