/*
 * Checks login_hour, which reads the hour from the first two bytes of a log line, against a table
 * of chosen lines and then against leading_integer for all 65536 pairs of bytes. A value outside 0
 * to 23 must come back as -1.
 */
#include "analyser/scan/line_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "store/decimal.h"

namespace vostrel {
namespace {

TEST(LoginHour, FirstTwoCharactersOnTheClock) {
  struct Case {
    const char* line;
    int expected;
  };
  const Case cases[] = {
      {"07:12 Mon", 7}, {"23:59", 23}, {"00:00", 0},  {" 7:00", 7},  {"\t5:00", 5}, {"+9:00", 9},
      {"-0:00", 0},     {"24:00", -1}, {"99:00", -1}, {"-1:00", -1}, {"ab:00", 0},  {"7a:00", 7},
      {"  :00", 0},     {"1", 1},      {"", 0},       {"123", 12},
  };
  for (const Case& c : cases) {
    const std::string line = c.line;
    EXPECT_EQ(login_hour(line.data(), line.size()), c.expected) << '"' << c.line << '"';
  }
}

// Every pair of bytes reads as the store's leading_integer reads them, within the clock.
TEST(LoginHour, AgreesWithLeadingIntegerOnEveryPairOfBytes) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char line[3] = {static_cast<char>(first), static_cast<char>(second), ':'};
      const int32_t value = leading_integer(std::string_view(line, 2));
      // 24 to 99 and negative values become -1, while a pair without digits reads as 0, as "ab"
      // does in the table above.
      const int expected = value >= 0 && value < 24 ? value : -1;
      ASSERT_EQ(login_hour(line, 3), expected) << first << " " << second;
    }
  }
}

}  // namespace
}  // namespace vostrel
