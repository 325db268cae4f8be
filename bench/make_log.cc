// Writes a made-up Wildcat 3.xx activity log of a busy board, the same bytes for the same
// size and seed: calls with their speeds, modem lines, caller actions, downloads and uploads
// with rates, logoffs of every kind, events, errors, virus-scan failures, day separators, now
// and then a line longer than 99 characters and a protocol name longer than 12. DOS line ends.
//
//   make_log SIZE [SEED] > ACTIVITY.001      (SIZE in bytes; K, M and G suffixes allowed)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A small fixed generator, so the log is the same on every machine and library.
struct Random {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
  // 0 to n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool percent(int p) { return below(100) < p; }
};

const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kFirst[] = {"HOMER",  "MARGE", "BART",  "LISA",  "NED",     "MOE",
                              "BARNEY", "APU",   "SELMA", "PATTY", "OTTO",    "WAYLON",
                              "MONTY",  "CARL",  "LENNY", "EDNA",  "SEYMOUR", "KENT"};
const char* const kLast[] = {"SIMPSON",   "FLANDERS", "SZYSLAK",  "GUMBLE",    "BOUVIER",
                             "MANN",      "SMITHERS", "BURNS",    "CARLSON",   "LEONARD",
                             "KRABAPPEL", "SKINNER",  "BROCKMAN", "VAN HOUTEN"};
const char* const kCities[] = {"Springfield", "Shelbyville",      "Capital City",
                               "Ogdenville",  "North Haverbrook", "Brockway"};
const char* const kFiles[] = {"DONUTS.ZIP",  "SAXOPHON.ZIP", "ESSAY.TXT",    "SKATE.GIF",
                              "GAMES.ZIP",   "MAP.GIF",      "README.1ST",   "PSALMS.ZIP",
                              "BEER.ZIP",    "HYMNS.TXT",    "PKZ204G.EXE",  "TELIX322.ZIP",
                              "DOOM1_9.ZIP", "QMODEM45.ZIP", "NODELIST.A42", "UPLOAD.ZIP"};
// The first six are the sample configuration's; the others match no slot.
const char* const kProtocols[] = {"Zmodem",   "Ymodem",  "Xmodem",  "Kermit",
                                  "Ymodem-G", "SEAlink", "HS/Link", "Zmodem-90-Moby-Turbo"};
const int kSpeeds[] = {300, 1200, 2400, 9600, 14400, 19200};
// Highest rate a speed gives, with room above the ceilings so that some rates are refused.
const int kRateTop[] = {32, 125, 250, 1950, 1700, 3900};

struct Writer {
  std::string out;
  void line(const std::string& text) {
    out += text;
    out += "\r\n";
  }
};

std::string clock_text(int minute) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", (minute / 60) % 24, minute % 60);
  return buffer;
}

template <typename T, size_t N>
const T& pick(Random& r, const T (&table)[N]) {
  return table[r.below(static_cast<int>(N))];
}

// Every draw is a statement of its own: the order in which the arguments of one call are
// evaluated differs between compilers and machines (right to left with g++ on x86-64, left
// to right on arm64), and the log must be the same everywhere. Where a line takes several
// draws they are taken last argument first, the order the x86-64 build always had.

// One call from login to logoff, and the board ready again.
void call(Random& r, Writer& w, int& minute, int day, int date, int month) {
  char buffer[256];
  const char* const last_name = pick(r, kLast);
  const std::string name = std::string(pick(r, kFirst)) + " " + last_name;
  const std::string when = clock_text(minute);
  char date_text[32];
  std::snprintf(date_text, sizeof date_text, "%s, %02d %s 94", kDays[day], date, kMonths[month]);
  const int kind = r.below(100);
  int speed_index = r.below(6);
  if (kind < 5) {
    std::snprintf(buffer, sizeof buffer, "%s %s  SYSOP logged on locally", when.c_str(), date_text);
    w.line(buffer);
  } else if (kind < 7) {
    const int node = 1 + r.below(4);
    const char* const city = pick(r, kCities);
    std::snprintf(buffer, sizeof buffer, "%s %s  %s (%s) DENIED access at %d bps on node %d",
                  when.c_str(), date_text, name.c_str(), city, kSpeeds[speed_index], node);
    w.line(buffer);
    w.line(clock_text(minute + 1) + " WILDCAT! READY FOR CALLS");
    minute += 2;
    return;
  } else {
    const int node = 1 + r.below(4);
    const char* const city = pick(r, kCities);
    std::snprintf(buffer, sizeof buffer, "%s %s  %s (%s) at %d bps on node %d", when.c_str(),
                  date_text, name.c_str(), city, kSpeeds[speed_index], node);
    w.line(buffer);
    const bool mnp = r.percent(60);
    const bool ansi = r.percent(75);
    const bool eight_bits = r.percent(85);
    std::snprintf(buffer, sizeof buffer, "  * 8 Databits:%s ANSI Detected:%s MNP:%s",
                  eight_bits ? "YES" : "NO", ansi ? "YES" : "NO", mnp ? "YES" : "NO");
    w.line(buffer);
  }
  const int actions = r.below(9);
  for (int i = 0; i < actions; ++i) {
    switch (r.below(24)) {
      case 0:
      case 1:
      case 2:
      case 3:
        std::snprintf(buffer, sizeof buffer, "  * Bulletin #%d read", 1 + r.below(20));
        break;
      case 4:
        std::snprintf(buffer, sizeof buffer, "  * Comment to sysop left");
        break;
      case 5:
        std::snprintf(buffer, sizeof buffer, "  * Compressed file viewed %s", pick(r, kFiles));
        break;
      case 6:
        std::snprintf(buffer, sizeof buffer, "  * Changed to conference %d (General)", r.below(9));
        break;
      case 7:
      case 8:
        std::snprintf(buffer, sizeof buffer, "  * DOOR #: %d LORD", 1 + r.below(12));
        break;
      case 9:
        std::snprintf(buffer, sizeof buffer, "  * Download cancelled by caller");
        break;
      case 10:
        std::snprintf(buffer, sizeof buffer, "  * MENU HOOK (MAIL.BAT)");
        break;
      case 11:
        std::snprintf(buffer, sizeof buffer, "  * New user added");
        break;
      case 12:
        std::snprintf(buffer, sizeof buffer, "  * Newsletter file read");
        break;
      case 13:
        std::snprintf(buffer, sizeof buffer, "  * Over daily download limit");
        break;
      case 14:
        std::snprintf(buffer, sizeof buffer, "  * Over download ratio, warning sent");
        break;
      case 15:
        std::snprintf(buffer, sizeof buffer, "  * User upgraded to level %d",
                      10 * (1 + r.below(9)));
        break;
      case 16:
        std::snprintf(buffer, sizeof buffer, "  * Paged sysop at %s",
                      clock_text(minute + 3).c_str());
        break;
      case 17:
        std::snprintf(buffer, sizeof buffer, "  * Upload cancelled by caller");
        break;
      case 18:
        std::snprintf(buffer, sizeof buffer, "  * Viewed File Statistics");
        break;
      case 19:
        std::snprintf(buffer, sizeof buffer, "  * Verified User");
        break;
      case 20: {  // two actions on one line
        const int door = 1 + r.below(12);
        const int bulletin = 1 + r.below(20);
        std::snprintf(buffer, sizeof buffer, "  * Bulletin #%d read  * DOOR #: %d LORD", bulletin,
                      door);
        break;
      }
      case 21: {  // a detail line that is no action
        const char* const to = pick(r, kFirst);
        std::snprintf(buffer, sizeof buffer, "  * Message #%d left for %s", r.below(9000), to);
        break;
      }
      default: {  // a transfer in the middle of the actions
        const int rate = 1 + r.below(kRateTop[speed_index]);
        const char* const protocol = pick(r, kProtocols);
        std::snprintf(buffer, sizeof buffer, "  * File [%s] downloaded  %s (CPS = %d)",
                      pick(r, kFiles), protocol, rate);
        break;
      }
    }
    w.line(buffer);
  }
  const int transfers = r.below(6);
  for (int i = 0; i < transfers; ++i) {
    if (r.percent(75)) {
      const int rate = 1 + r.below(kRateTop[speed_index]);
      const char* const protocol = pick(r, kProtocols);
      std::snprintf(buffer, sizeof buffer, "  * File [%s] downloaded  %s (CPS = %d)",
                    pick(r, kFiles), protocol, rate);
    } else {
      const char* const protocol = pick(r, kProtocols);
      const bool spaced = r.percent(30);
      std::snprintf(buffer, sizeof buffer, "  * File [%s] uploaded %s%s", pick(r, kFiles),
                    spaced ? " " : "", protocol);
    }
    w.line(buffer);
    if (r.percent(2)) w.line(std::string(pick(r, kFiles)) + " FAILED VIRUS SCAN!");
  }
  if (r.percent(1)) {  // a line too long for one read
    const char* const city = pick(r, kCities);
    const int rate = 1 + r.below(kRateTop[speed_index]);
    const char* const protocol = pick(r, kProtocols);
    std::snprintf(buffer, sizeof buffer,
                  "  * File [%s] downloaded  %s (CPS = %d)  * Comment to sysop  "
                  "%s asked about the %s conference and the nightly event",
                  pick(r, kFiles), protocol, rate, name.c_str(), city);
    w.line(buffer);
  }
  minute += 3 + r.below(40);
  const std::string end = clock_text(minute);
  switch (r.below(20)) {
    case 0:
    case 1:
      w.line(end + " " + name + " DROPPING CARRIER  Time Logged: 12 min");
      break;
    case 2:
      w.line(end + " " + name + " NO ACTIVITY, logged off  Time Logged: 31 min");
      break;
    case 3:
      w.line(end + " " + name + " FORCED OFF by sysop  Time Logged: 35 min");
      break;
    case 4:
      w.line(end + " " + name + " EXCEEDED their time limit  Time Logged: 45 min");
      break;
    default:
      w.line(end + " " + name + " logged off NORMALLY  Time Logged: 19 min");
      break;
  }
  w.line(clock_text(minute + 1) + " WILDCAT! READY FOR CALLS");
  minute += 2;
}

uint64_t parse_size(const char* text) {
  char* end = nullptr;
  uint64_t size = std::strtoull(text, &end, 10);
  if (*end == 'K' || *end == 'k') size <<= 10;
  if (*end == 'M' || *end == 'm') size <<= 20;
  if (*end == 'G' || *end == 'g') size <<= 30;
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: make_log SIZE [SEED] > ACTIVITY.001\n", stderr);
    return 2;
  }
  const uint64_t size = parse_size(argv[1]);
  Random r{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1};
  Writer w;
  uint64_t written = 0;
  int day = 0, date = 1, month = 0, minute = 0;
  while (written < size) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer,
                  "------------------------  %s, %02d %s 1994  ------------------------",
                  kDays[day], date, kMonths[month]);
    w.line(buffer);
    w.line("00:00 WILDCAT! READY FOR CALLS");
    minute = r.below(30);
    // A busy day: calls around the clock, the nightly event, now and then an error.
    while (minute < 23 * 60) {
      if (minute > 120 && minute < 200 && r.percent(20)) {
        w.line(clock_text(minute) + " EVENT (NIGHTLY) started");
        w.line(clock_text(minute + 4) + " EVENT (NIGHTLY) finished");
        w.line(clock_text(minute + 5) + " WILDCAT! READY FOR CALLS");
        minute += 6;
      }
      if (r.percent(2)) w.line(clock_text(minute) + " BBS ERROR - Unable to open MSGS.IDX");
      call(r, w, minute, day, date, month);
      minute += r.below(4);
      if (w.out.size() > (1u << 20)) {
        const uint64_t keep = std::min<uint64_t>(w.out.size(), size - written);
        std::fwrite(w.out.data(), 1, keep, stdout);
        written += keep;
        w.out.clear();
        if (written >= size) break;
      }
    }
    day = (day + 1) % 7;
    if (++date > 28) {
      date = 1;
      month = (month + 1) % 12;
    }
  }
  if (written < size) {
    const uint64_t keep = std::min<uint64_t>(w.out.size(), size - written);
    std::fwrite(w.out.data(), 1, keep, stdout);
  }
  return 0;
}
