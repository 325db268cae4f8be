// Reading a log in large blocks, on one thread or several, and adding up what each part of it
// counted in the order of the log.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "analyser/scan/accounting.h"
#include "analyser/scan/fast_scan_internal.h"
#include "analyser/scan/line_rules.h"
#include "console/posix_io.h"
#include "store/wrap.h"

namespace vostrel {

bool scan_level_supported(ScanLevel level) {
  if (level == ScanLevel::kPortable) return true;
#if defined(__x86_64__) && defined(__GNUC__)
  // Every x86-64 processor has SSE2; AVX2 is asked of the processor itself.
  if (level == ScanLevel::kSse2) return true;
  if (level == ScanLevel::kAvx2) return __builtin_cpu_supports("avx2");
#endif
#if defined(__aarch64__)
  // Advanced SIMD is part of every arm64 processor.
  if (level == ScanLevel::kNeon) return true;
#endif
  return false;
}

ScanLevel best_scan_level() {
  static const ScanLevel best = [] {
    if (scan_level_supported(ScanLevel::kAvx2)) return ScanLevel::kAvx2;
    if (scan_level_supported(ScanLevel::kSse2)) return ScanLevel::kSse2;
    if (scan_level_supported(ScanLevel::kNeon)) return ScanLevel::kNeon;
    return ScanLevel::kPortable;
  }();
  return best;
}

const char* scan_level_name(ScanLevel level) {
  switch (level) {
    case ScanLevel::kAvx2:
      return "avx2";
    case ScanLevel::kSse2:
      return "sse2";
    case ScanLevel::kNeon:
      return "neon";
    default:
      return "portable";
  }
}

ScanFunction scan_function(ScanLevel level) {
  if (!scan_level_supported(level)) level = best_scan_level();
  switch (level) {
    case ScanLevel::kAvx2:
      return scan_avx2;
    case ScanLevel::kSse2:
      return scan_sse2;
    case ScanLevel::kNeon:
      return scan_neon;
    default:
      return scan_portable;
  }
}

ScanProtocols scan_protocols(const ConfigRecord& config) {
  ScanProtocols p{};
  p.last = protocol_count(config) - 1;
  for (int slot = 0; slot < kProtocolSlots; ++slot) {
    const ProtocolSlot& from = config.protocols[slot];
    const std::string padded_name = from.padded_name();
    const std::string prefixed_name = from.prefixed_name();
    ScanProtocols::Name& name = p.names[slot];
    name.padded_size = padded_name.size();
    name.prefixed_size = prefixed_name.size();
    // A slot without a name matches nothing: it is given a size no piece reaches.
    if (!has_protocol_name(from)) name.padded_size = name.prefixed_size = kPiece + 1;
    // A name longer than a piece keeps only its size, which no piece reaches.
    if (name.padded_size <= kPiece)
      std::memcpy(name.padded_words, padded_name.data(), name.padded_size);
    if (name.prefixed_size <= kPiece)
      std::memcpy(name.prefixed_words, prefixed_name.data(), name.prefixed_size);
    const ScreenPositions screen =
        screen_positions(name.padded_words, std::min(name.padded_size, kPiece));
    name.screen_a = screen.a;
    name.screen_b = screen.b;
  }
  return p;
}

void start_tally(ScanTally* tally, const Analysis* from, int rate_class) {
  tally->stats = StatsRecord{};
  tally->rate_class = rate_class;
  tally->mnp_before_login = 0;
  tally->saw_login = false;
  tally->lines = 0;
  tally->control_bytes = 0;
  tally->rated = from != nullptr;
  if (from != nullptr) {
    clear_rates(tally);
    std::memcpy(tally->cps_sum, from->cps_running_sum, sizeof tally->cps_sum);
    std::memcpy(tally->cps_count, from->cps_sample_count, sizeof tally->cps_count);
  }
}

void clear_rates(ScanTally* tally) {
  std::memset(tally->cps_sum, 0, sizeof tally->cps_sum);
  std::memset(tally->cps_count, 0, sizeof tally->cps_count);
  std::memset(tally->pending_sum, 0, sizeof tally->pending_sum);
  std::memset(tally->pending_count, 0, sizeof tally->pending_count);
  std::memset(tally->pending_mnp_sum, 0, sizeof tally->pending_mnp_sum);
  std::memset(tally->pending_mnp_count, 0, sizeof tally->pending_mnp_count);
}

namespace {

// Where the 32-bit fields of a record stand in it (the counters, and the averages, which a
// tally never holds: start_tally zeroes them and the scanners never write them), found once.
struct CounterPlaces {
  size_t offset[kRecordSize / sizeof(int32_t)];
  size_t count = 0;
  CounterPlaces() {
    StatsRecord r;
    const char* const base = reinterpret_cast<const char*>(&r);
    for_each_field(r, [this, base](auto& field) {
      // The record is made of 32- and 16-bit fields, so there is room for every one.
      if constexpr (sizeof(field) == sizeof(int32_t))
        offset[count++] = static_cast<size_t>(reinterpret_cast<const char*>(&field) - base);
    });
  }
};

// Adds every 32-bit field of a tally's record to into, wrapping like the counters do. Called
// once per stretch; a fuzzing build leaves it without coverage hooks, which would cost more
// than the adding and tell nothing (every call takes the same way).
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
void add_counters(const StatsRecord& from, StatsRecord* into) {
  static const CounterPlaces places;
  const char* const from_base = reinterpret_cast<const char*>(&from);
  char* const into_base = reinterpret_cast<char*>(into);
  for (size_t i = 0; i < places.count; ++i) {
    int32_t sum;
    int32_t add;
    std::memcpy(&sum, into_base + places.offset[i], sizeof sum);
    std::memcpy(&add, from_base + places.offset[i], sizeof add);
    sum = wrap_add(sum, add);
    std::memcpy(into_base + places.offset[i], &sum, sizeof sum);
  }
}

int after_mnp(int rate_class) {
  return rate_class >= 0 && rate_class < kRateClasses ? rate_class + kMnpRaise : rate_class;
}

// The sums of a stretch read apart that hold for the class it began with (entering).
void add_rates(const ScanTally& tally, int entering, Analysis* analysis) {
  if (entering >= 0 && entering < kRateClasses) {
    for (int column = 0; column < kRateColumns; ++column) {
      analysis->cps_running_sum[entering][column] += tally.pending_sum[entering][column];
      analysis->cps_sample_count[entering][column] += tally.pending_count[entering][column];
    }
  }
  if (entering >= 0 && entering < kClassesWithCeiling) {
    const int raised = entering + kMnpRaise;
    for (int column = 0; column < kRateColumns; ++column) {
      analysis->cps_running_sum[raised][column] += tally.pending_mnp_sum[column];
      analysis->cps_sample_count[raised][column] += tally.pending_mnp_count[column];
    }
  }
  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      analysis->cps_running_sum[row][column] += tally.cps_sum[row][column];
      analysis->cps_sample_count[row][column] += tally.cps_count[row][column];
    }
  }
}

}  // namespace

void merge_tally(const ScanTally& tally, Analysis* analysis) {
  // Most small stretches count nothing; one compare tells.
  static const StatsRecord kNothing{};
  if (std::memcmp(&tally.stats, &kNothing, sizeof kNothing) != 0)
    add_counters(tally.stats, &analysis->stats);
  const int entering = analysis->rate_class;
  if (tally.rated) add_rates(tally, entering, analysis);
  if (tally.saw_login) {
    analysis->rate_class = tally.rate_class;
  } else {
    int rate_class = entering;
    for (int i = 0; i < tally.mnp_before_login; ++i) rate_class = after_mnp(rate_class);
    analysis->rate_class = rate_class;
  }
}

void finish_tally(const ScanTally& tally, Analysis* analysis) {
  add_counters(tally.stats, &analysis->stats);
  std::memcpy(analysis->cps_running_sum, tally.cps_sum, sizeof tally.cps_sum);
  std::memcpy(analysis->cps_sample_count, tally.cps_count, sizeof tally.cps_count);
  analysis->rate_class = tally.rate_class;
}

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

StretchDigest::StretchDigest(size_t stretches, size_t block_limit, int64_t window)
    : block_limit_(block_limit), window_(window), runs_(stretches) {
  if (sha_.failed()) given_up_ = true;
}

void StretchDigest::hand(size_t stretch, int64_t at, const char* bytes, size_t size, bool last) {
  if (size == 0) {
    if (last) end(stretch);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  Waiter me{stretch, at + static_cast<int64_t>(size), {}};
  if (!given_up_ && !may_go(me)) {
    // Too far ahead: wait for the hash to come closer, hashing what comes next meanwhile.
    waiters_.push_back(&me);
    while (!given_up_ && !may_go(me))
      if (!drain(lock)) me.wake.wait(lock);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &me));
  }
  if (given_up_) return;
  if (is_next(stretch) && !busy_) return hash_here(lock, stretch, at, bytes, size, last);
  keep(lock, stretch, at, bytes, size, last);
}

// Next in the order of the file: right after what is hashed or being hashed now.
bool StretchDigest::is_next(size_t stretch) const {
  return stretch == at_ && runs_[stretch].kept.empty();
}

bool StretchDigest::may_go(const Waiter& w) const {
  return is_next(w.stretch) || w.reach <= hashed_ + window_;
}

void StretchDigest::hash_here(std::unique_lock<std::mutex>& lock, size_t stretch, int64_t at,
                              const char* bytes, size_t size, bool last) {
  if (at != hashed_) return give_up();
  busy_ = true;
  lock.unlock();
  const bool hashed = sha_.update(bytes, size);
  lock.lock();
  busy_ = false;
  if (!hashed) return give_up();
  hashed_ += static_cast<int64_t>(size);
  if (last) runs_[stretch].ended = true;
  advance();
  wake_ready();
  drain(lock);
}

void StretchDigest::keep(std::unique_lock<std::mutex>& lock, size_t stretch, int64_t at,
                         const char* bytes, size_t size, bool last) {
  std::unique_ptr<char[]> copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
  }
  // Copied outside the lock: the block is this thread's until it is queued.
  lock.unlock();
  try {
    if (copy == nullptr) copy.reset(new char[block_limit_]);
  } catch (const std::bad_alloc&) {
    lock.lock();
    out_of_memory_ = true;
    return give_up();
  }
  std::memcpy(copy.get(), bytes, size);
  lock.lock();
  if (given_up_) return;
  try {
    runs_[stretch].kept.push_back(Copy{at, size, std::move(copy)});
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return give_up();
  }
  if (last) runs_[stretch].ended = true;
  drain(lock);
}

bool StretchDigest::drain(std::unique_lock<std::mutex>& lock) {
  bool hashed_any = false;
  while (!busy_ && !given_up_) {
    advance();
    if (at_ >= runs_.size() || runs_[at_].kept.empty()) break;
    // A few copies at most: the window holds a few blocks of each of a few stretches.
    Copy copy = std::move(runs_[at_].kept.front());
    runs_[at_].kept.erase(runs_[at_].kept.begin());
    if (copy.at != hashed_) {
      give_up();
      break;
    }
    busy_ = true;
    lock.unlock();
    const bool hashed = sha_.update(copy.bytes.get(), copy.size);
    lock.lock();
    busy_ = false;
    if (!hashed) {
      give_up();
      break;
    }
    hashed_ += static_cast<int64_t>(copy.size);
    try {
      spare_.push_back(std::move(copy.bytes));
    } catch (const std::bad_alloc&) {
      // Not kept for later: freed with the copy.
    }
    hashed_any = true;
    advance();
    wake_ready();
  }
  return hashed_any;
}

// Past the stretches that have handed their whole run and have nothing kept.
void StretchDigest::advance() {
  while (at_ < runs_.size() && runs_[at_].ended && runs_[at_].kept.empty()) ++at_;
}

// Only the threads whose turn has come: waking them all for every block hashed kept the
// hashing thread waiting for the lock.
void StretchDigest::wake_ready() {
  for (Waiter* w : waiters_)
    if (may_go(*w)) w->wake.notify_one();
}

void StretchDigest::end(size_t stretch) {
  std::unique_lock<std::mutex> lock(mutex_);
  runs_[stretch].ended = true;
  advance();
  wake_ready();
  drain(lock);
}

void StretchDigest::abandon(int error) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (error_ == 0) error_ = error;
  give_up();
}

// Under the lock.
void StretchDigest::give_up() {
  given_up_ = true;
  for (Run& run : runs_) run.kept.clear();
  for (Waiter* w : waiters_) w->wake.notify_one();
}

StretchDigest::Result StretchDigest::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  Result result;
  result.bytes = hashed_;
  result.error = error_;
  result.out_of_memory = out_of_memory_;
  advance();
  if (!given_up_ && at_ == runs_.size()) result.hex = sha_.final_hex();
  return result;
}

namespace {

// Reads are whole blocks into page-aligned memory: the kernel copies from the page cache
// fastest that way. Before the block stands room for the start of a line carried over from
// the previous block; after it, the slack the wide loads read into.
constexpr size_t kBlock = size_t{256} * 1024;
constexpr size_t kCarryRoom = 8192;
// With the digest: how far past the bytes hashed the copies kept for it may reach, and the
// largest stretch, a few of which the window must hold (see StretchDigest).
constexpr int64_t kDigestWindow = int64_t{8} << 20;
constexpr off_t kDigestStretch = off_t{2} << 20;
static_assert(ScanState::kSlack <= 4096);
static_assert(ScanState::kCarryLimit <= kCarryRoom);
// The buffers are aligned to it and their sizes are multiples of it.
constexpr size_t kPage = 4096;

struct Buffer {
  char* memory;
  size_t block_size;
  // A log smaller than a block gets a buffer of its own size: the sample board's logs are a
  // few hundred bytes.
  static size_t block_for(off_t log_size) {
    const auto wanted = static_cast<size_t>(std::max<off_t>(log_size, 0)) + 1;
    return std::min(kBlock, (wanted + kPage - 1) / kPage * kPage);
  }
  explicit Buffer(off_t log_size = static_cast<off_t>(kBlock)) {
    block_size = block_for(log_size);
    // A multiple of the page, as aligned_alloc wants; the last page holds the slack.
    const size_t total = kCarryRoom + block_size + kPage;
    memory = static_cast<char*>(std::aligned_alloc(kPage, total));
    if (memory == nullptr) throw std::bad_alloc();
    // Nothing is set here: the reads fill what is scanned, and the slack after each scanned
    // stretch of bytes is set before the scanner reads it. Pages no read reaches (most of a
    // buffer for a small log) are never touched.
  }
  ~Buffer() { std::free(memory); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  char* block() { return memory + kCarryRoom; }
};

// Threads count into neighbouring stretches at once: each stretch on cache lines of its own, so
// that one thread's counting does not keep taking the line from the thread beside it.
struct alignas(64) Stretch {
  ScanTally tally;
  bool ended = false;  // met a Ctrl-Z: nothing after it belongs to the log
  int64_t ctrl_z_at = -1;
  bool failed = false;
  int error = 0;

  // Ready to read a stretch apart from the run (the same one may read several in turn).
  void start() {
    start_tally(&tally, nullptr, kUnknownRateClass);
    ended = false;
    ctrl_z_at = -1;
    failed = false;
    error = 0;
  }
};

// What every stretch of one reading shares: the log, the scanner and the protocol table it
// searches, and the digest the stretches' runs go to (null without one).
struct LogScan {
  int fd;
  ScanFunction scan;
  const ScanProtocols* protocols;
  StretchDigest* digest;
};

// Where a stretch lies: the lines that begin in [begin, end) (end < 0: to the end of the log).
// Positioned, it is read with pread(); else with read(), from where the descriptor stands.
struct StretchSpan {
  off_t begin;
  off_t end;
  bool positioned;
  size_t number;  // its place among the stretches, for the digest
};

// What one thread reads its stretches with, taken once.
struct ReadingSpace {
  Buffer buffer;
  std::unique_ptr<ScanState> state = std::make_unique<ScanState>();
  explicit ReadingSpace(off_t log_size) : buffer(log_size) {}
};

// Reads the lines of one stretch of a log and counts them: the lines that begin in its span,
// the last of them finished past its end however far it goes. A stretch after the first skips
// the end of the line the one before it finishes; a Ctrl-Z among its own lines ends the log
// there. The stretch's run goes to the digest too (see StretchDigest).
class StretchReader {
 public:
  StretchReader(const LogScan& log, const StretchSpan& span, ReadingSpace* space, Stretch* out)
      : fd_(log.fd),
        begin_(span.begin),
        end_(span.end),
        positioned_(span.positioned),
        scan_(log.scan),
        protocols_(log.protocols),
        buffer_(&space->buffer),
        state_(space->state.get()),
        out_(out),
        offset_(span.begin),
        digest_(log.digest),
        stretch_(span.number) {}

  // Its run is read for the digest only: the log ended before it.
  StretchReader& for_digest_only() {
    counting_ = false;
    return *this;
  }

  void read(const std::function<void(int64_t)>* on_progress) {
    read_run(on_progress);
    if (digest_ != nullptr && !out_->failed) digest_->end(stretch_);
  }

 private:
  enum class Skip { kFound, kReadOn, kNoLineHere };

  void read_run(const std::function<void(int64_t)>* on_progress) {
    state_->protocols = protocols_;
    state_->tally = &out_->tally;
    state_->in_line = false;
    state_->piece_size = 0;
    state_->seen = 0;
    // A stretch after the first begins with a line of its own only when the byte before it
    // ends a line; otherwise it skips to its first newline. Its first read takes that byte too.
    bool look_back = begin_ > 0;
    bool skipping = false;
    for (;;) {
      char* data = buffer_->block();
      off_t data_at = offset_;  // file offset of data[0]
      size_t size = 0;
      if (!read_block(look_back ? &skipping : nullptr, &size)) return;
      look_back = false;
      bool last = size == 0;
      if (skipping) {
        switch (skip_to_first_line(&data, &data_at, &size)) {
          case Skip::kNoLineHere:
            return;
          case Skip::kReadOn:
            continue;
          case Skip::kFound:
            skipping = false;
        }
      }
      if (end_ >= 0) last = clip_at_end(data, data_at, &size) || last;
      // Handed before the scanner sets its slack after the bytes it is given.
      if (digest_ != nullptr) digest_->hand(stretch_, data_at, data, size, last);
      if (counting_) {
        const bool ctrl_z = cut_at_ctrl_z(data, data_at, &size);
        scan_with_carried(data, size, last || ctrl_z);
        if (on_progress != nullptr) (*on_progress)(out_->tally.lines);
        // The rest of the run is read for the digest alone.
        if (ctrl_z && digest_ == nullptr) return;
        counting_ = !ctrl_z;
      }
      if (last) return;
    }
  }

  void fail() {
    out_->failed = true;
    out_->error = errno;
    if (digest_ != nullptr) digest_->abandon(out_->error);
  }

  // The next bytes of the log into the block: as many as it holds, but of the stretch's own
  // bytes only what is left of them and kFinishRead more, as past end only the rest of one
  // line is wanted (it most often ends within them: the stretch then takes one read less).
  // With skipping set (a stretch's first read) the read starts at the byte before the stretch,
  // into the carry room right before the block (file and memory stay aligned alike), and tells
  // whether that byte ends a line.
  bool read_block(bool* skipping, size_t* size) {
    size_t want = buffer_->block_size;
    if (end_ >= 0)
      want = std::min(want, static_cast<size_t>(std::max<off_t>(end_ - offset_, 0)) + kFinishRead);
    const size_t before = skipping != nullptr ? 1 : 0;
    char* const into = buffer_->block() - before;
    const ssize_t got =
        positioned_ ? pread_retrying(fd_, into, want + before, offset_ - static_cast<off_t>(before))
                    : read_retrying(fd_, into, want + before);
    if (got < 0) {
      fail();
      return false;
    }
    if (skipping != nullptr) *skipping = got > 0 && into[0] != '\n';
    *size = static_cast<size_t>(got) - std::min(static_cast<size_t>(got), before);
    offset_ += static_cast<off_t>(*size);
    return true;
  }

  // Drops the end of the line the stretch before finishes.
  Skip skip_to_first_line(char** data, off_t* data_at, size_t* size) const {
    const size_t limit =
        end_ >= 0
            ? std::min<size_t>(*size, static_cast<size_t>(std::max<off_t>(end_ - *data_at, 0)))
            : *size;
    const void* nl = std::memchr(*data, '\n', limit);
    if (nl == nullptr) {
      if (*size == 0 || (end_ >= 0 && offset_ >= end_)) return Skip::kNoLineHere;
      return Skip::kReadOn;
    }
    const size_t skip = static_cast<size_t>(static_cast<const char*>(nl) - *data) + 1;
    if (end_ >= 0 && *data_at + static_cast<off_t>(skip) >= end_) return Skip::kNoLineHere;
    *data += skip;
    *data_at += static_cast<off_t>(skip);
    *size -= skip;
    return Skip::kFound;
  }

  // Past end only the line open at end is the stretch's: the bytes are cut after its newline.
  // True when that newline is in data (the stretch's last bytes).
  bool clip_at_end(const char* data, off_t data_at, size_t* size) const {
    const off_t data_end = data_at + static_cast<off_t>(*size);
    if (data_end < end_) return false;
    // The line that ends at a newline at end - 1 or later; from the start of data once past.
    const auto from = static_cast<size_t>(std::max<off_t>(end_ - 1 - data_at, 0));
    if (from >= *size) return false;
    const void* nl = std::memchr(data + from, '\n', *size - from);
    if (nl == nullptr) return false;
    *size = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
    return true;
  }

  // A Ctrl-Z among the stretch's own lines ends the log. True when one does.
  bool cut_at_ctrl_z(const char* data, off_t data_at, size_t* size) {
    const void* z = std::memchr(data, kCtrlZ, *size);
    if (z == nullptr) return false;
    *size = static_cast<size_t>(static_cast<const char*>(z) - data);
    out_->ended = true;
    out_->ctrl_z_at = data_at + static_cast<off_t>(*size);
    return true;
  }

  // Scans the carried start of a line and the new bytes as one, and keeps what the scanner
  // hands back (an unfinished line) right before the block for the next read.
  void scan_with_carried(char* data, size_t size, bool last) {
    char* const start = data - carried_;
    const size_t total = carried_ + size;
    // The scanner's wide loads read this far past the bytes, and use nothing they read there.
    std::memset(start + total, 0, ScanState::kSlack);
    state_->seen = carried_;
    const size_t taken = scan_(start, total, last, *state_);
    if (last) return;
    carried_ = total - taken;
    std::memmove(buffer_->block() - carried_, start + taken, carried_);
  }

  // A line that goes on longer than this past end is rare: the reads there are small.
  static constexpr size_t kFinishRead = 4096;

  const int fd_;
  const off_t begin_;
  const off_t end_;
  const bool positioned_;
  const ScanFunction scan_;
  const ScanProtocols* const protocols_;
  Buffer* const buffer_;
  ScanState* const state_;
  Stretch* const out_;
  off_t offset_;        // of the next read
  size_t carried_ = 0;  // bytes of an unfinished line right before the block
  StretchDigest* const digest_;
  const size_t stretch_;
  bool counting_ = true;  // until a Ctrl-Z
};

// Adds up the next stretch in the order of the log. True when the log ends there: a Ctrl-Z
// ends it, a read error before one ends the run.
bool add_stretch(const Stretch& s, Analysis* analysis, LogReading* reading) {
  if (s.failed) {
    reading->ok = false;
    reading->error = s.error;
    return true;
  }
  // A stretch in which no line begins has nothing to add, and small stretches have many.
  if (s.tally.lines > 0) merge_tally(s.tally, analysis);
  reading->last_line += s.tally.lines;
  reading->control_bytes += s.tally.control_bytes;
  if (s.ended) {
    reading->ctrl_z_at = s.ctrl_z_at;
    return true;
  }
  return false;
}

// The digest's outcome in the reading. A read that failed only for the digest (past a Ctrl-Z)
// fails the reading all the same: the digest names bytes that were not all read.
void take_digest(const StretchDigest::Result& digested, LogReading* reading) {
  reading->sha256 = digested.hex;
  reading->bytes_hashed = digested.bytes;
  if (reading->ok && digested.error != 0) {
    reading->ok = false;
    reading->error = digested.error;
  }
}

// How a log is cut into stretches: count of them, size bytes each, the last one reading to
// the end however far.
struct StretchLayout {
  off_t size;
  size_t count;
  StretchSpan span(size_t i) const {
    const off_t end = i + 1 == count ? off_t{-1} : static_cast<off_t>(i + 1) * size;
    return {static_cast<off_t>(i) * size, end, true, i};
  }
};

// Stretches of whole blocks, a few per thread so that a thread slowed by others on the
// machine hands its share to the rest.
StretchLayout stretch_layout(off_t log_size, int threads, const ScanOptions& options) {
  off_t stretch_size = static_cast<off_t>(options.stretch_size);
  if (stretch_size == 0) {
    // Sixteen per thread: the last one to finish keeps the others waiting for at most a
    // sixteenth of a thread's share; none smaller than 2 MiB, so that starting one stays cheap.
    const off_t wanted = static_cast<off_t>(threads) * 16;
    const off_t block = static_cast<off_t>(kBlock);
    stretch_size = std::max<off_t>((log_size / wanted + block - 1) / block * block, 8 * block);
    // The copies kept for the digest are bounded by its window, which must hold a few
    // stretches for the hash to keep moving (see StretchDigest).
    if (options.digest) stretch_size = std::min(stretch_size, kDigestStretch);
  }
  const size_t count =
      static_cast<size_t>(std::max<off_t>((log_size + stretch_size - 1) / stretch_size, 1));
  return {stretch_size, count};
}

// The whole log as one stretch, from where the descriptor stands, counted straight into the
// run: for a small log, one not read from its start, or rates that must be counted in order.
LogReading read_in_order(const LogScan& log, off_t log_size, Analysis* analysis,
                         const std::function<void(int64_t)>& on_progress) {
  ReadingSpace space(log_size);
  auto stretch = std::make_unique<Stretch>();
  start_tally(&stretch->tally, analysis, analysis->rate_class);
  // One thread hands its blocks in the order of the file: each is hashed as it is read.
  StretchReader(log, {0, -1, false, 0}, &space, stretch.get()).read(&on_progress);
  finish_tally(stretch->tally, analysis);
  LogReading reading;
  reading.ok = !stretch->failed;
  reading.error = stretch->error;
  reading.last_line = stretch->tally.lines;
  reading.ctrl_z_at = stretch->ctrl_z_at;
  reading.control_bytes = stretch->tally.control_bytes;
  if (log.digest != nullptr) take_digest(log.digest->finish(), &reading);
  return reading;
}

// The stretches one after the other on this thread, each added up as soon as it is read, so
// that one tally serves them all.
LogReading read_stretches_in_turn(const LogScan& log, const StretchLayout& layout, off_t log_size,
                                  Analysis* analysis,
                                  const std::function<void(int64_t)>& on_progress) {
  LogReading reading;
  ReadingSpace space(log_size);
  auto stretch = std::make_unique<Stretch>();
  const std::function<void(int64_t)> shown = [&](int64_t own) {
    on_progress(reading.last_line + own);
  };
  size_t i = 0;
  while (i < layout.count) {
    stretch->start();
    StretchReader(log, layout.span(i), &space, stretch.get()).read(&shown);
    ++i;
    if (add_stretch(*stretch, analysis, &reading)) break;
  }
  if (log.digest != nullptr) {
    // After a Ctrl-Z the rest of the file is read for the digest alone.
    for (; reading.ok && i < layout.count; ++i) {
      stretch->start();
      StretchReader(log, layout.span(i), &space, stretch.get()).for_digest_only().read(nullptr);
      if (stretch->failed) break;
    }
    take_digest(log.digest->finish(), &reading);
  }
  return reading;
}

// The stretches on this thread and helpers at once, claimed in the order of the log by
// whoever is free, and added up in that order once all are read.
LogReading read_stretches_at_once(const LogScan& log, const StretchLayout& layout, off_t log_size,
                                  int helpers, Analysis* analysis,
                                  const std::function<void(int64_t)>& on_progress) {
  const size_t count = layout.count;
  std::vector<Stretch> stretches(count);
  for (Stretch& s : stretches) s.start();
  std::atomic<size_t> next{0};
  // Lines of the stretches read to their end, for the progress line.
  std::atomic<int64_t> lines_done{0};
  const auto work = [&](bool main_thread) {
    // Everything a thread needs is taken before it claims a stretch.
    ReadingSpace space(log_size);
    // The main thread shows the lines of the finished stretches and of its own so far.
    const std::function<void(int64_t)> shown = [&](int64_t own) {
      on_progress(lines_done.load(std::memory_order_relaxed) + own);
    };
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      Stretch& stretch = stretches[i];
      StretchReader(log, layout.span(i), &space, &stretch).read(main_thread ? &shown : nullptr);
      lines_done.fetch_add(stretch.tally.lines, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> pool;
  // The helpers are joined however the main thread's share ends: one still running when an
  // exception (a buffer that cannot be had) leaves here would end the process. On that way
  // out the stretches nobody has claimed yet are given up, and so is the digest, which wakes
  // the helpers waiting for the main thread's bytes.
  struct JoinAll {
    std::vector<std::thread>& pool;
    std::atomic<size_t>& next;
    size_t count;
    StretchDigest* digest;
    void join() {
      for (auto& t : pool)
        if (t.joinable()) t.join();
    }
    ~JoinAll() {
      next.store(count);
      if (digest != nullptr) digest->abandon(0);
      join();
    }
  } join_all{pool, next, count, log.digest};
  pool.reserve(static_cast<size_t>(std::max(helpers, 0)));
  for (int i = 0; i < helpers; ++i) {
    // A helper that cannot be started (or cannot get its buffer) leaves its share to the
    // others: the stretches are taken one by one by whoever is free.
    try {
      pool.emplace_back([&work] {
        try {
          work(false);
        } catch (const std::bad_alloc&) {
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  work(true);
  join_all.join();

  StretchDigest::Result digested;
  if (log.digest != nullptr) {
    digested = log.digest->finish();
    // Like a buffer that cannot be had, before anything is added to the run.
    if (digested.out_of_memory) throw std::bad_alloc();
  }
  LogReading reading;
  for (const Stretch& s : stretches)
    if (add_stretch(s, analysis, &reading)) break;
  if (log.digest != nullptr) take_digest(digested, &reading);
  return reading;
}

}  // namespace

LogReading fast_read_log(int fd, Analysis* analysis,
                         const std::function<void(int64_t)>& on_progress,
                         const ScanOptions& options) {
  const ScanProtocols protocols = scan_protocols(analysis->config);
  LogScan log{fd, scan_function(options.level), &protocols, nullptr};

  struct stat info;
  const off_t size = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
  const off_t here = lseek(fd, 0, SEEK_CUR);

  // A rate joins its cell only while the cell's sum stays above zero. With every sum at zero
  // or above that holds for every rate, in any order; a cell loaded with a negative sum
  // counts in the order of the log, so the log is then read on one thread.
  bool order_free = true;
  for (const auto& row : analysis->cps_running_sum)
    for (int64_t sum : row)
      if (sum < 0) order_free = false;

  // A thread pays for itself from a few megabytes on.
  constexpr off_t kPerThread = 4 << 20;
  int threads = options.threads > 0
                    ? options.threads
                    : static_cast<int>(std::min<off_t>(usable_processors(), size / kPerThread));
  if (!order_free || here != 0) threads = 1;

  std::unique_ptr<StretchDigest> digest;
  if (!order_free || here != 0 || (threads <= 1 && options.stretch_size == 0)) {
    if (options.digest) digest = std::make_unique<StretchDigest>(1, Buffer::block_for(size), 0);
    log.digest = digest.get();
    return read_in_order(log, size, analysis, on_progress);
  }
  threads = std::max(threads, 1);
  const StretchLayout layout = stretch_layout(size, threads, options);
  const int helpers =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), layout.count)) - 1;
  if (options.digest)
    digest = std::make_unique<StretchDigest>(
        layout.count, Buffer::block_for(size),
        options.digest_window > 0 ? static_cast<int64_t>(options.digest_window) : kDigestWindow);
  log.digest = digest.get();
  if (helpers <= 0) return read_stretches_in_turn(log, layout, size, analysis, on_progress);
  return read_stretches_at_once(log, layout, size, helpers, analysis, on_progress);
}

}  // namespace vostrel
