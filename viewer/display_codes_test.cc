/*
 * Runs DisplayReader over short texts, writes the items it hands out as one compact string and
 * compares that with the expected string. Because the string keeps the order, kinds, colours and
 * limits of the items, a code taken as text or a text run cut in two shows up as a mismatch. The
 * last test looks at the items themselves, since the notation copies the text and so cannot tell
 * where its bytes lie.
 */
#include "viewer/display_codes.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vostrel {
namespace {

// Every item the reader hands out, in order.
std::vector<DisplayItem> parse_display(std::string_view text) {
  // The items' texts are views into the caller's bytes, so the list is good only while those bytes
  // live.
  std::vector<DisplayItem> items;
  DisplayReader reader(text);
  DisplayItem item;
  while (reader.next(&item)) items.push_back(item);
  return items;
}

// The items in a short notation: text as [..], N a newline, colours as {bg,fg}, C a clear,
// P a pause.
std::string items_of(std::string_view text) {
  std::string out;
  for (const DisplayItem& item : parse_display(text)) {
    switch (item.kind) {
      case DisplayKind::kText:
        out += "[" + std::string(item.text) + "]";
        break;
      case DisplayKind::kNewline:
        out += "N";
        break;
      case DisplayKind::kColours:
        out += "{" + std::to_string(item.background) + "," + std::to_string(item.foreground) + "}";
        break;
      case DisplayKind::kClear:
        out += "C";
        break;
      case DisplayKind::kPause:
        out += "P";
        break;
    }
  }
  return out;
}

TEST(DisplayCodes, EveryColourPairInEitherLetterCase) {
  const char* digits_upper = "0123456789ABCDEF";
  const char* digits_lower = "0123456789abcdef";
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const std::string expected = "[x]{" + std::to_string(bg) + "," + std::to_string(fg) + "}[y]";
      // For bg 10 and fg 11 the texts are "x@AB@y" and "x@ab@y", and both must give
      // "[x]{10,11}[y]". The x and y show that the code takes its four bytes and no neighbour.
      for (const char* digits : {digits_upper, digits_lower}) {
        const std::string text = std::string("x@") + digits[bg] + digits[fg] + "@y";
        EXPECT_EQ(items_of(text), expected) << text;
      }
    }
  }
}

TEST(DisplayCodes, Table) {
  const struct {
    const char* text;
    const char* items;
  } cases[] = {
      {"", ""},
      {"plain text", "[plain text]"},
      {"a\nb\n", "[a]N[b]N"},
      {"@CLS@@1E@Hi@PAUSE@\n", "C{1,14}[Hi]PN"},
      {"@cls@@Pause@", "CP"},
      {"@9F@bright", "{9,15}[bright]"},
      // Not codes: shown as they stand.
      {"@", "[@]"},
      {"@1", "[@1]"},
      {"@1E", "[@1E]"},
      {"x@1", "[x@1]"},
      {"@@", "[@@]"},
      {"@FIRST@ and @USER@", "[@FIRST@ and @USER@]"},
      {"@G0@", "[@G0@]"},
      {"@1EE@", "[@1EE@]"},
      {"@CLS", "[@CLS]"},
      {"@PAUS@", "[@PAUS@]"},
      {"@ 1E@", "[@ 1E@]"},
      // Split codes: a line end or another code between the parts leaves text.
      {"@1\nE@", "[@1]N[E@]"},
      {"@C\nLS@", "[@C]N[LS@]"},
      {"@1@1E@", "[@1]{1,14}"},
      {"@@1E@", "[@]{1,14}"},
      {"@1E@@", "{1,14}[@]"},
      {"@1E@0F@", "{1,14}[0F@]"},
      {"@CLS@1E@", "C[1E@]"},
      {"\x01\x1b[31m\xff", "[\x01\x1b[31m\xff]"},
  };
  for (const auto& c : cases) EXPECT_EQ(items_of(c.text), c.items) << c.text;
}

TEST(DisplayCodes, TextIsAViewIntoTheInput) {
  // Kept in a named string because the items' views must still point at live bytes below.
  const std::string text = "ab@1E@cd";
  const auto items = parse_display(text);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text.data(), text.data());
  // "ab" is bytes 0 and 1 and "@1E@" bytes 2 to 5, so "cd" begins at byte 6.
  EXPECT_EQ(items[2].text.data(), text.data() + 6);
}

}  // namespace
}  // namespace vostrel
