// The rules of an activity log line, written once: the texts a line is recognised by and the
// counter each one adds to, the rate ceilings and the login hour. The run's scanner
// (fast_scan_core.inc) builds its compares from these tables at compile time; the reference
// (tests/reference/) searches for the same texts one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "store/config.h"
#include "store/dos_text.h"
#include "store/stats_record.h"

namespace vostrel {

// A log is read in pieces of at most this many characters, the newline counted: a longer line
// comes as several pieces, each classified as a line of its own.
constexpr size_t kPiece = 99;

// A Ctrl-Z ends a log as it ends any DOS text (kCtrlZ, store/dos_text.h): nothing after it is
// read.

// The tests of single bytes and of a line's kind, is_control_byte and is_timestamped, are in
// line_tests.inc: included here and, for the scanner, into the namespace of each SIMD level.
#include "analyser/scan/line_tests.inc"

// A piece beginning with this character is counted as a line (the progress line numbers it)
// but adds to nothing: the board's separator lines.
constexpr char kSeparatorLead = '-';

// A text that adds one to a counter of the record when a line holds it.
struct CountedText {
  std::string_view text;
  int32_t StatsRecord::*counter;
};

// --- The kinds of line -------------------------------------------------------------------

// A line whose first colon is its third character ("07:12 Mon, ...") is a timestamped line
// (is_timestamped): a login, a logoff, an event, an error or the board waiting for calls.

// Otherwise a line holding this is a detail line: the modem flags, a transfer or caller
// actions.
constexpr std::string_view kDetailMarker = "  * ";
// Any other line counts only a failed virus scan.
constexpr std::string_view kVirusFailure = " FAILED VIRUS SCAN!";

// --- Timestamped lines, tried in this order ----------------------------------------------

constexpr std::string_view kReadyForCalls = " READY FOR CALLS";  // counts nothing
constexpr std::string_view kSystemEvent = " EVENT (";            // system_events
constexpr std::string_view kBbsError = " BBS ERROR -";           // bbs_errors
// A logoff line; each of kLogoffs it holds counts.
constexpr std::string_view kTimeLogged = " Time Logged:";
constexpr CountedText kLogoffs[] = {
    {"off NORMALLY", &StatsRecord::logoff_normal},
    {"DROPPING CARRIER", &StatsRecord::logoff_carrier_drop},
    {"NO ACTIVITY", &StatsRecord::logoff_inactivity},
    {"FORCED OFF ", &StatsRecord::logoff_forced},
    {"EXCEEDED their", &StatsRecord::logoff_time_exceeded},
};

// --- A login: any other timestamped line ---------------------------------------------------

// The hour of a login line: its first two characters read as leading_integer (store/decimal.h)
// reads them; -1 for a value off the clock (two characters can spell up to 99), which counts
// the call but no hour. Out of line: the scanner of every SIMD level calls the one copy.
int login_hour(const char* line, size_t size);

// Each weekday a login line holds counts in calls_by_weekday, Monday first.
constexpr std::string_view kWeekdays[7] = {" Mon,", " Tue,", " Wed,", " Thu,",
                                           " Fri,", " Sat,", " Sun,"};
static_assert(
    [] {
      for (std::string_view day : kWeekdays)
        if (day.size() != kWeekdays[0].size() || day.front() != ' ' || day.back() != ',')
          return false;
      return true;
    }(),
    "the scanner finds a weekday by its comma");
constexpr std::string_view kLocalLogin = "on locally";  // local_logins
// Only a login line holding this counts its speeds; each of kSpeeds it holds counts, and the
// last sets the speed class of the call.
constexpr std::string_view kBpsOn = " bps on";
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
static_assert(
    [] {
      for (const Speed& speed : kSpeeds)
        if (!speed.text.ends_with(kBpsOn.substr(0, 4))) return false;
      return true;
    }(),
    "the scanner finds a speed by the blank and unit it ends with");
constexpr std::string_view kDenied = " DENIED ";  // denied_access

// --- Detail lines ----------------------------------------------------------------------------

// A modem line: each flag it holds counts. The MNP flag also raises the speed class of the
// call by kMnpRaise, once: a class already raised stays above the last row.
constexpr std::string_view kEightBit = "* 8 Databits:YES";  // calls_8bit
constexpr std::string_view kModemLine = kEightBit.substr(0, kEightBit.find(':') + 1);
constexpr std::string_view kAnsi = " ANSI Detected:YES";  // calls_ansi
constexpr std::string_view kMnp = " MNP:YES";             // calls_mnp
constexpr int kMnpRaise = 5;

// Otherwise a transfer line (see below).
constexpr std::string_view kTransferLine = "* File [";

// Otherwise every caller action begins with this; each action counts once per line however
// often it stands there.
constexpr std::string_view kActionLead = kDetailMarker.substr(2);
constexpr CountedText kCallerActions[] = {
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
static_assert(kCallerActionCount <= 32, "the actions found in a line are kept as bits");

// --- Transfers -------------------------------------------------------------------------------

// A transfer line holding this is a download; any other is an upload.
constexpr std::string_view kDownloaded = "] downloaded ";
// A download's rate: the decimal digits after this, up to the first other character. No digit,
// or a value above kLargestRate, gives no rate.
constexpr std::string_view kRateMarker = " (CPS = ";
constexpr int32_t kLargestRate = 32767;
// The highest believable rate of each class without MNP (0 to 4); a rate above it counts as
// 0, which joins no average. MNP compresses, so its classes have none.
constexpr int32_t kRateCeiling[] = {30, 120, 240, 1920, 3840};
constexpr int kClassesWithCeiling = static_cast<int>(std::size(kRateCeiling));
static_assert(kClassesWithCeiling == kMnpRaise, "the classes raised by MNP have no ceiling");

// False for a slot filled from an empty or blank-only protocol line. Such a slot keeps its
// place (the columns of the history do not move) but matches no transfer: its name, one blank
// or a few, would otherwise stand in almost every transfer line.
inline bool has_protocol_name(const ProtocolSlot& slot) {
  return slot.name.find_first_not_of(' ') != std::string::npos;
}

}  // namespace vostrel
