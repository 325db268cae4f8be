/*
 * Parses a login's hour from at most size characters, turning values outside 0 to 23 into -1.
 */
#include "analyser/scan/line_rules.h"

#include <string_view>

#include "store/decimal.h"

namespace vostrel {

int login_hour(const char* line, size_t size) {
  const int32_t hour = leading_integer(std::string_view(line, size < 2 ? size : 2));
  return hour >= 0 && hour < 24 ? hour : -1;
}

}  // namespace vostrel
