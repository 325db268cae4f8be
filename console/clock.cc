/*
 * Reads the system clock once and splits it into local calendar parts, or returns the default
 * Timestamp when that fails.
 */
#include "console/clock.h"

#include <ctime>

namespace vostrel {

Timestamp read_clock() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (localtime_r(&now, &parts) == nullptr) return Timestamp{};
  Timestamp t;
  t.day = parts.tm_mday;
  // tm counts months from 0 and years from 1900.
  t.month = parts.tm_mon + 1;
  t.year = parts.tm_year + 1900;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  return t;
}

}  // namespace vostrel
