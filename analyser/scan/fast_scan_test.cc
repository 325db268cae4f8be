#include "analyser/scan/fast_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analyser/scan/accounting.h"
#include "analyser/scan/fast_scan_internal.h"
#include "store/sha256.h"
#include "tests/support/scan_comparison.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using testing_util::difference;
using testing_util::Outcome;
using testing_util::read_fast;
using testing_util::read_reference;

std::vector<ScanLevel> levels() {
  std::vector<ScanLevel> all;
  for (ScanLevel l : kScanLevels)
    if (scan_level_supported(l)) all.push_back(l);
  return all;
}

// The protocol table of the sample board, with a name longer than twelve characters.
void configure(Analysis& a) {
  const char* names[] = {"Xmodem", "Ymodem",   "Zmodem",
                         "Kermit", "Ymodem-G", "Zmodem-90-Moby-Turbo"};
  a.config.last_protocol = 5;
  for (int slot = 0; slot <= a.config.last_protocol; ++slot) {
    a.config.protocols[slot].name = names[slot];
  }
}

struct Start {
  int rate_class;
  int32_t average;  // loaded into every cell, with the samples below
  int16_t samples;
};

// Reads bytes through the reference and through every level, thread count and stretch size
// given, and expects the same outcome from each.
void expect_same(const std::string& bytes, const Start& start,
                 const std::vector<size_t>& stretches = {0, 1, 2, 7, 64, 1000}) {
  Outcome reference;
  configure(reference.analysis);
  reference.analysis.rate_class = start.rate_class;
  for (auto& row : reference.analysis.stats.cps_average)
    for (auto& cell : row) cell = start.average;
  for (auto& row : reference.analysis.stats.cps_samples)
    for (auto& cell : row) cell = start.samples;
  rebuild_cps_sums(&reference.analysis);
  const Analysis loaded = reference.analysis;
  read_reference(bytes, reference);
  ASSERT_TRUE(reference.ok);
  for (ScanLevel level : levels()) {
    for (size_t stretch : stretches) {
      for (int threads : {1, 3}) {
        if (stretch == 0 && threads > 1) continue;
        Outcome fast;
        fast.analysis = loaded;
        ScanOptions options;
        options.level = level;
        options.threads = threads;
        options.stretch_size = stretch;
        read_fast(bytes, options, fast);
        EXPECT_EQ(difference(reference, fast), "")
            << scan_level_name(level) << ", stretch " << stretch << ", threads " << threads
            << ", starting class " << start.rate_class;
      }
    }
  }
}

// One line of every kind the classifier knows, and lines close to them.
const char* const kLines[] = {
    "00:00 WILDCAT! READY FOR CALLS",
    "02:00 EVENT (NIGHTLY) started",
    "23:10 BBS ERROR - Unable to open MSGS.IDX",
    "07:31 HOMER SIMPSON logged off NORMALLY  Time Logged: 19 min",
    "18:51 BART SIMPSON DROPPING CARRIER NO ACTIVITY  Time Logged: 31 min",
    "13:40 MOE FORCED OFF by sysop EXCEEDED their time  Time Logged: 35 min",
    "02:05 EVENT (X) READY FOR CALLS  Time Logged:",
    "07:12 Mon, 28 Feb 94  HOMER SIMPSON (Springfield) at 2400 bps on node 1",
    "12:03 Wed, 02 Mar 94  LISA (Springfield) at 9600 bps on node 1",
    "20:17 Sun, Sat, 01 Mar 94  APU at 19200 bps on node 1 at 300 bps",
    "09:15 Tue, 01 Mar 94  SYSOP logged on locally",
    "10:10 Thu, 02 Mar 94  MR BURNS DENIED access at 1200 bps on node 1",
    "10:10 Fri, 02 Mar 94  at 2400 bps, no speed counted",
    "+9:00 Sat, login at hour nine",
    " 9:00 login at hour nine",
    "ab:00 login at hour zero",
    "99:00 login past the clock",
    "  * 8 Databits:YES ANSI Detected:YES MNP:YES",
    "  * 8 Databits:NO ANSI Detected:NO MNP:NO",
    "  * 8 Databits:YES MNP:YES  * File [X] downloaded  Zmodem (CPS = 100)",
    "  * File [DONUTS.ZIP] downloaded  Zmodem (CPS = 231)",
    "  * File [A.ZIP] downloaded  Ymodem-G (CPS = 1920)",
    "  * File [A.ZIP] downloaded  Xmodem (CPS = 1921)",
    "  * File [A.ZIP] downloaded  Kermit (CPS = 99999)",
    "  * File [A.ZIP] downloaded  Kermit (CPS = )",
    "  * File [A.ZIP] downloaded  Unknown (CPS = 50) (CPS = 60)",
    "  * File [A.ZIP] downloaded  Zmodem-90-Moby-Turbo (CPS = 3000)",
    "  * File [A.ZIP] downloaded  Zmodem",
    "  * File [ESSAY.TXT] uploaded Zmodem",
    "  * File [ESSAY.TXT] uploaded  Kermit",
    "  * File [ESSAY.TXT] uploaded Ymodem in Xmodem ",
    "  * File [ESSAY.TXT] uploaded HS/Link",
    "  * Bulletin #1 read  * DOOR #: 3 TRADEWARS",
    "  * Comment to sysop left",
    "  * Compressed file viewed BEER.ZIP",
    "  * Changed to conference 2 (Science)",
    "  * Download cancelled by caller",
    "  * MENU HOOK (MAIL.BAT)",
    "  * New user added",
    "  * Newsletter file read",
    "  * Over daily download limit",
    "  * Over download ratio, warning sent",
    "  * User upgraded to level 20",
    "  * Paged sysop at 07:20",
    "  * Upload cancelled by caller",
    "  * Viewed File Statistics",
    "  * Verified User",
    " * Bulletin #1 read",
    "UPLOAD.ZIP FAILED VIRUS SCAN!",
    "  * UPLOAD.ZIP FAILED VIRUS SCAN!",
    "------------------------  Mon, 28 Feb 1994  ------------------------",
    "5:30 one-digit hour",
    "",
    "x  * ",
    "X FAILED VIRUS SCAN!  * ",
};

TEST(FastScan, EveryLineKindAsTheReference) {
  for (const char* line : kLines) {
    for (const char* end : {"\n", "\r\n", ""}) {
      for (int rate_class : {kNoRateClass, 3, 7}) {
        SCOPED_TRACE(std::string(line) + " / class " + std::to_string(rate_class));
        expect_same(std::string(line) + end, {rate_class, 0, 0}, {0, 1});
      }
    }
  }
}

// A call across a stretch boundary: the class of the login before carries to the downloads
// after, raised by an MNP line in between.
// Two empty protocol lines at the end of the configuration: their slots match no transfer,
// so the download and the upload below count under Other (column 3) on every path.
TEST(FastScan, NamelessSlotsMatchNoTransfer) {
  std::string log;
  for (int i = 0; i < 200; ++i)
    log +=
        "  * File [A.ZIP] downloaded  Ymodem  (CPS = 100)\r\n"
        "  * File [B.ZIP] uploaded  Hslink \r\n";
  for (ScanLevel level : levels()) {
    for (int threads : {1, 3}) {
      Analysis a;
      a.config.last_protocol = 2;
      a.config.protocols[0].name = "Zmodem";
      a.rate_class = 3;
      Outcome fast;
      fast.analysis = a;
      ScanOptions options;
      options.level = level;
      options.threads = threads;
      options.stretch_size = threads > 1 ? 300 : 0;
      read_fast(log, options, fast);
      StatsRecord expected;
      expected.other_downloads = 200;
      expected.other_uploads = 200;
      EXPECT_TRUE(fast.analysis.stats == expected) << scan_level_name(level) << threads;
      EXPECT_EQ(fast.analysis.cps_running_sum[3][3], 200 * 100) << scan_level_name(level);
      EXPECT_EQ(fast.analysis.cps_sample_count[3][3], 200) << scan_level_name(level);
      EXPECT_EQ(fast.last_line, 400);
    }
  }
}

TEST(FastScan, RateClassCarriesAcrossStretches) {
  std::string log;
  for (const char* speed : {"300", "1200", "2400", "9600", "19200", "14400"}) {
    for (int mnp = 0; mnp < 3; ++mnp) {
      log += std::string("07:12 Mon, 28 Feb 94  HOMER at ") + speed + " bps on node 1\n";
      for (int i = 0; i < mnp; ++i) log += "  * 8 Databits:YES ANSI Detected:YES MNP:YES\n";
      log += "  * File [A] downloaded  Zmodem (CPS = 25)\n";
      log += "  * File [A] downloaded  Ymodem (CPS = 200)\n";
      log += "  * File [A] downloaded  Other (CPS = 3000)\n";
      log += "  * 8 Databits:YES ANSI Detected:YES MNP:YES\n";
      log += "  * File [A] downloaded  Zmodem (CPS = 26)\n";
    }
  }
  for (const Start& start :
       {Start{kNoRateClass, 0, 0}, Start{2, 0, 0}, Start{6, 0, 0}, Start{kNoRateClass, 1000, 100},
        Start{kNoRateClass, -10, 3}, Start{kNoRateClass, -100, 300}, Start{1, 5, -3}})
    expect_same(log, start);
}

// The reading rules: CRs anywhere, pieces of 99, a Ctrl-Z, no newline at the end.
TEST(FastScan, ReadingRulesAsTheReference) {
  const std::string login = "07:12 Mon, 28 Feb 94  HOMER at 2400 bps on node 1";
  const std::string cases[] = {
      "07:12 Mon\r, 28 Feb 94  HOMER at 24\r00 bps on\r node 1\r\n  * MNP\r:YES 8 Databits:\n",
      "  * File [A] downloaded  Zm\rodem (CPS = 2\r31)\r\r\n",
      std::string(98, 'x') + "\n" + std::string(99, 'y') + "\n" + std::string(100, 'z') + "\n",
      std::string(97, ' ') + "\r\r\n" + std::string(198, 'x') + "\n-" + std::string(300, '-'),
      std::string(200, ' ') + "  * Bulletin #1\n" + std::string(99, '\r') + "\n",
      login + "\n\x1A" + login + "\n",
      login + "\x1A\n" + login,
      "  * File [A] uploaded Zmodem",
      "  * File [A] uploaded Zmodem\r",
      std::string(99, 'x'),
      std::string(9000, 'x') + "  * File [A] uploaded Zmodem\n" + std::string(20000, '\r'),
      "\n\n\r\n\x1A",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.substr(0, 60));
    expect_same(c, {2, 0, 0});
  }
}

// Where a Ctrl-Z ended the log and how many control bytes stood before it, from the reference
// and from every level, thread count and stretch size.
TEST(FastScan, CtrlZAndControlBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t lines;
    int64_t ctrl_z_at;
    int64_t control_bytes;
  };
  std::vector<Case> cases = {
      {"Ctrl-Z in the middle",
       "ab\r\ncd\x1A"
       "ef\n",
       2, 6, 0},
      // 01, 02, 1B, 00 and 1F count; the tab, CR, LF, 7F and 80 do not; the 05 is not read.
      {"bytes of other data", std::string("\x01\x02\t\x1B x\x00\r\n\x7F\x80\x1F\x1A\x05", 14), 2,
       12, 5},
      {"no Ctrl-Z", std::string("\0\0\n\x07", 4), 2, -1, 3},
      {"Ctrl-Z as the last byte", "ab\r\n\x1A", 1, 4, 0},
  };
  {
    // Lines of 20000 characters, every thousandth a control byte: each line is 202 pieces of
    // 99 and one of 2 and its newline. Blocks end inside lines longer than any carried over.
    std::string line;
    for (int i = 0; i < 20; ++i) line += std::string(999, 'x') + '\x01';
    line += "\r\n";
    std::string log;
    for (int i = 0; i < 40; ++i) log += line;
    const auto at = static_cast<int64_t>(log.size());
    log += "\x1A\x02\x03\x04\n";
    cases.push_back({"long lines", log, int64_t{40} * 203, at, 800});
  }
  {
    // Short lines across block boundaries, an escape ending each: k letters and the escape
    // are one piece up to 98 characters, two from 99 on.
    std::string log;
    int64_t lines = 0;
    for (int i = 0; i < 9000; ++i) {
      const int k = i % 150;
      log += std::string(static_cast<size_t>(k), 'a') + "\x1B" + (i % 3 == 0 ? "\r\n" : "\n");
      lines += k + 1 <= 98 ? 1 : 2;
    }
    cases.push_back({"short lines", log, lines, -1, 9000});
  }
  for (const Case& c : cases) {
    Outcome reference;
    read_reference(c.bytes, reference);
    EXPECT_TRUE(reference.ok) << c.name;
    EXPECT_EQ(reference.last_line, c.lines) << c.name;
    EXPECT_EQ(reference.ctrl_z_at, c.ctrl_z_at) << c.name;
    EXPECT_EQ(reference.control_bytes, c.control_bytes) << c.name;
    for (ScanLevel level : levels()) {
      for (size_t stretch : {size_t{0}, size_t{1}, size_t{5}, size_t{4999}, size_t{100000}}) {
        // Stretches of a few bytes for the short logs only: each one reads a block.
        if (stretch > 0 && stretch < 100 && c.bytes.size() > 100) continue;
        for (int threads : {1, 3}) {
          if (stretch == 0 && threads > 1) continue;
          Outcome fast;
          ScanOptions options;
          options.level = level;
          options.threads = threads;
          options.stretch_size = stretch;
          read_fast(c.bytes, options, fast);
          const std::string where = std::string(c.name) + ", " + scan_level_name(level) +
                                    ", stretch " + std::to_string(stretch) + ", threads " +
                                    std::to_string(threads);
          EXPECT_TRUE(fast.ok) << where;
          EXPECT_EQ(fast.last_line, c.lines) << where;
          EXPECT_EQ(fast.ctrl_z_at, c.ctrl_z_at) << where;
          EXPECT_EQ(fast.control_bytes, c.control_bytes) << where;
        }
      }
    }
  }
}

// An exception on the main thread while helpers read (in a run, a buffer that cannot be had;
// here a progress call that throws) leaves with every helper joined and the analysis as it
// was, so that the run can end with its message instead of the process being ended.
// Only the main thread reports progress, and only for a stretch it reads itself; where
// starting a thread is slow (under an emulator, on a loaded machine) the helpers may read
// every stretch first, and the read then ends without the exception. It is tried again until
// the main thread has read one. With the digest, eight stretches longer than a read and a
// window of one byte, the helpers wait for the bytes of the stretch the main thread leaves half
// read: the way out must wake them too.
TEST(FastScan, ExceptionOnTheMainThreadJoinsTheHelpers) {
  for (ScanLevel level : levels()) {
    for (bool digest : {false, true}) {
      std::string log;
      for (size_t i = 0; log.size() < (digest ? 2400000 : 200000); ++i)
        log += std::string(kLines[i % std::size(kLines)]) + "\n";
      bool thrown = false;
      for (int attempt = 0; attempt < 50 && !thrown; ++attempt) {
        Analysis a;
        configure(a);
        a.rate_class = 3;
        const Analysis before = a;
        const int fd = testing_util::memory_file(log);
        ASSERT_GE(fd, 0);
        ScanOptions options;
        options.level = level;
        options.threads = 4;
        options.stretch_size = digest ? 300000 : 1000;
        options.digest = digest;
        options.digest_window = 1;
        try {
          fast_read_log(
              fd, &a, [](int64_t) { throw std::bad_alloc(); }, options);
        } catch (const std::bad_alloc&) {
          thrown = true;
        }
        close(fd);
        if (!thrown) continue;
        EXPECT_TRUE(a.stats == before.stats);
        EXPECT_EQ(a.rate_class, 3);
        EXPECT_EQ(std::memcmp(a.cps_running_sum, before.cps_running_sum, sizeof a.cps_running_sum),
                  0);
      }
      EXPECT_TRUE(thrown) << "the main thread read no stretch in 50 reads";
    }
  }
}

// A log of the line kinds above, of about size bytes, the same on every call.
std::string mixed_log(size_t size) {
  std::string log;
  for (size_t i = 0; log.size() < size; ++i) {
    log += kLines[(i * 7) % std::size(kLines)];
    log += i % 3 == 0 ? "\r\n" : "\n";
  }
  return log;
}

// How the digest is taken: on one thread as a run reads a log, or in stretches, on one thread
// or several, with the default window or one so small that every block but the next waits.
struct DigestWay {
  const char* name;
  int threads;
  size_t stretch_size;
  size_t window;
};
const DigestWay kDigestWays[] = {
    {"one thread", 1, 0, 0},
    {"stretches on one thread", 1, 4096, 0},
    {"three threads", 3, 4096, 0},
    {"three threads, tiny stretches", 3, 7, 0},
    {"four threads, window of one byte", 4, 4096, 1},
    {"four threads, window of two stretches", 4, 3000, 6000},
    {"three threads, stretches of several blocks", 3, 600000, 0},
};

ScanOptions digest_options(const DigestWay& way) {
  ScanOptions options;
  options.threads = way.threads;
  options.stretch_size = way.stretch_size;
  options.digest_window = way.window;
  options.digest = true;
  return options;
}

// The digest is that of every byte of the file, a Ctrl-Z or not, and the counts are those of
// the same read without it, whichever way it is taken.
TEST(FastScan, DigestOfEveryByteWithTheSameCounts) {
  const std::string log = mixed_log(60000);
  const std::string long_log = mixed_log(1500000);
  std::string long_lines;  // lines longer than several stretches: stretches without a line
  for (size_t i = 0; i < 6; ++i) long_lines += std::string(10000 + 1000 * i, 'x') + "\n";
  // A Ctrl-Z at the start of a stretch of 4096 bytes: right after a newline, and inside the
  // line the stretch before finishes.
  std::string at_start = log.substr(0, size_t{3} * 4096);
  at_start.back() = '\n';
  std::string in_line = at_start;
  in_line.replace(in_line.size() - 10, 10, 10, 'x');
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no Ctrl-Z", log},
      {"long lines", long_lines + "tail without a newline"},
      {"Ctrl-Z in the middle of a stretch", log.substr(0, 20000) + "\x1A" + log.substr(20000)},
      {"Ctrl-Z at the start of a stretch", at_start + "\x1A" + log},
      {"Ctrl-Z at a stretch's start, in a line", in_line + "\x1A" + log},
      {"Ctrl-Z first", "\x1A" + log.substr(0, 9000)},
      {"Ctrl-Z last", log.substr(0, 9000) + "\x1A"},
      {"Ctrl-Z early in a log of several blocks", "\x1A" + long_log},
  };
  for (const auto& c : cases) {
    for (const DigestWay& way : kDigestWays) {
      if (way.stretch_size == 7 && c.bytes.size() > 100000) continue;  // a read per 7 bytes
      SCOPED_TRACE(std::string(c.name) + ", " + way.name);
      Outcome plain;
      configure(plain.analysis);
      Outcome digested = plain;
      ScanOptions options = digest_options(way);
      options.digest = false;
      read_fast(c.bytes, options, plain);
      testing_util::LogFile file;
      ASSERT_TRUE(file.hold(c.bytes));
      const LogReading reading = fast_read_log(
          file.rewound(), &digested.analysis, [](int64_t) {}, digest_options(way));
      testing_util::keep(reading, digested);
      EXPECT_EQ(difference(plain, digested), "");
      EXPECT_EQ(reading.sha256, sha256_hex(c.bytes));
      EXPECT_EQ(reading.bytes_hashed, static_cast<int64_t>(c.bytes.size()));
    }
  }
}

// Lines added to the log while it is read: the digest is of the bytes read, as many as
// bytes_hashed says, and they are the bytes counted. On one thread every block read before
// the last sees what was added before it.
TEST(FastScan, DigestOfALogThatGrowsWhileItIsRead) {
  const std::string log = mixed_log(700000);
  const std::string added = "  * File [A.ZIP] downloaded  Zmodem (CPS = 231)\r\n";
  for (const DigestWay& way : kDigestWays) {
    if (way.stretch_size == 7) continue;  // a read per seven bytes of 700 KB
    SCOPED_TRACE(way.name);
    test_support::TempDir dir;
    dir.write("log", log);
    const int fd = open(dir.file("log").c_str(), O_RDONLY);
    const int writer = open(dir.file("log").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_GE(writer, 0);
    int calls = 0;
    Outcome digested;
    configure(digested.analysis);
    Outcome reference = digested;
    const LogReading reading = fast_read_log(
        fd, &digested.analysis,
        [&](int64_t) {
          if (++calls <= 3) {
            ASSERT_EQ(write(writer, added.data(), added.size()),
                      static_cast<ssize_t>(added.size()));
          }
        },
        digest_options(way));
    testing_util::keep(reading, digested);
    close(fd);
    close(writer);
    const std::string now = dir.read("log");
    ASSERT_GE(reading.bytes_hashed, static_cast<int64_t>(log.size()));
    ASSERT_LE(reading.bytes_hashed, static_cast<int64_t>(now.size()));
    if (way.threads == 1 && way.stretch_size == 0) {
      EXPECT_EQ(reading.bytes_hashed, static_cast<int64_t>(log.size() + 3 * added.size()));
    }
    const std::string read = now.substr(0, static_cast<size_t>(reading.bytes_hashed));
    EXPECT_EQ(reading.sha256, sha256_hex(read));
    read_reference(read, reference);
    EXPECT_EQ(difference(reference, digested), "");
  }
}

// The digest's own bookkeeping, with bytes handed by threads out of order: the runs of the
// stretches joined in order, a gap between them, and a waiting thread woken when it is given up.
TEST(FastScan, StretchDigestJoinsTheRunsInOrder) {
  const std::string bytes = mixed_log(50000);
  const auto hand_run = [&bytes](StretchDigest& digest, size_t stretch, size_t from, size_t to) {
    // The last block ends the run.
    for (size_t at = from; at < to; at += 1000)
      digest.hand(stretch, static_cast<int64_t>(at), bytes.data() + at,
                  std::min(to, at + 1000) - at, at + 1000 >= to);
  };
  {
    // Ten runs of 5000 bytes, each on a thread of its own, started last first; a window of
    // one block, so that all but the next wait.
    StretchDigest digest(10, 1000, 1000);
    std::vector<std::thread> threads;
    for (size_t i = 10; i-- > 0;)
      threads.emplace_back(hand_run, std::ref(digest), i, i * 5000,
                           std::min(bytes.size(), i * 5000 + 5000));
    for (auto& t : threads) t.join();
    const StretchDigest::Result result = digest.finish();
    EXPECT_EQ(result.hex, sha256_hex(bytes.substr(0, 50000)));
    EXPECT_EQ(result.bytes, 50000);
  }
  {
    // A stretch without a run, then bytes missing between two runs.
    StretchDigest digest(3, 1000, 100000);
    hand_run(digest, 2, 3000, 5000);
    digest.end(1);
    hand_run(digest, 0, 0, 2999);
    const StretchDigest::Result result = digest.finish();
    EXPECT_EQ(result.hex, "");
    EXPECT_EQ(result.bytes, 2999);
  }
  {
    // A thread waiting for its turn is let go when a read fails before it.
    StretchDigest digest(2, 1000, 1);
    std::thread waiting(hand_run, std::ref(digest), 1, 3000, 5000);
    digest.abandon(EIO);
    waiting.join();
    const StretchDigest::Result result = digest.finish();
    EXPECT_EQ(result.hex, "");
    EXPECT_EQ(result.error, EIO);
  }
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FastScan, SampleBoardAsTheReference) {
  const std::string board = std::string(VOSTREL_SOURCE_DIR) + "/examples/board/";
  for (const char* name : {"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG"}) {
    const std::string bytes = file_bytes(board + name);
    ASSERT_FALSE(bytes.empty()) << name;
    expect_same(bytes, {kNoRateClass, 0, 0});
    expect_same(bytes, {3, 1500, 100});
  }
}

// A mixed log of a few megabytes, read with the stretch sizes a real run chooses.
TEST(FastScan, LargeMixedLogAsTheReference) {
  std::string log;
  uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % (sizeof kLines / sizeof kLines[0]);
  };
  while (log.size() < (3u << 20)) {
    log += kLines[next()];
    log += next() % 3 == 0 ? "\r\n" : "\n";
  }
  expect_same(log, {kNoRateClass, 0, 0}, {0, 100000, 1 << 20});
  expect_same(log, {kNoRateClass, -20, 2}, {0});
}

}  // namespace
}  // namespace vostrel
