// Recognising the lines of a Wildcat 3.xx activity log by their fixed texts.
#pragma once

#include <string_view>

#include "analyser/analysis.h"

namespace vostrel {

// Index of the first occurrence of pattern in text, or -1; empty text or pattern give -1.
int find_text(std::string_view text, std::string_view pattern);
inline bool contains(std::string_view text, std::string_view pattern) {
  return find_text(text, pattern) >= 0;
}

// Counts one log line (at most 99 characters, newline included when it fitted, no CR).
// Transfer lines go on to account_transfer.
void classify_line(std::string_view line, Analysis& analysis);

}  // namespace vostrel
