// Reading a log in large blocks, on one thread or several, and adding up what each part of it
// counted in the order of the log.
#include "analyser/fast_scan.h"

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

#include "analyser/line_rules.h"
#include "console/posix_io.h"
#include "store/wrap.h"

namespace vostrel {

namespace {}  // namespace

bool scan_level_supported(ScanLevel level) {
  if (level == ScanLevel::kPortable) return true;
#if defined(__x86_64__) && defined(__GNUC__)
  // Every x86-64 processor has SSE2; AVX2 is asked of the processor itself.
  if (level == ScanLevel::kSse2) return true;
  if (level == ScanLevel::kAvx2) return __builtin_cpu_supports("avx2");
#endif
  return false;
}

ScanLevel best_scan_level() {
  static const ScanLevel best = [] {
    if (scan_level_supported(ScanLevel::kAvx2)) return ScanLevel::kAvx2;
    if (scan_level_supported(ScanLevel::kSse2)) return ScanLevel::kSse2;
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
    default:
      return scan_portable;
  }
}

ScanProtocols scan_protocols(const ConfigRecord& config) {
  ScanProtocols p{};
  p.last = std::clamp(config.last_protocol, -1, kProtocolSlots - 1);
  for (int slot = 0; slot < kProtocolSlots; ++slot) {
    const ProtocolSlot& from = config.protocols[slot];
    ScanProtocols::Name& name = p.names[slot];
    name.padded_size = from.padded_name.size();
    name.prefixed_size = from.prefixed_name.size();
    // A slot without a name matches nothing: it is given a size no piece reaches.
    if (!has_protocol_name(from)) name.padded_size = name.prefixed_size = kPiece + 1;
    // A name longer than a piece keeps only its size, which no piece reaches.
    if (name.padded_size <= ScanState::kPiece)
      std::memcpy(name.padded_words, from.padded_name.data(), name.padded_size);
    if (name.prefixed_size <= ScanState::kPiece)
      std::memcpy(name.prefixed_words, from.prefixed_name.data(), name.prefixed_size);
    // The name's first and last characters; blanks only when it has nothing else.
    const size_t size = std::min(name.padded_size, ScanState::kPiece);
    const char* padded = name.padded_words;
    size_t a = 0;
    while (a + 1 < size && padded[a] == ' ') ++a;
    size_t b = size == 0 ? 0 : size - 1;
    while (b > a && padded[b] == ' ') --b;
    if (b == a && a + 1 < size) b = a + 1;
    name.screen_a = a;
    name.screen_b = b;
  }
  return p;
}

void start_tally(ScanTally& tally, const Analysis* from, int rate_class) {
  std::memset(static_cast<void*>(&tally), 0, sizeof tally);
  tally.stats = StatsRecord{};
  tally.rate_class = rate_class;
  if (from != nullptr) {
    std::memcpy(tally.cps_sum, from->cps_running_sum, sizeof tally.cps_sum);
    std::memcpy(tally.cps_count, from->cps_sample_count, sizeof tally.cps_count);
  }
}

namespace {

// Adds every 32-bit counter of from to into, wrapping like the counters do.
void add_counters(StatsRecord from, StatsRecord& into) {
  std::vector<int32_t*> targets;
  targets.reserve(256);
  for_each_field(into, [&targets](auto& field) {
    if constexpr (sizeof(field) == sizeof(int32_t)) targets.push_back(&field);
  });
  size_t i = 0;
  for_each_field(from, [&targets, &i](auto& field) {
    if constexpr (sizeof(field) == sizeof(int32_t)) {
      int32_t& target = *targets[i++];
      target = wrap_add(target, field);
    }
  });
}

int after_mnp(int rate_class) {
  return rate_class >= 0 && rate_class < kRateClasses ? rate_class + 5 : rate_class;
}

}  // namespace

void merge_tally(const ScanTally& tally, Analysis& analysis) {
  StatsRecord delta = tally.stats;
  // The averages and sample counts are the run's own; a tally never holds any.
  for (auto& row : delta.cps_average)
    for (auto& cell : row) cell = 0;
  add_counters(delta, analysis.stats);
  const int entering = analysis.rate_class;
  if (entering >= 0 && entering < kRateClasses) {
    for (int column = 0; column < kRateColumns; ++column) {
      analysis.cps_running_sum[entering][column] += tally.pending_sum[entering][column];
      analysis.cps_sample_count[entering][column] += tally.pending_count[entering][column];
    }
  }
  if (entering >= 0 && entering < 5) {
    const int raised = entering + 5;
    for (int column = 0; column < kRateColumns; ++column) {
      analysis.cps_running_sum[raised][column] += tally.pending_mnp_sum[column];
      analysis.cps_sample_count[raised][column] += tally.pending_mnp_count[column];
    }
  }
  for (int row = 0; row < kRateClasses; ++row) {
    for (int column = 0; column < kRateColumns; ++column) {
      analysis.cps_running_sum[row][column] += tally.cps_sum[row][column];
      analysis.cps_sample_count[row][column] += tally.cps_count[row][column];
    }
  }
  if (tally.saw_login) {
    analysis.rate_class = tally.rate_class;
  } else {
    int rate_class = entering;
    for (int i = 0; i < tally.mnp_before_login; ++i) rate_class = after_mnp(rate_class);
    analysis.rate_class = rate_class;
  }
}

void finish_tally(const ScanTally& tally, Analysis& analysis) {
  StatsRecord delta = tally.stats;
  for (auto& row : delta.cps_average)
    for (auto& cell : row) cell = 0;
  add_counters(delta, analysis.stats);
  std::memcpy(analysis.cps_running_sum, tally.cps_sum, sizeof tally.cps_sum);
  std::memcpy(analysis.cps_sample_count, tally.cps_count, sizeof tally.cps_count);
  analysis.rate_class = tally.rate_class;
}

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

namespace {

// Reads are whole blocks into page-aligned memory: the kernel copies from the page cache
// fastest that way. Before the block stands room for the start of a line carried over from
// the previous block; after it, the slack the wide loads read into.
constexpr size_t kBlock = size_t{256} * 1024;
constexpr size_t kCarryRoom = 8192;
static_assert(ScanState::kSlack <= 4096);
static_assert(ScanState::kCarryLimit <= kCarryRoom);
// A multiple of the page, as aligned_alloc wants; the last page holds the slack.
constexpr size_t kPage = 4096;

struct Buffer {
  char* memory;
  size_t block_size;
  // A log smaller than a block gets a buffer of its own size: the sample board's logs are a
  // few hundred bytes.
  explicit Buffer(off_t log_size = static_cast<off_t>(kBlock)) {
    const auto wanted = static_cast<size_t>(std::max<off_t>(log_size, 0)) + 1;
    block_size = std::min(kBlock, (wanted + kPage - 1) / kPage * kPage);
    // A multiple of the page, as aligned_alloc wants; the last page holds the slack.
    const size_t total = kCarryRoom + block_size + kPage;
    memory = static_cast<char*>(std::aligned_alloc(kPage, total));
    if (memory == nullptr) throw std::bad_alloc();
    // The slack is read, never used; it is set once so that nothing reads unset memory.
    std::memset(memory, 0, total);
  }
  ~Buffer() { std::free(memory); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  char* block() { return memory + kCarryRoom; }
};

struct Stretch {
  ScanTally tally;
  bool ended = false;  // met a Ctrl-Z: nothing after it belongs to the log
  int64_t ctrl_z_at = -1;
  bool failed = false;
  int error = 0;
  std::atomic<int64_t> lines_so_far{0};
};

ssize_t read_at(int fd, char* into, size_t size, off_t offset, bool positioned) {
  return positioned ? pread_retrying(fd, into, size, offset) : read_retrying(fd, into, size);
}

// Reads the lines that begin in [begin, end) (end < 0: to the end of the log) and counts
// them. With positioned false the descriptor is read from where it stands, begin 0.
void read_stretch(int fd, off_t begin, off_t end, bool positioned, ScanFunction scan,
                  const ScanProtocols& protocols, Buffer& buffer, ScanState* state, Stretch& out,
                  const std::function<void(int64_t)>* on_progress) {
  state->protocols = &protocols;
  state->tally = &out.tally;
  state->in_line = false;
  state->piece_size = 0;
  state->seen = 0;

  off_t offset = begin;
  // A stretch after the first begins with the first line that starts in it.
  bool skipping = false;
  if (begin > 0) {
    char before = 0;
    const ssize_t n = read_at(fd, &before, 1, begin - 1, true);
    if (n < 0) {
      out.failed = true;
      out.error = errno;
      return;
    }
    skipping = n == 1 && before != '\n';
  }
  // Past end, only the line open at end is finished.
  bool finishing = false;
  size_t carried = 0;
  char* const block = buffer.block();
  for (;;) {
    const ssize_t got = read_at(fd, block, buffer.block_size, offset, positioned);
    if (got < 0) {
      out.failed = true;
      out.error = errno;
      return;
    }
    const off_t block_start = offset;
    size_t size = static_cast<size_t>(got);
    offset += got;
    char* data = block;
    if (skipping) {
      const size_t limit =
          end >= 0
              ? std::min<size_t>(size, static_cast<size_t>(std::max<off_t>(end - block_start, 0)))
              : size;
      const void* nl = std::memchr(data, '\n', limit);
      if (nl == nullptr) {
        if (size == 0 || (end >= 0 && offset >= end)) return;  // no line starts here
        continue;
      }
      const size_t skip = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
      if (end >= 0 && block_start + static_cast<off_t>(skip) >= end) return;  // starts later
      data += skip;
      size -= skip;
      skipping = false;
    }
    bool last = got == 0;
    if (!finishing && end >= 0 && offset >= end) {
      // The line open at end is this stretch's last; the next stretch starts after it.
      const size_t at =
          static_cast<size_t>(std::max<off_t>(end - 1 - (block_start + (data - block)), 0));
      if (at < size) {
        const void* nl = std::memchr(data + at, '\n', size - at);
        if (nl != nullptr) {
          size = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
          last = true;
        }
      }
      finishing = true;
    } else if (finishing) {
      if (const void* nl = std::memchr(data, '\n', size)) {
        size = static_cast<size_t>(static_cast<const char*>(nl) - data) + 1;
        last = true;
      }
    }
    // A Ctrl-Z ends the log, when it stands among this stretch's own lines.
    if (const void* z = std::memchr(data, kCtrlZ, size)) {
      size = static_cast<size_t>(static_cast<const char*>(z) - data);
      out.ended = true;
      out.ctrl_z_at = block_start + (static_cast<const char*>(z) - block);
      last = true;
    }
    // The carried start of a line goes right before the new bytes.
    char* const start = data - carried;
    const size_t total = carried + size;
    state->seen = carried;
    const size_t taken = scan(start, total, last, *state);
    out.tally.lines = state->tally->lines;
    out.lines_so_far.store(out.tally.lines, std::memory_order_relaxed);
    if (on_progress != nullptr) (*on_progress)(out.tally.lines);
    if (last) return;
    carried = total - taken;
    // Keep the unfinished line right before the block for the next read.
    std::memmove(block - carried, start + taken, carried);
  }
}

}  // namespace

LogReading fast_read_log(int fd, Analysis& analysis,
                         const std::function<void(int64_t)>& on_progress,
                         const ScanOptions& options) {
  LogReading reading;
  const ScanFunction scan = scan_function(options.level);
  const ScanProtocols protocols = scan_protocols(analysis.config);

  struct stat info;
  const off_t size = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
  const off_t here = lseek(fd, 0, SEEK_CUR);

  // A rate joins its cell only while the cell's sum stays above zero. With every sum at zero
  // or above that holds for every rate, in any order; a cell loaded with a negative sum
  // counts in the order of the log, so the log is then read on one thread.
  bool order_free = true;
  for (const auto& row : analysis.cps_running_sum)
    for (int64_t sum : row)
      if (sum < 0) order_free = false;

  // A thread pays for itself from a few megabytes on.
  constexpr off_t kPerThread = 4 << 20;
  int threads = options.threads > 0
                    ? options.threads
                    : static_cast<int>(std::min<off_t>(usable_processors(), size / kPerThread));
  if (!order_free || here != 0) threads = 1;

  if (!order_free || here != 0 || (threads <= 1 && options.segment_size == 0)) {
    Buffer buffer(size);
    auto state = std::make_unique<ScanState>();
    auto stretch = std::make_unique<Stretch>();
    start_tally(stretch->tally, &analysis, analysis.rate_class);
    read_stretch(fd, 0, -1, false, scan, protocols, buffer, state.get(), *stretch, &on_progress);
    finish_tally(stretch->tally, analysis);
    reading.ok = !stretch->failed;
    reading.error = stretch->error;
    reading.last_line = stretch->tally.lines;
    reading.ctrl_z_at = stretch->ctrl_z_at;
    reading.control_bytes = stretch->tally.control_bytes;
    return reading;
  }

  // Stretches of whole blocks, a few per thread so that a thread slowed by others on the
  // machine hands its share to the rest; the last one reads to the end, however far.
  threads = std::max(threads, 1);
  off_t segment = static_cast<off_t>(options.segment_size);
  if (segment == 0) {
    // Sixteen per thread: the last one to finish keeps the others waiting for at most a
    // sixteenth of a thread's share; none smaller than 2 MiB, so that starting one stays cheap.
    const off_t pieces = static_cast<off_t>(threads) * 16;
    const off_t block = static_cast<off_t>(kBlock);
    segment = std::max<off_t>((size / pieces + block - 1) / block * block, 8 * block);
  }
  const size_t count = static_cast<size_t>(std::max<off_t>((size + segment - 1) / segment, 1));
  std::vector<std::unique_ptr<Stretch>> stretches(count);
  for (auto& s : stretches) {
    s = std::make_unique<Stretch>();
    start_tally(s->tally, nullptr, kUnknownRateClass);
  }
  std::atomic<size_t> next{0};
  const auto work = [&](bool main_thread) {
    // Everything a thread needs is taken before it claims a stretch.
    Buffer buffer;
    auto state = std::make_unique<ScanState>();
    const auto progress = [&](int64_t) {
      int64_t lines = 0;
      for (const auto& s : stretches) lines += s->lines_so_far.load(std::memory_order_relaxed);
      on_progress(lines);
    };
    const std::function<void(int64_t)> shown = progress;
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      const off_t begin = static_cast<off_t>(i) * segment;
      const off_t end = i + 1 == count ? -1 : begin + segment;
      read_stretch(fd, begin, end, true, scan, protocols, buffer, state.get(), *stretches[i],
                   main_thread ? &shown : nullptr);
    }
  };
  const int helpers = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), count)) - 1;
  std::vector<std::thread> pool;
  // The helpers are joined however the main thread's share ends: one still running when an
  // exception (a buffer that cannot be had) leaves here would end the process. On that way
  // out the stretches nobody has claimed yet are given up.
  struct JoinAll {
    std::vector<std::thread>& pool;
    std::atomic<size_t>& next;
    size_t count;
    void join() {
      for (auto& t : pool)
        if (t.joinable()) t.join();
    }
    ~JoinAll() {
      next.store(count);
      join();
    }
  } join_all{pool, next, count};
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

  // In the order of the log: a Ctrl-Z ends it, a read error before one ends the run.
  for (const auto& s : stretches) {
    if (s->failed) {
      reading.ok = false;
      reading.error = s->error;
      break;
    }
    merge_tally(s->tally, analysis);
    reading.last_line += s->tally.lines;
    reading.control_bytes += s->tally.control_bytes;
    if (s->ended) {
      reading.ctrl_z_at = s->ctrl_z_at;
      break;
    }
  }
  return reading;
}

}  // namespace vostrel
