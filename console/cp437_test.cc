/*
 * Checks the conversion between code page 437 bytes and UTF-8 in both directions: chosen glyphs
 * first, then rules that must hold over the whole byte range, then malformed input on the way
 * back. The tests share no state, so each can run alone. The last one ties both directions
 * together: a glyph table that gives two bytes the same glyph breaks it, even where the spot
 * checks still pass.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

struct GlyphCase {
  unsigned char byte;
  const char* glyph;
};

TEST(Cp437Test, WellKnownGlyphs) {
  const GlyphCase cases[] = {
      {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"},      {0xBC, "╝"},
      {0xCC, "╠"}, {0xB9, "╣"}, {0xD1, "╤"}, {0xCF, "╧"}, {0xD8, "╪"},      {0xB3, "│"},
      {0xDB, "█"}, {0xDC, "▄"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x81, "ü"},      {0x9B, "¢"},
      {0x9E, "₧"}, {0xA8, "¿"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"},      {0xC4, "─"},
      {0xDF, "▀"}, {0xE0, "α"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xEA, "Ω"},      {0xF1, "±"},
      {0xF8, "°"}, {0xFB, "√"}, {0xFD, "²"}, {0xFE, "■"}, {0xFF, "\u00a0"}, {'A', "A"},
      {' ', " "},  {'~', "~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_utf8(c.byte), c.glyph) << "byte " << int{c.byte};
  }
}

TEST(Cp437Test, ControlBytesShowDosGlyphs) {
  const std::string expected = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  std::string shown;
  // Includes 0x0A, which cp437_to_utf8 shows as ◙; only to_utf8 treats that byte as a line break.
  for (int b = 0x01; b <= 0x1F; ++b) shown += cp437_to_utf8(static_cast<unsigned char>(b));
  EXPECT_EQ(shown, expected);
}

TEST(Cp437Test, NulIsOneBlankCell) {
  const std::string_view blank = cp437_to_utf8(0x00);
  // The search below would also succeed on an empty view, so emptiness has to be ruled out first.
  ASSERT_FALSE(blank.empty());
  EXPECT_EQ(blank.find('\0'), std::string_view::npos);
}

// Text from a file must never reach the terminal as a control character: no C0 byte, no
// DEL, and no C1 control (U+0080 to U+009F, encoded as C2 80 to C2 9F).
TEST(Cp437Test, NoGlyphIsATerminalControl) {
  for (int b = 0; b < 256; ++b) {
    const std::string_view glyph = cp437_to_utf8(static_cast<unsigned char>(b));
    for (size_t i = 0; i < glyph.size(); ++i) {
      // Works on encoded bytes: those of a multi-byte character are all 0x80 or above, so only a
      // real control character can fail the next two checks.
      const auto u = static_cast<unsigned char>(glyph[i]);
      EXPECT_GE(u, 0x20) << "byte " << b;
      EXPECT_NE(u, 0x7F) << "byte " << b;
      // 0xC2 also leads printable glyphs such as ¢ (C2 A2), so the byte after it decides.
      if (u == 0xC2 && i + 1 < glyph.size()) {
        const auto next = static_cast<unsigned char>(glyph[i + 1]);
        EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "byte " << b;
      }
    }
  }
}

TEST(Cp437Test, ToUtf8KeepsNewlineAndShowsOtherControls) {
  EXPECT_EQ(to_utf8("\xC9\xCD\xBB\n\xBA\x07\r"), "╔═╗\n║•♪");
  EXPECT_EQ(to_utf8(""), "");
}

TEST(Cp437Test, ToCp437ConvertsBoxGlyphs) {
  EXPECT_EQ(to_cp437("╔═╤═╗"), "\xC9\xCD\xD1\xCD\xBB");
  EXPECT_EQ(to_cp437("╚═╧╪╝│█▄╠╣"), "\xC8\xCD\xCF\xD8\xBC\xB3\xDB\xDC\xCC\xB9");
}

TEST(Cp437Test, ToCp437PassesAsciiAndMarksTheUnknown) {
  EXPECT_EQ(to_cp437("Calls: 12\n\t%-8ld"), "Calls: 12\n\t%-8ld");
  EXPECT_EQ(to_cp437("€ 5"), "? 5");     // no euro sign in code page 437
  EXPECT_EQ(to_cp437("a😀b"), "a?b");     // four-byte character
  EXPECT_EQ(to_cp437("x\xFFy"), "x?y");  // not UTF-8 at all
  EXPECT_EQ(to_cp437("x\xC3"), "x?");    // cut-off sequence
  // Both bytes are used up before the value 10 proves too small for a two-byte form, so one mark
  // comes out, not two.
  EXPECT_EQ(to_cp437("\xC0\x8A"), "?");  // overlong newline stays out
}

TEST(Cp437Test, EveryByteButNewlineRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    // Newline bypasses the glyph table in to_utf8, so it would prove nothing about the table here.
    if (b != '\n') all += static_cast<char>(b);
  }
  ASSERT_EQ(all.size(), 255u);
  EXPECT_EQ(to_cp437(to_utf8(all)), all);
}

}  // namespace
}  // namespace vostrel
