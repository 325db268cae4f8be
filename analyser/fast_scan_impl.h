// The scanner, written once over a set of byte-comparison operations and compiled once per
// SIMD level (fast_scan_portable.cc, fast_scan_sse2.cc, fast_scan_avx2.cc). Everything here
// has internal linkage and calls no inline function of another header, so code built for a
// wider level can never be taken by the linker for a narrower one.
//
// Each pattern of the classifier is looked for only where it can stand: the "* " pairs of a
// line give its kind and every caller action, the colons the modem flags, the commas the
// weekdays, " bps" the speeds, "]" and "(" the transfer; the other patterns are screened by two
// of their bytes over many positions at once and confirmed by one compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analyser/fast_scan.h"

namespace {

using vostrel::kRateClasses;
using vostrel::kRateColumns;
using vostrel::ScanProtocols;
using vostrel::ScanState;
using vostrel::ScanTally;
using vostrel::StatsRecord;

// Positions 0 to 127 of a piece (at most 99 characters).
struct Mask {
  uint64_t lo = 0;
  uint64_t hi = 0;
  bool any() const { return (lo | hi) != 0; }
  // Removes and returns the lowest position.
  size_t pop() {
    if (lo != 0) {
      const size_t p = static_cast<size_t>(__builtin_ctzll(lo));
      lo &= lo - 1;
      return p;
    }
    const size_t p = 64 + static_cast<size_t>(__builtin_ctzll(hi));
    hi &= hi - 1;
    return p;
  }
  // Keeps positions below n.
  void keep_below(size_t n) {
    if (n < 64) {
      lo &= (uint64_t{1} << n) - 1;
      hi = 0;
    } else if (n < 128) {
      hi &= (uint64_t{1} << (n - 64)) - 1;
    }
  }
  void put(size_t at, uint64_t bits) {
    if (at < 64)
      lo |= bits << at;
    else
      hi |= bits << (at - 64);
  }
};

inline void add1(int32_t& counter) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

inline bool same(const char* a, const char* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

inline uint64_t word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Compares n bytes of a line (with its slack after it) against a pattern stored zero-padded to
// whole words: word loads instead of a call.
inline bool same_padded(const char* a, const char* padded, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (word(a + i) != word(padded + i)) return false;
  if (i == n) return true;
  const uint64_t keep = ~uint64_t{0} >> (8 * (8 - (n - i)));
  return ((word(a + i) ^ word(padded + i)) & keep) == 0;
}

// Positions p < limit where s[p + a] == ca and s[p + b] == cb (limit <= 128).
template <class Ops>
inline Mask pairs(const char* s, size_t limit, size_t a, char ca, size_t b, char cb) {
  Mask m;
  const auto va = Ops::splat(ca);
  const auto vb = Ops::splat(cb);
  for (size_t at = 0; at < limit; at += Ops::kWidth) {
    const auto x = Ops::eq(Ops::load(s + at + a), va);
    const auto y = Ops::eq(Ops::load(s + at + b), vb);
    m.put(at, Ops::bits(Ops::both(x, y)));
  }
  m.keep_below(limit);
  return m;
}

// Positions p < n where s[p] == c.
template <class Ops>
inline Mask bytes(const char* s, size_t n, char c) {
  Mask m;
  const auto v = Ops::splat(c);
  for (size_t at = 0; at < n; at += Ops::kWidth)
    m.put(at, Ops::bits(Ops::eq(Ops::load(s + at), v)));
  m.keep_below(n);
  return m;
}

// find_text(s, pattern) >= 0, screened by the pattern's bytes at positions a and b.
template <class Ops>
inline bool contains(const char* s, size_t n, const char* pattern, size_t size, size_t a,
                     size_t b) {
  if (size == 0 || size > n) return false;
  Mask m = pairs<Ops>(s, n - size + 1, a, pattern[a], b, pattern[b]);
  while (m.any()) {
    if (same(s + m.pop(), pattern, size)) return true;
  }
  return false;
}

// A fixed pattern with its screening positions: its first and last bytes that are not blank.
struct Fixed {
  const char* text;
  size_t size;
  size_t a;
  size_t b;
};
constexpr Fixed fixed(const char* text, size_t size) {
  size_t a = 0;
  while (a + 1 < size && text[a] == ' ') ++a;
  size_t b = size - 1;
  while (b > a && text[b] == ' ') --b;
  if (b == a && a + 1 < size) b = a + 1;
  return Fixed{text, size, a, b};
}
#define VOSTREL_FIXED(text) fixed(text, sizeof(text) - 1)

template <class Ops>
inline bool contains(const char* s, size_t n, const Fixed& f) {
  return contains<Ops>(s, n, f.text, f.size, f.a, f.b);
}

constexpr Fixed kLogoffs[] = {
    VOSTREL_FIXED("off NORMALLY"), VOSTREL_FIXED("DROPPING CARRIER"), VOSTREL_FIXED("NO ACTIVITY"),
    VOSTREL_FIXED("FORCED OFF "),  VOSTREL_FIXED("EXCEEDED their"),
};
int32_t StatsRecord::*const kLogoffCounters[] = {
    &StatsRecord::logoff_normal,        &StatsRecord::logoff_carrier_drop,
    &StatsRecord::logoff_inactivity,    &StatsRecord::logoff_forced,
    &StatsRecord::logoff_time_exceeded,
};
constexpr Fixed kLocally = VOSTREL_FIXED("on locally");
constexpr Fixed kDenied = VOSTREL_FIXED(" DENIED ");
constexpr Fixed kVirus = VOSTREL_FIXED(" FAILED VIRUS SCAN!");

struct Action {
  char text[32];  // zero-padded to whole words
  size_t size;
  int32_t StatsRecord::*counter;
};
#define VOSTREL_ACTION(text, field) \
  { text, sizeof(text) - 1, &StatsRecord::field }
const Action kActions[] = {
    VOSTREL_ACTION("* Bulletin #", bulletins_read),
    VOSTREL_ACTION("* Comment to sysop ", comments_to_sysop),
    VOSTREL_ACTION("* Compressed file viewed ", archives_viewed),
    VOSTREL_ACTION("* Changed to conference", conference_changes),
    VOSTREL_ACTION("* DOOR #:", doors_run),
    VOSTREL_ACTION("* Download cancelled by caller", downloads_cancelled),
    VOSTREL_ACTION("* MENU HOOK (MAIL.BAT)", tomcat_runs),
    VOSTREL_ACTION("* New user added", new_users),
    VOSTREL_ACTION("* Newsletter file read", newsletters_read),
    VOSTREL_ACTION("* Over daily download", over_download_limit),
    VOSTREL_ACTION("* Over download ratio,", ratio_warnings),
    VOSTREL_ACTION("* User upgraded to ", online_upgrades),
    VOSTREL_ACTION("* Paged sysop at", sysop_paged),
    VOSTREL_ACTION("* Upload cancelled by caller", uploads_cancelled),
    VOSTREL_ACTION("* Viewed File Statistics", file_stats_viewed),
    VOSTREL_ACTION("* Verified User", login_verifications),
};
constexpr int kActionCount = static_cast<int>(sizeof kActions / sizeof kActions[0]);

// The actions whose third character is c.
struct ActionIndex {
  uint32_t by_third[256] = {};
  ActionIndex() {
    for (int i = 0; i < kActionCount; ++i)
      by_third[static_cast<unsigned char>(kActions[i].text[2])] |= 1u << i;
  }
};
const ActionIndex kActionIndex;

constexpr int32_t kCeiling[5] = {30, 120, 240, 1920, 3840};
constexpr int kNoClass = vostrel::kNoRateClass;
constexpr int kUnknown = vostrel::kUnknownRateClass;

// The rate after the first " (CPS = ", -1 when there is none, no digit or more than 32767.
template <class Ops>
inline int32_t line_rate(const char* s, size_t n) {
  Mask m = bytes<Ops>(s, n, '(');
  while (m.any()) {
    const size_t q = m.pop();
    if (q == 0 || s[q - 1] != ' ' || q + 7 > n || !same(s + q, "(CPS = ", 7)) continue;
    int32_t rate = 0;
    size_t i = q + 7;
    const size_t first = i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      rate = rate * 10 + (s[i] - '0');
      if (rate > 32767) return -1;
    }
    return i == first ? -1 : rate;
  }
  return -1;
}

inline void count_rate(ScanTally& t, int column, int32_t rate) {
  if (rate <= 0) return;
  if (t.rate_class == kUnknown) {
    // The class is the one the stretch begins with, raised by its MNP lines so far.
    if (t.mnp_before_login == 0) {
      for (int row = 0; row < kRateClasses; ++row) {
        if (row < 5 && rate > kCeiling[row]) continue;
        t.pending_sum[row][column] += rate;
        ++t.pending_count[row][column];
      }
    } else if (t.mnp_before_login == 1) {
      t.pending_mnp_sum[column] += rate;
      ++t.pending_mnp_count[column];
    }
    return;
  }
  const int row = t.rate_class;
  if (row < 0 || row >= kRateClasses) return;
  if (row < 5 && rate > kCeiling[row]) return;
  int64_t& sum = t.cps_sum[row][column];
  if (sum + rate <= 0) return;
  sum += rate;
  ++t.cps_count[row][column];
}

template <class Ops>
inline bool has_name(const char* s, size_t n, const ScanProtocols::Name& name) {
  const size_t size = name.padded_size;
  if (size == 0 || size > n) return false;
  const char* pattern = name.padded_words;
  Mask m = pairs<Ops>(s, n - size + 1, name.screen_a, pattern[name.screen_a], name.screen_b,
                      pattern[name.screen_b]);
  while (m.any()) {
    if (same_padded(s + m.pop(), pattern, size)) return true;
  }
  return false;
}

template <class Ops>
inline void count_transfer(const char* s, size_t n, bool newline, const ScanProtocols& p,
                           ScanTally& t) {
  bool download = false;
  for (Mask m = bytes<Ops>(s, n, ']'); m.any();) {
    const size_t q = m.pop();
    if (q + 13 <= n && same(s + q, "] downloaded ", 13)) {
      download = true;
      break;
    }
  }
  StatsRecord& stats = t.stats;
  if (download) {
    int column = p.last + 1;
    for (int slot = 0; slot <= p.last; ++slot) {
      if (has_name<Ops>(s, n, p.names[slot])) {
        column = slot;
        break;
      }
    }
    if (column <= p.last)
      add1(stats.protocol_downloads[column]);
    else
      add1(stats.other_downloads);
    count_rate(t, column, line_rate<Ops>(s, n));
    return;
  }
  if (newline) {
    for (int slot = 0; slot <= p.last; ++slot) {
      const ScanProtocols::Name& name = p.names[slot];
      if (name.prefixed_size <= n &&
          same_padded(s + n - name.prefixed_size, name.prefixed_words, name.prefixed_size)) {
        add1(stats.protocol_uploads[slot]);
        return;
      }
    }
  }
  for (int slot = 0; slot <= p.last; ++slot) {
    if (has_name<Ops>(s, n, p.names[slot])) {
      add1(stats.protocol_uploads[slot]);
      return;
    }
  }
  add1(stats.other_uploads);
}

inline bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first two characters as a leading decimal integer.
inline int login_hour(const char* s) {
  size_t i = 0;
  while (i < 2 && is_space(s[i])) ++i;
  bool negative = false;
  if (i < 2 && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int value = 0;
  while (i < 2 && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
  return negative ? -value : value;
}

inline int weekday(const char* d) {
  // d: the three letters before a comma.
  switch (d[0]) {
    case 'M':
      return same(d, "Mon", 3) ? 0 : -1;
    case 'T':
      return same(d, "Tue", 3) ? 1 : same(d, "Thu", 3) ? 3 : -1;
    case 'W':
      return same(d, "Wed", 3) ? 2 : -1;
    case 'F':
      return same(d, "Fri", 3) ? 4 : -1;
    case 'S':
      return same(d, "Sat", 3) ? 5 : same(d, "Sun", 3) ? 6 : -1;
    default:
      return -1;
  }
}

template <class Ops>
inline void count_login(const char* s, size_t n, ScanTally& t) {
  StatsRecord& stats = t.stats;
  add1(stats.total_calls);
  const int hour = login_hour(s);
  if (hour >= 0 && hour < 24) add1(stats.calls_by_hour[hour]);
  unsigned days = 0;
  for (Mask m = bytes<Ops>(s, n, ','); m.any();) {
    const size_t q = m.pop();
    if (q < 4 || s[q - 4] != ' ') continue;
    const int day = weekday(s + q - 3);
    if (day >= 0) days |= 1u << day;
  }
  for (int day = 0; day < 7; ++day)
    if (days & (1u << day)) add1(stats.calls_by_weekday[day]);
  t.rate_class = kNoClass;
  t.saw_login = true;
  if (contains<Ops>(s, n, kLocally)) add1(stats.local_logins);
  // Every speed pattern and " bps on" hold " bps": look around each one.
  if (n >= 7) {
    bool bps_on = false;
    unsigned speeds = 0;
    Mask m = pairs<Ops>(s, n - 3, 1, 'b', 3, 's');
    while (m.any()) {
      const size_t q = m.pop();
      if (s[q] != ' ' || s[q + 2] != 'p') continue;
      if (q + 7 <= n && same(s + q + 4, " on", 3)) bps_on = true;
      if (q >= 4 && same(s + q - 4, " 300", 4)) speeds |= 1;
      if (q >= 5 && same(s + q - 5, " 1200", 5)) speeds |= 2;
      if (q >= 5 && same(s + q - 5, " 2400", 5)) speeds |= 4;
      if (q >= 5 && same(s + q - 5, " 9600", 5)) speeds |= 8;
      if (q >= 6 && same(s + q - 6, " 19200", 6)) speeds |= 16;
    }
    if (bps_on) {
      int32_t* const counters[5] = {&stats.calls_300, &stats.calls_1200, &stats.calls_2400,
                                    &stats.calls_9600, &stats.calls_19200};
      for (int i = 0; i < 5; ++i) {
        if (speeds & (1u << i)) {
          add1(*counters[i]);
          t.rate_class = i;
        }
      }
    }
  }
  if (contains<Ops>(s, n, kDenied)) add1(stats.denied_access);
}

template <class Ops>
inline void count_timestamped(const char* s, size_t n, ScanTally& t) {
  // " READY FOR CALLS", " EVENT (", " BBS ERROR -", " Time Logged:": a blank and a capital.
  bool ready = false, event = false, error = false, logged = false;
  if (n >= 8) {
    const size_t limit = n - 7;
    Mask m;
    const auto blank = Ops::splat(' ');
    const auto r = Ops::splat('R'), e = Ops::splat('E'), b = Ops::splat('B'), tt = Ops::splat('T');
    for (size_t at = 0; at < limit; at += Ops::kWidth) {
      const auto x = Ops::eq(Ops::load(s + at), blank);
      const auto y = Ops::load(s + at + 1);
      const auto caps = Ops::either(Ops::either(Ops::eq(y, r), Ops::eq(y, e)),
                                    Ops::either(Ops::eq(y, b), Ops::eq(y, tt)));
      m.put(at, Ops::bits(Ops::both(x, caps)));
    }
    m.keep_below(limit);
    while (m.any()) {
      const size_t q = m.pop();
      const size_t rest = n - q;
      switch (s[q + 1]) {
        case 'R':
          ready |= rest >= 16 && same(s + q, " READY FOR CALLS", 16);
          break;
        case 'E':
          event |= same(s + q, " EVENT (", 8);
          break;
        case 'B':
          error |= rest >= 12 && same(s + q, " BBS ERROR -", 12);
          break;
        default:
          logged |= rest >= 13 && same(s + q, " Time Logged:", 13);
          break;
      }
    }
  }
  if (ready) return;
  if (event) {
    add1(t.stats.system_events);
  } else if (error) {
    add1(t.stats.bbs_errors);
  } else if (logged) {
    for (int i = 0; i < 5; ++i)
      if (contains<Ops>(s, n, kLogoffs[i])) add1(t.stats.*kLogoffCounters[i]);
  } else {
    count_login<Ops>(s, n, t);
  }
}

template <class Ops>
inline void count_modem(const char* s, size_t n, bool eight_bit, ScanTally& t) {
  if (eight_bit) add1(t.stats.calls_8bit);
  bool ansi = false, mnp = false;
  for (Mask m = bytes<Ops>(s, n, ':'); m.any();) {
    const size_t q = m.pop();
    if (q + 4 > n) break;
    if (q >= 14 && same(s + q - 14, " ANSI Detected:YES", 18)) ansi = true;
    if (q >= 4 && same(s + q - 4, " MNP:YES", 8)) mnp = true;
  }
  if (ansi) add1(t.stats.calls_ansi);
  if (mnp) {
    add1(t.stats.calls_mnp);
    if (t.rate_class == kUnknown) {
      if (t.mnp_before_login < 2) ++t.mnp_before_login;
    } else if (t.rate_class >= 0 && t.rate_class < kRateClasses) {
      t.rate_class += 5;
    }
  }
}

// One piece: s[0, n) without its newline (newline tells whether it had one).
template <class Ops>
inline void classify(const char* s, size_t n, bool newline, const ScanProtocols& p, ScanTally& t) {
  if (n >= 3 && s[2] == ':' && s[0] != ':' && s[1] != ':') {
    count_timestamped<Ops>(s, n, t);
    return;
  }
  bool detail = false, modem = false, eight_bit = false, file = false;
  uint32_t actions = 0;
  for (Mask m = bytes<Ops>(s, n, '*'); m.any();) {
    const size_t q = m.pop();
    if (q + 1 >= n || s[q + 1] != ' ') continue;
    if (q >= 2 && s[q - 2] == ' ' && s[q - 1] == ' ') detail = true;
    if (q + 2 >= n) continue;  // every other pattern needs one more character
    const char* r = s + q;
    const size_t rest = n - q;
    const char third = r[2];
    if (third == '8') {
      if (rest >= 13 && same(r, "* 8 Databits:", 13)) {
        modem = true;
        if (rest >= 16 && same(r + 13, "YES", 3)) eight_bit = true;
      }
    } else if (third == 'F') {
      if (rest >= 8 && same(r, "* File [", 8)) file = true;
    }
    for (uint32_t c = kActionIndex.by_third[static_cast<unsigned char>(third)]; c != 0;
         c &= c - 1) {
      const int i = __builtin_ctz(c);
      if (rest >= kActions[i].size && same_padded(r, kActions[i].text, kActions[i].size))
        actions |= 1u << i;
    }
  }
  if (!detail) {
    if (contains<Ops>(s, n, kVirus)) add1(t.stats.virus_scan_failures);
  } else if (modem) {
    count_modem<Ops>(s, n, eight_bit, t);
  } else if (file) {
    count_transfer<Ops>(s, n, newline, p, t);
  } else {
    for (; actions != 0; actions &= actions - 1)
      add1(t.stats.*kActions[__builtin_ctz(actions)].counter);
  }
}

template <class Ops>
inline void deliver(const char* s, size_t n, bool newline, ScanState& st) {
  ++st.tally->lines;
  if (n > 0 && s[0] == '-') return;
  classify<Ops>(s, n, newline, *st.protocols, *st.tally);
}

// The cleaned bytes of a line (CRs dropped) into the piece buffer, a piece of 99 at a time.
template <class Ops>
inline void feed(const char* s, size_t n, ScanState& st) {
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\r') continue;
    st.piece[st.piece_size++] = s[i];
    if (st.piece_size == ScanState::kPiece) {
      deliver<Ops>(st.piece, ScanState::kPiece, false, st);
      st.piece_size = 0;
    }
  }
}

// The end of a line fed piece by piece: at a newline, or at the end of the log, where a last
// piece shorter than 99 is read as if its line had ended.
template <class Ops>
inline void end_line(bool newline, ScanState& st) {
  if (newline || st.piece_size > 0) deliver<Ops>(st.piece, st.piece_size, true, st);
  st.piece_size = 0;
  st.in_line = false;
}

// A whole line [s, e) whose newline stands at e (or the log's last line, newline false).
template <class Ops>
inline void whole_line(const char* s, const char* e, bool cr_inside, bool newline, ScanState& st) {
  if (!cr_inside) {
    size_t n = static_cast<size_t>(e - s);
    if (n > 0 && s[n - 1] == '\r') --n;
    if (n < ScanState::kPiece) {
      // The common line: one piece, read where it lies.
      deliver<Ops>(s, n, true, st);
      return;
    }
  }
  st.piece_size = 0;
  feed<Ops>(s, static_cast<size_t>(e - s), st);
  end_line<Ops>(newline, st);
}

template <class Ops>
size_t scan(const char* data, size_t size, bool end, ScanState& st) {
  size_t at = 0;
  if (st.in_line) {
    const void* nl = std::memchr(data, '\n', size);
    const size_t stop = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data) : size;
    feed<Ops>(data, stop, st);
    if (nl == nullptr) {
      if (end) end_line<Ops>(false, st);
      return size;
    }
    end_line<Ops>(true, st);
    at = stop + 1;
  }
  // Line ends by a mask of 64 positions at a time; a CR that is not right before a newline
  // sends its line the slow way.
  size_t line_start = at;
  size_t last_stray_cr = 0;  // one past the position of the last CR not before a newline
  const size_t group_base = at;
  for (size_t g = group_base; g < size; g += 64) {
    uint64_t nl = Ops::mask64(data + g, '\n');
    uint64_t cr = Ops::mask64(data + g, '\r');
    const uint64_t nl_next = Ops::mask64(data + g + 1, '\n');
    if (size - g < 64) {
      const uint64_t valid = (uint64_t{1} << (size - g)) - 1;
      nl &= valid;
      cr &= valid;
    }
    uint64_t stray = cr & ~nl_next;
    if (g + 64 > size && size - g > 0) {
      // A CR as the very last byte has no newline after it in this block.
      stray &= (uint64_t{1} << (size - g)) - 1;
    }
    while (nl != 0) {
      const size_t b = static_cast<size_t>(__builtin_ctzll(nl));
      nl &= nl - 1;
      const uint64_t before = stray & ((uint64_t{1} << b) - 1);
      if (before != 0) last_stray_cr = g + 64 - static_cast<size_t>(__builtin_clzll(before));
      const size_t pos = g + b;
      whole_line<Ops>(data + line_start, data + pos, last_stray_cr > line_start, true, st);
      line_start = pos + 1;
    }
    if (stray != 0) last_stray_cr = g + 64 - static_cast<size_t>(__builtin_clzll(stray));
  }
  if (line_start >= size) return size;
  if (end) {
    whole_line<Ops>(data + line_start, data + size, true, false, st);
    return size;
  }
  if (size - line_start < ScanState::kCarryLimit) return line_start;
  // A line longer than any carried: its pieces so far, the rest with the next block.
  st.piece_size = 0;
  st.in_line = true;
  feed<Ops>(data + line_start, size - line_start, st);
  return size;
}

}  // namespace
