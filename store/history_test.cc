/*
 * Checks loading and saving of the history on real files in temporary directories: how files of
 * various lengths fill the fixed-size record, what is refused, and what a save leaves in the
 * directory when it succeeds or fails. Loads go through Board by way of the load_history helpers,
 * while saves call save_history directly. Several tests end by listing the directory, so a stray
 * file fails them too.
 */
#include "store/history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "store/board.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::InDirectory;
using test_support::TempDir;

// Bytes 5, 18, 31 and so on, modulo 256. As 13 is odd, all 256 values come up before the sequence
// repeats, so a lost or shifted byte shows in a comparison.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + 5) & 0xFF);
  return bytes;
}

// The history of the board in dir as every program reads it; false when it is refused.
bool load_history(const std::string& dir, StatsRecord* record, std::string* err) {
  Board board;
  HistoryFile history;
  // *record is assigned only after both steps succeed; on a refusal it keeps what the caller had
  // in it.
  if (!board.open(dir, Locking::kNone, err) || !board.read_history(&history, err)) return false;
  *record = history.record;
  return true;
}

StatsRecord load_history(const TempDir& dir) {
  StatsRecord record;
  std::string err;
  // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. After a
  // refusal the test goes on with the untouched record.
  EXPECT_TRUE(load_history(dir.path(), &record, &err)) << err;
  return record;
}

TEST(LoadHistoryTest, MissingFileLeavesZeros) {
  TempDir dir;
  StatsRecord record = load_history(dir);
  EXPECT_EQ(record, StatsRecord{});
}

TEST(LoadHistoryTest, TakesWhatTheFileHoldsUpToTheRecordSize) {
  struct Case {
    size_t file_size;
    size_t loaded;  // bytes of the file that reach the record
  };
  // Empty, very short, one byte short, exact and too long. Of the 2000 bytes the last 984 must be
  // ignored.
  for (Case c : {Case{0, 0}, Case{3, 3}, Case{1015, 1015}, Case{1016, 1016}, Case{2000, 1016}}) {
    SCOPED_TRACE(c.file_size);
    TempDir dir;
    std::string bytes = pattern(c.file_size);
    dir.write("vostrel.hst", bytes);
    StatsRecord record = load_history(dir);
    // A short file is filled up with zeros: 3 bytes in the file mean 3 pattern bytes and 1013
    // zeros in the record.
    std::string expected = bytes.substr(0, c.loaded) + std::string(kRecordSize - c.loaded, '\0');
    EXPECT_EQ(encode_record(record), expected);
  }
}

TEST(LoadHistoryTest, CountersOf255LoadAsMinusOne) {
  TempDir dir;
  dir.write("vostrel.hst", std::string(kRecordSize, '\xFF'));
  StatsRecord record = load_history(dir);
  // All bits set is -1 in a signed integer. total_calls starts the image and calls_by_weekday[6]
  // ends it, so both edges are covered.
  EXPECT_EQ(record.total_calls, -1);
  EXPECT_EQ(record.calls_by_weekday[6], -1);
  EXPECT_EQ(record.cps_samples[5][5], -1);
}

TEST(LoadHistoryTest, DirectoryAndFifoAreRefusedNotTakenAsZeros) {
  alarm(10);  // a blocking open of the FIFO would otherwise hang the test instead of failing
  for (const char* kind : {"dir", "fifo"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    if (std::string(kind) == "dir") {
      ASSERT_EQ(mkdir(dir.file("vostrel.hst").c_str(), 0755), 0);
    } else {
      ASSERT_EQ(mkfifo(dir.file("vostrel.hst").c_str(), 0644), 0);
    }
    StatsRecord record;
    std::string err;
    EXPECT_FALSE(load_history(dir.path(), &record, &err));
    // Just the start is compared; the reason after the colon is left open for the two kinds.
    EXPECT_TRUE(err.starts_with("Cannot read input file vostrel.hst: ")) << err;
  }
  // Cancels the pending alarm, whose signal would otherwise end the whole test process during a
  // later test.
  alarm(0);
}

TEST(SaveHistoryTest, CreatesTheImage) {
  TempDir dir;
  StatsRecord record;
  record.total_calls = 1;
  record.calls_by_weekday[6] = 0x01020304;
  std::string err;
  ASSERT_TRUE(save_history(record, &err, dir.file("vostrel.hst"))) << err;
  std::string expected(kRecordSize, '\0');
  expected[0] = 1;
  // The image is little-endian: 0x01020304 is stored as 04 03 02 01 in the last four bytes, 1012
  // to 1015.
  expected.replace(1012, 4, "\x04\x03\x02\x01");
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"vostrel.hst"});
}

TEST(SaveHistoryTest, LoadThenSaveRewritesTheSameBytes) {
  for (size_t size : {size_t{1016}, size_t{2000}}) {
    SCOPED_TRACE(size);
    TempDir dir;
    std::string bytes = pattern(size);
    dir.write("vostrel.hst", bytes);
    StatsRecord record = load_history(dir);
    std::string err;
    ASSERT_TRUE(save_history(record, &err, dir.file("vostrel.hst"))) << err;
    // For the 2000-byte file the save must also shorten it to 1016 bytes, with no old tail left
    // behind.
    EXPECT_EQ(dir.read("vostrel.hst"), bytes.substr(0, kRecordSize));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"vostrel.hst"});
  }
}

TEST(SaveHistoryTest, SweepsWhatKilledRunsLeftBesideIt) {
  TempDir dir;
  // Both names begin with ".vostrel.hst."; the one with the six-character ending must go and the
  // ".bak" copy must stay.
  dir.write(".vostrel.hst.0a1b2c", "left by a killed run");
  dir.write(".vostrel.hst.bak", "a sysop's copy");
  std::string err;
  ASSERT_TRUE(save_history(StatsRecord{}, &err, dir.file("vostrel.hst"))) << err;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{".vostrel.hst.bak", "vostrel.hst"}));
}

TEST(SaveHistoryTest, DirectoryInTheWayIsReportedAndLeftAlone) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("vostrel.hst").c_str(), 0755), 0);
  // The save below uses its default path, so it has to run inside the directory, and its message
  // carries the bare name.
  InDirectory in(dir.path());
  std::string err;
  EXPECT_FALSE(save_history(StatsRecord{}, &err));
  EXPECT_EQ(err, "Cannot open output file vostrel.hst");
  struct stat st;
  ASSERT_EQ(stat("vostrel.hst", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"vostrel.hst"});
}

TEST(SaveHistoryTest, WriteFailureIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  std::string old = pattern(kRecordSize);
  dir.write("vostrel.hst", old);
  dir.write("err.txt", "");
  // In a child, whose file size limit the test cannot undo; it hands the message back in a
  // file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Files may grow to 100 bytes: the 1016-byte image cannot be written whole.
    signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write starting at the limit fails with EFBIG instead of killing the
    // child. The write that crosses the limit may still store its first 100 bytes, so a partial
    // image can exist before the error. The limit holds for err.txt too, and the expected message
    // is short enough to fit.
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    FILE* message = fopen(dir.file("err.txt").c_str(), "w");
    if (message == nullptr) _exit(3);
    InDirectory in(dir.path());
    StatsRecord record;
    record.total_calls = 99;
    std::string err;
    const bool saved = save_history(record, &err);
    fputs(err.c_str(), message);
    fclose(message);
    // _exit runs no destructors, so the child's copy of dir cannot touch the directory the parent
    // still checks. It does not flush stdio either, hence the fclose before it. Status 1 is the
    // expected refusal, 0 an unexpected success and 3 a message file that did not open.
    _exit(saved ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status means something only if the child was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read("err.txt"),
            std::string("Cannot write output file vostrel.hst: ") + std::strerror(EFBIG));
  EXPECT_EQ(dir.read("vostrel.hst"), old);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"err.txt", "vostrel.hst"}));
}

}  // namespace
}  // namespace vostrel
