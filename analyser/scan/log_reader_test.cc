/*
 * Tests how logs are opened, split into pieces and counted. The LineReader tests and the fixture's
 * read use the reference reader, since the using declaration brings in reference::read_log, while
 * ReadLogsGivesTheFactsOfEachLog runs read_logs on a whole board. The reference tests fix the
 * rules for pieces of 99 characters, CR, Ctrl-Z and a missing last newline, and then what those
 * rules do to the counts. State that outlives a log, such as the rate class of the last caller,
 * lives in the Analysis passed from one read to the next.
 */
#include "analyser/scan/log_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/sha256.h"
#include "tests/reference/line_reader.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using reference::LineReader;
using reference::read_log;
using test_support::TempDir;
using Pieces = std::vector<std::string>;

// Every piece the reader delivers for the given file contents.
Pieces read_pieces(const std::string& contents, bool* failed = nullptr) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  int fd = fileno(file);
  // Written through the descriptor, so no stdio buffer holds bytes back, and then rewound, since
  // the reader starts at the current position.
  if (write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()) ||
      lseek(fd, 0, SEEK_SET) != 0)
    throw std::runtime_error("cannot fill the file");
  Pieces pieces;
  LineReader reader(fd);
  std::string_view piece;
  while (reader.next(&piece)) pieces.emplace_back(piece);
  if (failed != nullptr) *failed = reader.failed();
  // Closes fd as well, which belongs to file, so there is no separate close; the pieces are copies
  // and outlive it.
  std::fclose(file);
  return pieces;
}

std::string x(size_t n) {
  return std::string(n, 'x');
}

TEST(LineReaderTest, Pieces) {
  struct Case {
    const char* name;
    std::string contents;
    Pieces expected;
  };
  // A piece holds at most 99 characters, its newline included. So 98 and a newline fit in one, 99
  // leave the newline to a piece of its own, and 150 split into 99 and 51 with the newline. CRs
  // are dropped before counting, and a newline is added to an unfinished last piece only if it has
  // room: 120 characters end in 21 and a newline, but 99 stay bare.
  const Case cases[] = {
      {"bare newlines", "one\ntwo\n", {"one\n", "two\n"}},
      {"CR LF line ends", "one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"CR inside a line", "ab\rcd\r\r\n", {"abcd\n"}},
      {"Ctrl-Z ends the file", "one\ntwo\x1Athree\n", {"one\n", "two\n"}},
      {"Ctrl-Z first",
       "\x1A"
       "one\n",
       {}},
      {"empty file", "", {}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"no final newline: the reader ends the line", "one\nlast", {"one\n", "last\n"}},
      {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
      {"98 characters and the newline fit", x(98) + "\n", {x(98) + "\n"}},
      {"99 characters: the newline comes alone", x(99) + "\n", {x(99), "\n"}},
      {"100 characters", x(100) + "\n", {x(99), "x\n"}},
      {"150 characters", x(150) + "\n", {x(99), x(51) + "\n"}},
      {"199 characters", x(199) + "\n", {x(99), x(99), "x\n"}},
      {"198 characters", x(198) + "\n", {x(99), x(99), "\n"}},
      {"CR does not count toward the 99", x(98) + "\r" + "y\r\nz\n", {x(98) + "y", "\n", "z\n"}},
      {"long last line without newline", x(120), {x(99), x(21) + "\n"}},
      {"99 characters without newline: a whole piece, left as it is", x(99), {x(99)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as true so that the check below passes only if read_pieces has really stored the
    // reader's answer.
    bool failed = true;
    EXPECT_EQ(read_pieces(c.contents, &failed), c.expected);
    EXPECT_FALSE(failed);
  }
}

TEST(LineReaderTest, LinesAcrossManyBlocks) {
  // Over a megabyte of CR LF lines, so lines and CR LF pairs straddle the reads.
  std::string contents;
  Pieces expected;
  char line[32];
  // Each line is 22 characters and a CR LF, 24 bytes, which makes 1680000 bytes in all.
  for (int i = 0; i < 70000; ++i) {
    std::snprintf(line, sizeof line, "line %06d of the log", i);
    contents += line;
    contents += "\r\n";
    expected.push_back(std::string(line) + "\n");
  }
  EXPECT_EQ(read_pieces(contents), expected);
}

TEST(LineReaderTest, ReadErrorIsReported) {
  TempDir dir;
  // A directory can be opened for reading, but read on it fails with EISDIR, which gives a read
  // error without a faulty disk.
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  LineReader reader(fd);
  std::string_view piece;
  // next returns false both at the end of a file and on an error; only failed() tells them apart.
  EXPECT_FALSE(reader.next(&piece));
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), EISDIR);
  close(fd);
}

// Gives each test its own temporary directory and a way to read a string as a log. read may be
// called several times with one Analysis to stand for a run over several logs.
class LogFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string file(const std::string& name, const std::string& bytes) {
    dir_.write(name, bytes);
    return dir_.file(name);
  }
  // Reads bytes as one log into analysis; returns the reading and the numbers seen.
  LogReading read(const std::string& bytes, Analysis* analysis,
                  std::vector<int64_t>* numbers = nullptr) {
    // The counter gives each call a new file name, activity.t1, then activity.t2, so a later log
    // does not overwrite an earlier one.
    const int fd = open_log(file("activity.t" + std::to_string(++logs_), bytes));
    EXPECT_GE(fd, 0);
    std::vector<int64_t> seen;
    LogReading r = read_log(fd, analysis, [&seen](int64_t n) { seen.push_back(n); });
    close(fd);
    if (numbers) *numbers = seen;
    return r;
  }

  TempDir dir_;
  int logs_ = 0;
};

// What the run learns of each log: its identity, size, lines, an early Ctrl-Z and the bytes
// a text log never holds.
TEST_F(LogFiles, ReadLogsGivesTheFactsOfEachLog) {
  struct Expected {
    const char* name;
    std::string bytes;
    int64_t lines;
    int64_t ctrl_z_at;
    int64_t control_bytes;
  };
  // The first literal is split after \x1A because the e and f that follow would be taken as more
  // hex digits. Its Ctrl-Z is at offset 6 of 10 bytes, so it is reported; in the third log it is
  // at 4 of 5, the last byte, and gives -1. The second log needs its length of 14 spelled out, as
  // it holds a NUL.
  const Expected logs[] = {
      {"ACTIVITY.001",
       "ab\r\ncd\x1A"
       "ef\n",
       2, 6, 0},
      // 01, 02, 1B, 00 and 1F count; the tab, CR, LF, 7F and 80 do not; the 05 is not read.
      {"ACTIVITY.002", std::string("\x01\x02\t\x1B x\x00\r\n\x7F\x80\x1F\x1A\x05", 14), 2, 12, 5},
      // A Ctrl-Z as the last byte ends a DOS text file as it should.
      {"ACTIVITY.003", "ab\r\n\x1A", 1, -1, 0},
  };
  for (const Expected& log : logs) file(log.name, log.bytes);
  Board board;
  std::string err;
  ASSERT_TRUE(board.open(dir_.path(), Locking::kTake, &err)) << err;
  Analysis a;
  std::vector<LogFacts> facts;
  ASSERT_TRUE(read_logs(board, board.log_names(), &a, &facts, &err)) << err;
  ASSERT_EQ(facts.size(), std::size(logs));
  // Facts and table are matched by index, so this relies on log_names giving the names in the
  // order of the table.
  for (size_t i = 0; i < facts.size(); ++i) {
    const Expected& want = logs[i];
    const LogFacts& got = facts[i];
    struct stat info;
    ASSERT_EQ(stat(path(want.name).c_str(), &info), 0);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.device, info.st_dev) << want.name;
    EXPECT_EQ(got.inode, info.st_ino) << want.name;
    EXPECT_EQ(got.size, static_cast<int64_t>(want.bytes.size())) << want.name;
    EXPECT_EQ(got.lines, want.lines) << want.name;
    EXPECT_EQ(got.ctrl_z_at, want.ctrl_z_at) << want.name;
    EXPECT_EQ(got.control_bytes, want.control_bytes) << want.name;
  }
  // Read again with their digests, the logs count the same, and each digest is of the whole
  // file, the bytes after a Ctrl-Z too.
  Analysis b;
  // A fresh Analysis and fresh facts: reading into the first ones would add to their counts and
  // entries, and the comparison of the two runs would mean nothing.
  std::vector<LogFacts> again;
  EXPECT_TRUE(read_logs(board, board.log_names(), &b, &again, &err, false, true)) << err;
  EXPECT_TRUE(a.stats == b.stats);
  ASSERT_EQ(again.size(), std::size(logs));
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].sha256, sha256_hex(logs[i].bytes)) << logs[i].name;
    // For ACTIVITY.001 this is 10, although counting stopped at the Ctrl-Z at offset 6.
    EXPECT_EQ(again[i].hashed, static_cast<int64_t>(logs[i].bytes.size())) << logs[i].name;
    EXPECT_EQ(facts[i].sha256, "") << "hashed without being asked";
  }
}

TEST_F(LogFiles, OnlyRegularFilesOpen) {
  const int fd = open_log(file("activity.001", "x\n"));
  EXPECT_GE(fd, 0);
  close(fd);

  const std::string fifo = path("activity.fif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(open_log(fifo), -1);  // and returns at once: no writer is ever opened

  const std::string dir = path("activity.dir");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  EXPECT_EQ(open_log(dir), -1);

  // A missing file gives the same -1 as one of the wrong kind.
  EXPECT_EQ(open_log(path("activity.none")), -1);
}

TEST_F(LogFiles, LinesAreNumberedAndDashLinesSkipped) {
  Analysis a;
  std::vector<int64_t> numbers;
  const LogReading r = read(
      "-------- Mon, 28 Feb 1994 --------\n07:12 Mon, caller\n-07:13 Mon, caller\n"
      "08:00 Tue, caller\n",
      &a, &numbers);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.last_line, 4);
  // Lines that begin with a dash still take a number, so the four lines report 1 to 4 though only
  // two of them are calls.
  EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(a.stats.total_calls, 2);
  EXPECT_EQ(a.stats.calls_by_hour[7], 1);
  EXPECT_EQ(a.stats.calls_by_hour[8], 1);
}

TEST_F(LogFiles, LongLinesComeInPiecesOf99) {
  Analysis a;
  // 150 characters: the second piece (51 characters and the newline) is an other line that
  // holds the virus text, the first a timestamped line.
  std::string line = "12:00 caller";
  // Pads the 12 characters to exactly 99, so that the virus text starts the second piece and is
  // not cut by the boundary.
  line += std::string(99 - line.size(), 'x');
  line += " FAILED VIRUS SCAN!";
  // 99 and the 19 characters of the virus text make 118, so 32 more reach 150.
  line += std::string(150 - line.size(), 'y');
  ASSERT_EQ(line.size(), 150u);
  const LogReading r = read(line + "\n", &a);
  EXPECT_EQ(r.last_line, 2);
  EXPECT_EQ(a.stats.total_calls, 1);
  EXPECT_EQ(a.stats.virus_scan_failures, 1);
}

TEST_F(LogFiles, CarriageReturnsAndCtrlZ) {
  Analysis a;
  // last_protocol is the index of the last protocol and not their number: 0 goes with one entry, 1
  // with the two of the next test.
  a.config.last_protocol = 0;
  a.config.protocols[0] = {"Zmodem"};
  // The call at 14:00 comes after the Ctrl-Z and must not count, which leaves two pieces and one
  // call. The literal is split there because the digits of 14 would otherwise extend the hex
  // escape.
  const LogReading r = read(
      "13:05 Tue, caller\r\n  * File [A] uploaded Zmodem\r\n\x1a"
      "14:00 Wed, caller\n",
      &a);
  EXPECT_EQ(r.last_line, 2);
  EXPECT_EQ(a.stats.total_calls, 1);
  EXPECT_EQ(a.stats.protocol_uploads[0], 1);  // CR gone, so the name is the last word
}

TEST_F(LogFiles, LastLineWithoutNewlineCountsLikeAnyOther) {
  Analysis a;
  a.config.last_protocol = 1;
  a.config.protocols[0] = {"Xmodem"};
  a.config.protocols[1] = {"Zmodem"};
  std::vector<int64_t> numbers;
  const LogReading r = read("13:05 Tue, caller\n  * File [A] uploaded Zmodem", &a, &numbers);
  EXPECT_EQ(r.last_line, 2);
  EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(a.stats.protocol_uploads[1], 1);
  // Together with the check above, this shows that the name at the very end was matched to its own
  // protocol and not counted among the others.
  EXPECT_EQ(a.stats.other_uploads, 0);
}

TEST_F(LogFiles, EmptyLog) {
  Analysis a;
  std::vector<int64_t> numbers;
  const LogReading r = read("", &a, &numbers);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.last_line, 0);
  // No piece means no call of the progress function either, not even one with 0.
  EXPECT_TRUE(numbers.empty());
  EXPECT_TRUE(a.stats == StatsRecord{});
}

TEST_F(LogFiles, RateClassCarriesIntoTheNextLog) {
  Analysis a;
  a.config.last_protocol = 0;
  a.config.protocols[0] = {"Zmodem"};
  read("13:05 Tue, caller at 2400 bps on node 1\n", &a);
  // This log has no caller line, so the class for its 200 CPS can only come from the 2400 bps call
  // in the log before. Both reads must therefore share the same Analysis.
  read("  * File [A] downloaded  Zmodem  (CPS = 200)\n", &a);
  EXPECT_EQ(a.cps_running_sum[2][0], 200);
  EXPECT_EQ(a.cps_sample_count[2][0], 1);
}

TEST_F(LogFiles, ReadErrorIsReported) {
  const std::string p = file("activity.err", "13:05 caller\n");
  const int fd = open(p.c_str(), O_WRONLY | O_CLOEXEC);  // reading it fails with EBADF
  ASSERT_GE(fd, 0);
  Analysis a;
  const LogReading r = read_log(fd, &a, [](int64_t) {});
  close(fd);
  EXPECT_FALSE(r.ok);
  // The error is kept in the reading, so it can still be checked after close, when errno may have
  // changed.
  EXPECT_EQ(r.error, EBADF);
}

}  // namespace
}  // namespace vostrel
