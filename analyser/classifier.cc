#include "analyser/classifier.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "analyser/accounting.h"
#include "store/decimal.h"
#include "store/wrap.h"

namespace vostrel {

int find_text(std::string_view text, std::string_view pattern) {
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return -1;
  // Log lines are full of blanks and most patterns begin with one; scanning for the first
  // other character of the pattern stops far less often. Candidates still come in order, so
  // the first match is the first occurrence.
  size_t anchor = 0;
  while (anchor + 1 < pattern.size() && pattern[anchor] == ' ') ++anchor;
  const char* const begin = text.data();
  const size_t last_start = text.size() - pattern.size();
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

struct Pattern {
  std::string_view text;
  int32_t StatsRecord::*counter;
};

constexpr Pattern kLogoffPatterns[] = {
    {"off NORMALLY", &StatsRecord::logoff_normal},
    {"DROPPING CARRIER", &StatsRecord::logoff_carrier_drop},
    {"NO ACTIVITY", &StatsRecord::logoff_inactivity},
    {"FORCED OFF ", &StatsRecord::logoff_forced},
    {"EXCEEDED their", &StatsRecord::logoff_time_exceeded},
};

constexpr std::string_view kWeekdays[7] = {" Mon,", " Tue,", " Wed,", " Thu,",
                                           " Fri,", " Sat,", " Sun,"};

struct Speed {
  std::string_view text;
  int32_t StatsRecord::*counter;
  int rate_class;
};

constexpr Speed kSpeeds[] = {
    {" 300 bps", &StatsRecord::calls_300, 0},     {" 1200 bps", &StatsRecord::calls_1200, 1},
    {" 2400 bps", &StatsRecord::calls_2400, 2},   {" 9600 bps", &StatsRecord::calls_9600, 3},
    {" 19200 bps", &StatsRecord::calls_19200, 4},
};

// Every caller action begins with "* ", so one walk over the asterisks of the line finds
// them all; each pattern still counts once per line however often it stands there.
constexpr Pattern kCallerActions[] = {
    {"* Bulletin #", &StatsRecord::bulletins_read},
    {"* Comment to sysop ", &StatsRecord::comments_to_sysop},
    {"* Compressed file viewed ", &StatsRecord::archives_viewed},
    {"* Changed to conference", &StatsRecord::conference_changes},
    {"* DOOR #:", &StatsRecord::doors_run},
    {"* Download cancelled by caller", &StatsRecord::downloads_cancelled},
    {"* MENU HOOK (MAIL.BAT)", &StatsRecord::tomcat_runs},
    {"* New user added", &StatsRecord::new_users},
    {"* Newsletter file read", &StatsRecord::newsletters_read},
    {"* Over daily download", &StatsRecord::over_download_limit},
    {"* Over download ratio,", &StatsRecord::ratio_warnings},
    {"* User upgraded to ", &StatsRecord::online_upgrades},
    {"* Paged sysop at", &StatsRecord::sysop_paged},
    {"* Upload cancelled by caller", &StatsRecord::uploads_cancelled},
    {"* Viewed File Statistics", &StatsRecord::file_stats_viewed},
    {"* Verified User", &StatsRecord::login_verifications},
};
constexpr int kCallerActionCount = static_cast<int>(std::size(kCallerActions));
static_assert(kCallerActionCount <= 32);

// The hour of a login line: its first two characters read as a leading decimal integer.
int login_hour(std::string_view line) {
  return leading_integer(line.substr(0, 2));
}

void count_login(std::string_view line, Analysis& analysis) {
  StatsRecord& stats = analysis.stats;
  bump(stats.total_calls);
  // Two characters can spell up to 99; an hour off the clock counts the call but no hour.
  int hour = login_hour(line);
  if (hour >= 0 && hour < 24) bump(stats.calls_by_hour[hour]);
  for (int day = 0; day < 7; ++day)
    if (contains(line, kWeekdays[day])) bump(stats.calls_by_weekday[day]);
  analysis.rate_class = kNoRateClass;
  if (contains(line, "on locally")) bump(stats.local_logins);
  if (contains(line, " bps on")) {
    for (const Speed& speed : kSpeeds) {
      if (contains(line, speed.text)) {
        bump(stats.*speed.counter);
        analysis.rate_class = speed.rate_class;
      }
    }
  }
  if (contains(line, " DENIED ")) bump(stats.denied_access);
}

void count_timestamped(std::string_view line, Analysis& analysis) {
  StatsRecord& stats = analysis.stats;
  if (contains(line, " READY FOR CALLS")) return;
  if (contains(line, " EVENT (")) {
    bump(stats.system_events);
  } else if (contains(line, " BBS ERROR -")) {
    bump(stats.bbs_errors);
  } else if (contains(line, " Time Logged:")) {
    for (const Pattern& p : kLogoffPatterns)
      if (contains(line, p.text)) bump(stats.*p.counter);
  } else {
    count_login(line, analysis);
  }
}

void count_modem(std::string_view line, Analysis& analysis) {
  StatsRecord& stats = analysis.stats;
  if (contains(line, "* 8 Databits:YES")) bump(stats.calls_8bit);
  if (contains(line, " ANSI Detected:YES")) bump(stats.calls_ansi);
  if (contains(line, " MNP:YES")) {
    bump(stats.calls_mnp);
    // A class already raised (a second MNP line) has no row of its own; it stays above 9,
    // where transfers ignore it, instead of climbing without end.
    if (analysis.rate_class >= 0 && analysis.rate_class < kRateClasses) analysis.rate_class += 5;
  }
}

void count_caller_actions(std::string_view line, StatsRecord& stats) {
  uint32_t found = 0;
  for (size_t at = line.find("* "); at != std::string_view::npos; at = line.find("* ", at + 1)) {
    std::string_view rest = line.substr(at);
    if (rest.size() < 3) break;
    for (int i = 0; i < kCallerActionCount; ++i) {
      const std::string_view text = kCallerActions[i].text;
      if (rest[2] == text[2] && rest.starts_with(text)) found |= 1u << i;
    }
  }
  for (int i = 0; found != 0; ++i, found >>= 1)
    if (found & 1u) bump(stats.*kCallerActions[i].counter);
}

void count_detail(std::string_view line, Analysis& analysis) {
  if (contains(line, "* 8 Databits:")) {
    count_modem(line, analysis);
  } else if (contains(line, "* File [")) {
    account_transfer(line, analysis);
  } else {
    count_caller_actions(line, analysis.stats);
  }
}

// Only the first colon counts: it must be the third character.
bool is_timestamped(std::string_view line) {
  return line.size() > 2 && line[2] == ':' && line[0] != ':' && line[1] != ':';
}

}  // namespace

void classify_line(std::string_view line, Analysis& analysis) {
  if (is_timestamped(line)) {
    count_timestamped(line, analysis);
  } else if (contains(line, "  * ")) {
    count_detail(line, analysis);
  } else if (contains(line, " FAILED VIRUS SCAN!")) {
    bump(analysis.stats.virus_scan_failures);
  }
}

}  // namespace vostrel
