/*
 * Sorts one log line into its kind by looking for one text after another, and counts it in
 * analysis->stats. In classify_line the first test that holds picks the branch, and the later ones
 * are not tried. analysis->rate_class is carried from line to line: a login sets or clears it and
 * a later modem line may raise it, so lines have to arrive in log order.
 */
#include "tests/reference/classifier.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "analyser/scan/line_rules.h"
#include "store/wrap.h"
#include "tests/reference/transfers.h"

namespace vostrel::reference {

int find_text(std::string_view text, std::string_view pattern) {
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return -1;
  // Log lines are full of blanks and most patterns begin with one; scanning for the first
  // other character of the pattern stops far less often. Candidates still come in order, so
  // the first match is the first occurrence.
  size_t anchor = 0;
  while (anchor + 1 < pattern.size() && pattern[anchor] == ' ') ++anchor;
  const char* const begin = text.data();
  const size_t last_start = text.size() - pattern.size();
  // Starting at the anchor keeps the step back from a hit inside the text. For "x  * y" and "  * "
  // the anchor is 2 and the scan covers indexes 2 to 4; '*' at 3 gives start 1.
  const char* from = begin + anchor;
  const char* const stop = begin + last_start + anchor + 1;  // one past the last anchor spot
  while (from < stop) {
    const void* hit = std::memchr(from, pattern[anchor], static_cast<size_t>(stop - from));
    if (hit == nullptr) return -1;
    const char* start = static_cast<const char*>(hit) - anchor;
    if (start[pattern.size() - 1] == pattern.back() &&
        std::memcmp(start, pattern.data(), pattern.size()) == 0)
      return static_cast<int>(start - begin);
    from = static_cast<const char*>(hit) + 1;
  }
  return -1;
}

namespace {

void count_login(std::string_view line, Analysis* analysis) {
  StatsRecord& stats = analysis->stats;
  bump(&stats.total_calls);
  const int hour = login_hour(line.data(), line.size());
  if (hour >= 0) bump(&stats.calls_by_hour[hour]);
  for (int day = 0; day < 7; ++day)
    if (contains(line, kWeekdays[day])) bump(&stats.calls_by_weekday[day]);
  // Cleared first, so that a login without a speed does not inherit the class of the caller
  // before.
  analysis->rate_class = kNoRateClass;
  if (contains(line, kLocalLogin)) bump(&stats.local_logins);
  if (contains(line, kBpsOn)) {
    // No break here: each speed found counts, and the last match in table order decides the class.
    for (const Speed& speed : kSpeeds) {
      if (contains(line, speed.text)) {
        bump(&(stats.*speed.counter));
        analysis->rate_class = speed.rate_class;
      }
    }
  }
  if (contains(line, kDenied)) bump(&stats.denied_access);
}

void count_timestamped(std::string_view line, Analysis* analysis) {
  StatsRecord& stats = analysis->stats;
  if (contains(line, kReadyForCalls)) return;
  if (contains(line, kSystemEvent)) {
    bump(&stats.system_events);
  } else if (contains(line, kBbsError)) {
    bump(&stats.bbs_errors);
  } else if (contains(line, kTimeLogged)) {
    // The reasons do not exclude each other; a line naming two bumps both counters.
    for (const CountedText& p : kLogoffs)
      if (contains(line, p.text)) bump(&(stats.*p.counter));
  } else {
    count_login(line, analysis);
  }
}

void count_modem(std::string_view line, Analysis* analysis) {
  StatsRecord& stats = analysis->stats;
  if (contains(line, kEightBit)) bump(&stats.calls_8bit);
  if (contains(line, kAnsi)) bump(&stats.calls_ansi);
  if (contains(line, kMnp)) {
    bump(&stats.calls_mnp);
    // A class already raised (a second MNP line) has no row of its own; it stays above 9,
    // where transfers ignore it, instead of climbing without end.
    if (analysis->rate_class >= 0 && analysis->rate_class < kRateClasses)
      analysis->rate_class += kMnpRaise;
  }
}

void count_caller_actions(std::string_view line, StatsRecord* stats) {
  // Bit i stands for kCallerActions[i]. Collecting bits before counting makes an action that
  // occurs twice in the line count once.
  uint32_t found = 0;
  for (size_t at = line.find(kActionLead); at != std::string_view::npos;
       at = line.find(kActionLead, at + 1)) {
    std::string_view rest = line.substr(at);
    // Guards rest[2] below; later hits would leave even less text, so the search can end.
    if (rest.size() < 3) break;
    for (int i = 0; i < kCallerActionCount; ++i) {
      const std::string_view text = kCallerActions[i].text;
      if (rest[2] == text[2] && rest.starts_with(text)) found |= 1u << i;
    }
  }
  // Shifting found down ends the loop after the highest bit set.
  for (int i = 0; found != 0; ++i, found >>= 1)
    if (found & 1u) bump(&(stats->*kCallerActions[i].counter));
}

void count_detail(std::string_view line, Analysis* analysis) {
  // The modem text is tested first, so a line that also holds the transfer text is not accounted
  // as a transfer.
  if (contains(line, kModemLine)) {
    count_modem(line, analysis);
  } else if (contains(line, kTransferLine)) {
    account_transfer(line, analysis);
  } else {
    count_caller_actions(line, &analysis->stats);
  }
}

}  // namespace

void classify_line(std::string_view line, Analysis* analysis) {
  if (is_timestamped(line.data(), line.size())) {
    count_timestamped(line, analysis);
  } else if (contains(line, kDetailMarker)) {
    count_detail(line, analysis);
  } else if (contains(line, kVirusFailure)) {
    bump(&analysis->stats.virus_scan_failures);
  }
}

}  // namespace vostrel::reference
