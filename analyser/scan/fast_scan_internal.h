// The parts of the fast reader: what a stretch of a log adds up to, the scanners of the three
// SIMD levels and the adding up of the stretches in the order of the log.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analyser/scan/analysis.h"
#include "analyser/scan/fast_scan.h"
#include "analyser/scan/line_rules.h"
#include "store/sha256.h"
#include "store/stats_record.h"

namespace vostrel {

// A large log is read in stretches, several at once, and the stretches' tallies are added up
// in the order of the log (merge_tally). Every counter is a 32-bit sum that wraps the same way
// in any order, so the counters add up as they are. The rates need an argument:
//
// - A stretch other than the first cannot know the speed class of the call in progress when
//   it begins: it starts with kUnknownRateClass. Until its first login line it counts its MNP
//   lines and keeps each download's rate summed twice over (count_rate): once for every class
//   0 to 9 it might begin with, each with its ceiling (pending_sum), and once as it counts
//   after one MNP line, the classes 0 to 4 raised to 5 to 9, which have no ceiling
//   (pending_mnp_sum). A second MNP line takes any class out of the tables (above 9, no row),
//   so counting MNP lines to two is enough. From its first login line on it knows its class.
// - merge_tally takes the class the stretches before it ended with (the run's rate_class when
//   this one is merged) and picks the one sum that holds for it: the row of that class if no
//   MNP line came before the first login, the raised row if one did, none after two. The
//   class the stretch ends with follows from its last login line, or, without one, from the
//   class it began with raised by its MNP lines.
// - A rate joins its cell only while the cell's sum stays above zero. With every loaded sum
//   (average times samples) at zero or more, every rate joins whatever the order, so the
//   stretches may be counted apart. A cell loaded with a negative sum depends on the order:
//   then fast_read_log reads the log on one thread, in order.

// rate_class of a stretch read on its own before its first login line: the class of the
// call in progress is only known once the stretches before it are counted.
constexpr int kUnknownRateClass = -1000;

// What one stretch of a log adds up to. Plain data, filled by the scanners.
struct ScanTally {
  StatsRecord stats;  // counters; cps_average and cps_samples stay unused
  int64_t cps_sum[kRateClasses][kRateColumns];
  int64_t cps_count[kRateClasses][kRateColumns];
  int rate_class;
  // Before the first login line of a stretch that began with kUnknownRateClass: the MNP lines
  // seen so far (2 means two or more; a third changes nothing) and the downloads, summed as
  // they would count for each class the stretch may begin with (after no MNP line), or for the
  // classes 0 to 4 raised by one MNP line, which have no ceiling.
  int mnp_before_login;
  bool saw_login;
  // The rate tables (cps_sum, cps_count and the pending ones) hold sums: from the start for a
  // tally started from the run, else from its first rate (count_rate clears them then, so a
  // tally that meets none never spends the time). Until then nothing reads them, and
  // merge_tally has no table to add.
  bool rated;
  int64_t pending_sum[kRateClasses][kRateColumns];
  int64_t pending_count[kRateClasses][kRateColumns];
  int64_t pending_mnp_sum[kRateColumns];
  int64_t pending_mnp_count[kRateColumns];
  int64_t lines;          // pieces read, for the line number
  int64_t control_bytes;  // is_control_byte among the bytes handed to the scanner
};

// The two positions of a text whose bytes screen for it over many places at once (blanks are
// everywhere in a log): its first and last bytes that are not blank, or the first two when it
// has one or none. For the scanners' fixed texts (at compile time) and the protocol names.
struct ScreenPositions {
  size_t a;
  size_t b;
};
constexpr ScreenPositions screen_positions(const char* text, size_t size) {
  size_t a = 0;
  while (a + 1 < size && text[a] == ' ') ++a;
  size_t b = size == 0 ? 0 : size - 1;
  while (b > a && text[b] == ' ') --b;
  if (b == a && a + 1 < size) b = a + 1;
  return {a, b};
}

// The protocol table as the scanners search it.
struct ScanProtocols {
  struct Name {
    // The names zero-padded, compared a word at a time; one longer than a piece never
    // matches and is kept as its size alone.
    char padded_words[128];
    size_t padded_size;
    char prefixed_words[128];
    size_t prefixed_size;
    // The screen_positions of its padded name.
    size_t screen_a;
    size_t screen_b;
  };
  int last;  // -1 to 9
  Name names[kProtocolSlots];
};
ScanProtocols scan_protocols(const ConfigRecord& config);

// A log being read: its tally and the line cut across two blocks.
struct ScanState {
  // How far the wide loads of a piece of n <= kPiece characters reach from its start. A mask
  // of candidate positions covers 64 positions, or 128 when the piece is longer than 64 and
  // the pattern leaves more than 64 places to start, and each position's loads reach as far
  // past it as the pattern's screening byte: up to kPiece - 1 for 64 positions, and for 128
  // only a pattern shorter than kPiece - 63 leaves the room, so up to kPiece - 64. Either way
  // 64 + kPiece bytes (163). A piece starts inside the data, so the loads read at most
  // kLoadReach - 1 bytes past its end; the scan's line-end masks read 64 past it.
  static constexpr size_t kLoadReach = 64 + kPiece;
  // Bytes readable after the data of every buffer handed to a scanner.
  static constexpr size_t kSlack = 256;
  static_assert(kSlack >= kLoadReach && kSlack >= 64);
  // A line still open at the end of a block is handed back to the caller (to come again with
  // the next block) while it is shorter than this; a longer one is taken piece by piece.
  static constexpr size_t kCarryLimit = 4096;

  const ScanProtocols* protocols;
  ScanTally* tally;
  // The first seen bytes of the data handed to the scanner were handed to it before (the
  // start of a line carried over) and are not counted again as control bytes.
  size_t seen;
  bool in_line;  // piece[0, piece_size) is the start of a line whose end is still to come
  size_t piece_size;
  alignas(64) char piece[kPiece + kSlack];
};

// Counts the lines of raw log bytes [data, data + size) (CRs still in, no Ctrl-Z; size + kSlack
// bytes readable). Returns how many bytes were taken; the rest, the start of a line, must come
// again at the front of the next call. With end set everything is taken and the last line is
// finished as the log's last.
using ScanFunction = size_t (*)(const char* data, size_t size, bool end, ScanState& state);
ScanFunction scan_function(ScanLevel level);

// The level's functions one by one, for the tests.
size_t scan_portable(const char* data, size_t size, bool end, ScanState& state);
size_t scan_sse2(const char* data, size_t size, bool end, ScanState& state);
size_t scan_avx2(const char* data, size_t size, bool end, ScanState& state);
size_t scan_neon(const char* data, size_t size, bool end, ScanState& state);

// Sets up a tally: counters zero, rates from the run's sums (a stretch read in order from the
// start of the analysis) or all zero (one read apart, counted into the run later).
void start_tally(ScanTally* tally, const Analysis* from, int rate_class);

// Zeroes the rate tables of a tally.
void clear_rates(ScanTally* tally);

// Adds a tally of a stretch read apart to the run, in the order of the log (see the top of
// this header for how the run's rate_class picks the sums that hold).
void merge_tally(const ScanTally& tally, Analysis* analysis);

// Puts the sums of a tally started from the run back into it.
void finish_tally(const ScanTally& tally, Analysis* analysis);

// The digest of a log taken from the very blocks its stretches read (ScanOptions::digest), so
// that the bytes counted are bytes hashed, with one read of the log:
//
// - What a stretch hands over: the bytes it counts, from the start of its first line (after
//   the end of the line the stretch before it finishes) to the end of its last line (past its
//   own end), so that the stretches' runs join up end to end if the file is the same for all of
//   them, with nothing hashed twice. A Ctrl-Z ends the counting, not the handing: the rest of
//   the stretch's run (to the end of the file for the last) is read and handed all the same.
//   Each run is handed block by block right after the read, before the scanner writes the
//   slack after it.
// - SHA-256 is sequential: the runs must reach it in the order of the file, but the threads
//   read their stretches at once. A block that comes next in that order is hashed at once by
//   the thread that read it; any other is copied and kept until its turn. Whoever finishes a
//   hash goes on with the kept copies that have become next, so the hash keeps moving on
//   whichever thread is free.
// - Copies are bounded by a window: a block is kept only when it ends within window bytes of
//   the bytes hashed so far; the thread of one that ends further waits. So the memory kept is
//   the window (and a block), whatever the log's size, and the window goes to the stretches
//   closest to the hash, whose bytes come next. The block that comes next is always taken,
//   wherever it lies, so the thread holding it never waits: its stretch has been claimed (they
//   are claimed in the order of the log), its thread is reading it, and each block it hands
//   moves the hash on and wakes the threads whose turn that brings, so there is no deadlock.
// - The hash is the slowest part of such a run: one core hashes about 1.4 GB/s, fifteen scan
//   7 GB/s. So the window must keep the readers ahead of it: a stretch is read at the speed of
//   one scanner, and a stretch not read yet when the hash reaches it holds the hash to that
//   speed. With stretches no larger than a quarter of the window the hash seldom catches up
//   with a reader (docs/performance.md has the sizes tried).
// - A waiting thread is woken only when its turn has come, not for every block hashed: a dozen
//   threads waking per block kept the hashing thread waiting for the lock. Handing the hashing
//   to a waiting thread (the reader only copying its block and scanning on) was tried and was
//   slower: waking that thread cost more than the reader's hash of one block.
// - The runs must join: each block is hashed only if it starts where the bytes hashed so far
//   end. A file cut short or rewritten while it is read can break that (a stretch meets the
//   end of the file before another has read past it): the digest is then given up, and so it
//   is after a failed read or when the reading is left by an exception, which also wakes every
//   waiting thread.
class StretchDigest {
 public:
  // stretches: how many the log is read in; block_limit: the most bytes one hand() gives;
  // window: how far past the bytes hashed a kept copy may reach.
  StretchDigest(size_t stretches, size_t block_limit, int64_t window);

  // The next bytes of a stretch's run, [at, at + size) of the file; last when they end it.
  // Returns when they are hashed or copied (or the digest is given up): the caller may
  // overwrite them then.
  void hand(size_t stretch, int64_t at, const char* bytes, size_t size, bool last);
  // The stretch has handed its whole run (nothing more after a last hand()).
  void end(size_t stretch);
  // Gives the digest up and wakes every waiting thread: a read failed (error, its errno) or
  // the reading is left by an exception (error 0).
  void abandon(int error);

  struct Result {
    std::string hex;             // "" when given up or the runs did not join
    int64_t bytes = 0;           // bytes hashed
    int error = 0;               // errno of the read that failed
    bool out_of_memory = false;  // a copy could not be had
  };
  // Once every thread is done with it.
  Result finish();

 private:
  // A block kept until its turn.
  struct Copy {
    int64_t at;
    size_t size;
    std::unique_ptr<char[]> bytes;
  };
  struct Run {
    std::vector<Copy> kept;  // in the order of the file
    bool ended = false;
  };
  // A thread waiting in hand() for its turn, woken only when it has come.
  struct Waiter {
    size_t stretch;
    int64_t reach;  // where its block ends in the file
    std::condition_variable wake;
  };

  bool is_next(size_t stretch) const;
  bool may_go(const Waiter& w) const;
  void hash_here(std::unique_lock<std::mutex>& lock, size_t stretch, int64_t at, const char* bytes,
                 size_t size, bool last);
  void keep(std::unique_lock<std::mutex>& lock, size_t stretch, int64_t at, const char* bytes,
            size_t size, bool last);
  bool drain(std::unique_lock<std::mutex>& lock);
  void advance();
  void wake_ready();
  void give_up();

  const size_t block_limit_;
  const int64_t window_;
  std::mutex mutex_;
  Sha256 sha_;
  std::vector<Run> runs_;
  size_t at_ = 0;       // the stretch whose bytes come next
  int64_t hashed_ = 0;  // bytes hashed, the offset in the file of the next one
  bool busy_ = false;   // a thread is hashing, outside the lock
  std::vector<Waiter*> waiters_;
  bool given_up_ = false;
  bool out_of_memory_ = false;
  int error_ = 0;
  std::vector<std::unique_ptr<char[]>> spare_;  // copies hashed, to be used again
};

}  // namespace vostrel
