/*
 * Checks the signed reader under both white space rules on the same texts, and the digit counter
 * with a cap of 32768.
 */
#include "store/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace vostrel {
namespace {

TEST(LeadingInteger, ReadsAsTheCLibraryDoesAndSaturates) {
  struct Case {
    std::string text;
    int32_t c_space, blanks_and_tabs;
  };
  const Case cases[] = {
      {"7", 7, 7},
      {"", 0, 0},
      {" \t15x", 15, 15},
      {"+9", 9, 9},
      {"-5", -5, -5},
      {"12a4", 12, 12},
      {"abc", 0, 0},
      {"- 5", 0, 0},
      {"\f\v\r\n3", 3, 0},  // only the C set skips these
      {"2147483647", INT32_MAX, INT32_MAX},
      {"2147483648", INT32_MAX, INT32_MAX},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"-99999999999999999999", INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leading_integer(c.text), c.c_space) << c.text;
    EXPECT_EQ(leading_integer(c.text, is_blank_or_tab), c.blanks_and_tabs) << c.text;
  }
}

TEST(LeadingDigits, CountsTheDigitsAndHoldsTheValueAtTheCap) {
  // Starts at a value none of these calls gives, so a result left unwritten would show.
  int64_t value = -1;
  EXPECT_EQ(leading_digits("1650)", 32768, &value), 4u);
  EXPECT_EQ(value, 1650);
  // All twenty digits are counted although the value reaches the cap at the fifth.
  EXPECT_EQ(leading_digits("99999999999999999999", 32768, &value), 20u);
  EXPECT_EQ(value, 32768);
  // A leading blank is not skipped here, so no digit is found and value is reset to 0.
  EXPECT_EQ(leading_digits(" 1", 32768, &value), 0u);
  EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace vostrel
