// The reference classifier of a Wildcat 3.xx activity log line: each text of line_rules.h
// searched for one by one, as plainly as the rules read. The run never classifies through it;
// the fast scanner (fast_scan.h) must count every line exactly as this does.
#pragma once

#include <string_view>

#include "analyser/scan/analysis.h"

namespace vostrel::reference {

// Index of the first occurrence of pattern in text, or -1; empty text or pattern give -1.
int find_text(std::string_view text, std::string_view pattern);
inline bool contains(std::string_view text, std::string_view pattern) {
  return find_text(text, pattern) >= 0;
}

// Counts one log line (at most 99 characters, newline included when it fitted, no CR).
// Transfer lines go on to account_transfer (transfers.h).
void classify_line(std::string_view line, Analysis* analysis);

}  // namespace vostrel::reference
