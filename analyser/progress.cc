// Formatting of the progress line.
#include "analyser/progress.h"

#include <cstdio>

namespace vostrel {

std::string shown_name(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // The compare needs the unsigned byte: as a signed char, 0x82 would be negative, count as
    // below 0x20 and lose its letter to '?'.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

std::string progress_heading(std::string_view name) {
  const std::string shown = shown_name(name);
  char buffer[64];
  // The fixed text takes 18 bytes, so with the NUL a name of up to 45 bytes fits; one of 46 makes
  // n 64.
  const int n = std::snprintf(buffer, sizeof buffer, "Processing %12s line :", shown.c_str());
  // A name longer than any log name could be still shows whole.
  if (n >= static_cast<int>(sizeof buffer)) return "Processing " + shown + " line :";
  return buffer;
}

std::string progress_number(int64_t line) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%-8lld", static_cast<long long>(line));
  return buffer;
}

std::string progress_summary(std::string_view name, int64_t last_line) {
  char number[32];
  std::snprintf(number, sizeof number, "%lld\n", static_cast<long long>(last_line));
  return progress_heading(name) + number;
}

}  // namespace vostrel
