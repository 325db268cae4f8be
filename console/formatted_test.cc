/*
 * Checks that printf-style text comes out whole, including text too long for the 256-byte stack
 * buffer, which takes the second pass.
 */
#include "console/formatted.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

TEST(Formatted, NumbersAndTextsAsPrintfPrintsThem) {
  EXPECT_EQ(formatted("%8ld|%-5s|%3d%%", 1234L, "ab", 7), "    1234|ab   |  7%");
  EXPECT_EQ(formatted("%02d/%02d/%04d", 3, 2, 1992), "03/02/1992");
  // The width is a minimum: 11 characters exceed 6 and all are kept.
  EXPECT_EQ(formatted("%*ld", 6, -2147483647L), "-2147483647");
  EXPECT_EQ(formatted("plain"), "plain");
}

TEST(Formatted, LongTextsGrowTheStringInsteadOfBeingCut) {
  // Lengths around the sizes a fixed buffer would have: 255, 256, 511, 512 and far beyond.
  for (const size_t n : {255u, 256u, 257u, 511u, 512u, 513u, 5000u}) {
    const std::string long_text(n, 'x');
    // The brackets add two characters, so n = 255 gives 257; the closing one shows that the end
    // survived.
    const std::string out = formatted("[%s]", long_text.c_str());
    ASSERT_EQ(out.size(), n + 2) << n;
    EXPECT_EQ(out, "[" + long_text + "]") << n;
  }
}

TEST(Formatted, AppendKeepsWhatWasThere) {
  std::string out = "start:";
  append_formatted(&out, "%d,", 1);
  // Too long for the stack buffer, so the string is resized behind the text it already holds.
  append_formatted(&out, "%s", std::string(300, 'y').c_str());
  append_formatted(&out, ",%d", 2);
  EXPECT_EQ(out, "start:1," + std::string(300, 'y') + ",2");
}

}  // namespace
}  // namespace vostrel
