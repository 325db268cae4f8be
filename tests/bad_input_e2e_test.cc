// Both programs fed what a board directory should never hold: binary logs, huge lines and
// files, odd names, broken configurations and histories, counters at their limits. Every run
// must end, lose nothing and leave the history either whole and new or exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analyser/run.h"
#include "console/cp437.h"
#include "store/stats_record.h"
#include "store/wrap.h"
#include "tests/e2e_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define VOSTREL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOSTREL_UNDER_SANITIZER 1
#endif
#endif

namespace vostrel {
namespace {

using e2e::on_board;
using e2e::RunResult;
using e2e::TempDir;
using test_support::kEditorFields;
using test_support::stray_output;

#ifdef VOSTREL_UNDER_SANITIZER
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::string kBanner = kAnalyserBanner;

const std::string kWalkEveryField(kEditorFields, '\r');

// A hang fails the test instead of holding up the whole suite.
const std::vector<std::string> kBounded = {"timeout", "120"};
constexpr int kTimedOut = 124;

RunResult run_vostrel(const TempDir& dir) {
  return e2e::run_program(VOSTREL_BIN, dir.path(), "", kBounded);
}

RunResult run_vostedit(const TempDir& dir, const std::string& keys = kWalkEveryField) {
  return e2e::run_program(VOSTEDIT_BIN, dir.path(), keys, kBounded);
}

// Background 1; frame 11, title 14, label 7, value 15.
const std::string kColours = "1\n11\n14\n7\n15\n";
const char* const kProtocols[kProtocolSlots] = {"Xmodem",  "Ymodem", "Zmodem",  "Kermit", "Jmodem",
                                                "Sealink", "Hslink", "Bimodem", "Puma",   "Lynx"};

std::string ten_protocol_config() {
  std::string cfg = "Limit Board\nR.BBS\n" + kColours;
  for (const char* name : kProtocols) cfg += std::string(name) + "\n";
  return cfg;
}

// Bytes that repeat from run to run: mt19937's sequence is fixed by the standard.
std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFFu);
  return bytes;
}

// How many reads the analyser makes of a log: carriage returns are dropped, a Ctrl-Z ends
// the text, a piece ends after its newline or at 99 characters, and a last piece without a
// newline is read like any other.
int64_t pieces_of(std::string_view raw) {
  int64_t pieces = 0;
  size_t in_piece = 0;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    ++in_piece;
    if (c == '\n' || in_piece == 99) {
      ++pieces;
      in_piece = 0;
    }
  }
  return pieces + (in_piece > 0 ? 1 : 0);
}

// The plain progress line written for each log when standard output is not a terminal.
std::string summary(const std::string& shown_name, int64_t lines) {
  char line[128];
  std::snprintf(line, sizeof line, "Processing %12s line :%lld\n", shown_name.c_str(),
                static_cast<long long>(lines));
  return line;
}

std::string read_history(const TempDir& dir) {
  return dir.read("vostrel.hst");
}

// --- Logs ---------------------------------------------------------------------------------

TEST(BadLogs, BinaryGarbageIsReadInPiecesOfNinetyNine) {
  std::string no_ctrl_z = random_bytes(1 << 20, 2);
  std::replace(no_ctrl_z.begin(), no_ctrl_z.end(), '\x1a', 'z');
  std::string line_noise;  // random text made of the characters the classifier looks at
  {
    const std::string alphabet = "\n\r :*-[]0123456789 bps on";
    for (char c : random_bytes(1 << 20, 3))
      line_noise += alphabet[static_cast<unsigned char>(c) % alphabet.size()];
  }
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"activity.r1", random_bytes(1 << 20, 1)},  // its first Ctrl-Z ends it early
      {"activity.r2", no_ctrl_z},
      {"activity.r3", line_noise},
  };
  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  std::string expected_out;
  // The run counts them and says what they are: where a Ctrl-Z cut one short, and how many
  // control bytes (not CR, LF, tab or Ctrl-Z) stood in what was read.
  std::string expected_warnings;
  for (const auto& [name, bytes] : logs) {
    dir.write(name, bytes);
    expected_out += summary(name, pieces_of(bytes));
    const size_t ctrl_z = bytes.find('\x1a');
    const size_t read = ctrl_z == std::string::npos ? bytes.size() : ctrl_z;
    long long control = 0;
    for (size_t i = 0; i < read; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x20 && c != '\r' && c != '\n' && c != '\t') ++control;
    }
    if (ctrl_z != std::string::npos && ctrl_z + 1 < bytes.size()) {
      expected_warnings += "warning: " + name + " ends at a Ctrl-Z at offset " +
                           std::to_string(ctrl_z) + ": the " +
                           std::to_string(bytes.size() - ctrl_z - 1) +
                           " bytes after it are not read; delete the Ctrl-Z byte (tr -d '\\032') "
                           "if the lines after it belong to the log\n";
    }
    if (control > 0) {
      expected_warnings += "warning: " + name + " holds " + std::to_string(control) +
                           " control bytes (other than CR, LF, tab and Ctrl-Z): it is most "
                           "likely not an activity log; move the file away: it is not a log the "
                           "board wrote, or it is damaged\n";
    }
  }
  ASSERT_NE(logs[0].second.find('\x1a'), std::string::npos);  // the seed gives one
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner + on_board(dir, expected_warnings));
  EXPECT_EQ(run.out, expected_out);
  EXPECT_EQ(read_history(dir).size(), kRecordSize);
  EXPECT_TRUE(dir.exists("R.BBS"));
}

TEST(BadLogs, NulBytesCountNothing) {
  std::string nul_lines;
  for (int i = 0; i < 2000; ++i) nul_lines += std::string(250, '\0') + "\r\n";
  std::string exact_pieces;  // 99 NULs fill a piece; the newline after them is one more
  for (int i = 0; i < 1000; ++i) exact_pieces += std::string(99, '\0') + "\n";
  const std::vector<std::tuple<std::string, std::string, int64_t>> logs = {
      // 1048576 = 99 * 10591 + 67: 10591 full pieces and a last one of 67.
      {"activity.n1", std::string(1 << 20, '\0'), 10592},
      // 250 NULs and a newline: 99, 99 and 52 + 1 characters.
      {"activity.n2", nul_lines, 2000 * 3},
      {"activity.n3", exact_pieces, 1000 * 2},
      {"activity.n4", "\x1a" + std::string(5000, '\0') + "\n", 0},
      {"activity.n5", std::string(5000, '\r'), 0},
  };
  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  std::string expected_out;
  for (const auto& [name, bytes, lines] : logs) {
    dir.write(name, bytes);
    EXPECT_EQ(pieces_of(bytes), lines) << name;
    expected_out += summary(name, lines);
  }
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected_out);
  EXPECT_EQ(read_history(dir), std::string(kRecordSize, '\0'));
}

TEST(BadLogs, TenMegabyteLine) {
  // 10485760 characters and a newline: 10485761 = 99 * 105916 + 77, so 105917 pieces; the
  // login line after it is the next.
  const std::string log = "13:05 Tue, caller at 2400 bps on node 1" +
                          std::string(10485760 - 39, 'x') + "\n14:00 Wed, caller\n";
  ASSERT_EQ(pieces_of(log), 105917 + 1);
  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  dir.write("activity.001", log);
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, summary("activity.001", 105918));

  // Only the first piece of the long line and the line after it are login lines.
  StatsRecord expected;
  expected.total_calls = 2;
  expected.calls_2400 = 1;
  expected.calls_by_hour[13] = 1;
  expected.calls_by_hour[14] = 1;
  expected.calls_by_weekday[1] = 1;
  expected.calls_by_weekday[2] = 1;
  EXPECT_EQ(read_history(dir), encode_record(expected));
}

TEST(BadLogs, SparseLogBeyondFourGibibytes) {
  const std::string head = "13:05 Tue, caller at 2400 bps on node 1\n";
  const std::string tail =
      "\n14:10 Wed, caller at 9600 bps on node 1\n"
      "  * 8 Databits:YES ANSI Detected:YES MNP:YES\n"
      "  * File [A.ZIP] downloaded  Xmodem  (CPS = 1234)\n";
  // The hole ends 1000 bytes past 4 GiB, so the tail stands where a 32-bit offset wraps.
  const off_t hole_end = (off_t{1} << 32) + 1000;
  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  dir.write("activity.big", head);
  {
    const int fd = open(dir.file("activity.big").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, hole_end), 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_END), hole_end);
    ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  // The head, the NULs of the hole up to the tail's first newline, then three lines.
  const int64_t nuls = static_cast<int64_t>(hole_end) - static_cast<int64_t>(head.size());
  const int64_t lines = 1 + (nuls + 1 + 98) / 99 + 3;

  const auto start = std::chrono::steady_clock::now();
  const RunResult run = run_vostrel(dir);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("seconds", std::to_string(seconds));
  std::printf("4 GiB sparse log read in %.1f s\n", seconds);
  ASSERT_NE(run.status, kTimedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, summary("activity.big", lines));

  StatsRecord expected;
  expected.total_calls = 2;
  expected.calls_2400 = 1;
  expected.calls_9600 = 1;
  expected.calls_by_hour[13] = 1;
  expected.calls_by_hour[14] = 1;
  expected.calls_by_weekday[1] = 1;
  expected.calls_by_weekday[2] = 1;
  expected.calls_8bit = 1;
  expected.calls_ansi = 1;
  expected.calls_mnp = 1;
  expected.protocol_downloads[0] = 1;
  expected.cps_average[8][0] = 1234;  // 9600 bps with MNP
  expected.cps_samples[8][0] = 1;
  EXPECT_EQ(read_history(dir), encode_record(expected));
}

TEST(BadLogs, TenThousandLogsAllCountedInByteOrder) {
  constexpr int kLogs = 10000;
  const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> names;
  for (int i = 0; i < kLogs; ++i) {
    const auto d = [&](int place) { return digits[static_cast<size_t>(place % 36)]; };
    names.push_back(std::string("activity.") + d(i / 1296) + d(i / 36) + d(i));
  }
  // Written in a shuffled order, so that creation order cannot pass for byte order.
  std::vector<int> order(kLogs);
  for (int i = 0; i < kLogs; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));

  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  StatsRecord expected;
  for (int i : order) {
    std::string log;
    const int lines = i % 3 + 1;
    for (int k = 0; k < lines; ++k) {
      char line[32];
      const int hour = (i + k) % 24;
      // The caller's number makes every log its own, not a copy of another.
      std::snprintf(line, sizeof line, "%02d:00 caller %d\n", hour, i);
      log += line;
      ++expected.total_calls;
      ++expected.calls_by_hour[hour];
    }
    dir.write(names[static_cast<size_t>(i)], log);
  }
  std::vector<int> sorted(kLogs);
  for (int i = 0; i < kLogs; ++i) sorted[static_cast<size_t>(i)] = i;
  std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
    return names[static_cast<size_t>(a)] < names[static_cast<size_t>(b)];
  });
  std::string expected_out;
  for (int i : sorted) expected_out += summary(names[static_cast<size_t>(i)], i % 3 + 1);

  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner);
  EXPECT_EQ(run.out, expected_out);
  EXPECT_EQ(read_history(dir), encode_record(expected));
}

TEST(BadLogs, SpecialFilesNamedLikeLogsAreNeverOpened) {
  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  // A FIFO without a writer blocks a plain open(); a link to /dev/zero never ends.
  ASSERT_EQ(mkfifo(dir.file("activity.fif").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("activity.dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink("activity.fif", dir.file("activity.lnf").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.file("activity.zer").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("activity.dng").c_str()), 0);
  ASSERT_EQ(symlink("activity.lop", dir.file("activity.lop").c_str()), 0);
  dir.write("activity.ok", "09:00 Mon, caller\n");
  const RunResult run = run_vostrel(dir);
  ASSERT_NE(run.status, kTimedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner);
  EXPECT_EQ(run.out, summary("activity.ok", 1));
  StatsRecord expected;
  expected.total_calls = 1;
  expected.calls_by_hour[9] = 1;
  expected.calls_by_weekday[0] = 1;
  EXPECT_EQ(read_history(dir), encode_record(expected));
}

// A FIFO without a writer would block a plain open(); /dev/zero would be read forever. Only
// the report may go to a device.
TEST(BadLogs, SpecialFilesInPlaceOfTheProgramsOwnFilesFailAtOnce) {
  struct Case {
    const char* name;
    const char* program;
    std::string message;
  };
  const Case cases[] = {
      {"vostrel.cfg", VOSTREL_BIN, "Cannot open output file :VOSTREL.CFG.\n"},
      {"vostrel.cfg", VOSTEDIT_BIN, "Cannot open output file :OVSTREL.CFG.\n"},
      // A history that cannot be read is refused, never taken as zeros.
      {"vostrel.hst", VOSTREL_BIN, "Cannot read input file vostrel.hst: not a regular file\n"},
      {"vostrel.hst", VOSTEDIT_BIN, "Cannot read input file vostrel.hst: not a regular file\n"},
      {"R.BBS", VOSTREL_BIN, "Cannot open output file :R.BBS\n"},
  };
  for (bool fifo : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fifo ? " FIFO " : " /dev/zero ") + c.program);
      TempDir dir;
      if (std::string(c.name) != "vostrel.cfg") dir.write("vostrel.cfg", ten_protocol_config());
      if (fifo)
        ASSERT_EQ(mkfifo(dir.file(c.name).c_str(), 0600), 0);
      else
        ASSERT_EQ(symlink("/dev/zero", dir.file(c.name).c_str()), 0);
      const RunResult run = e2e::run_program(c.program, dir.path(), kWalkEveryField, kBounded);
      ASSERT_NE(run.status, kTimedOut);
      if (!fifo && std::string(c.name) == "R.BBS") {
        // A report sent to a device (a printer, /dev/null) is written to it.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_history(dir).size(), 1016u);
      } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.ends_with(c.message)) << run.err;
      }
      struct stat info;
      ASSERT_EQ(lstat(dir.file(c.name).c_str(), &info), 0);
      EXPECT_TRUE(fifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
    }
  }
}

TEST(BadLogs, NamesWithBlanksUtf8AndControlCharacters) {
  struct Log {
    std::string name;
    int hour;
  };
  // "é" is two bytes, two characters of the code page: an extension of one to three
  // characters, so "activity.é" and "activity.éa" are logs and "activity.éé" is not.
  const Log logs[] = {
      {"activity.\t", 1},
      {"activity.\x1b[2", 2},
      {"activity.a\nb", 3},
      {"activity.a b", 4},
      {"activity.\x7f", 5},
      {"activity.\xc3\xa9", 6},
      {"activity.\xc3\xa9"
       "a",
       7},
      {"ACTIVITY.\x01\x02\x03", 8},
      {"activity", 13},
  };
  const Log not_logs[] = {
      {"activity.\xc3\xa9\xc3\xa9", 9},
      {"activity.a.b", 10},
      {"activity.abcd", 11},
      {"xactivity.001", 12},
  };
  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  StatsRecord expected;
  for (const Log& log : logs) {
    char line[32];
    std::snprintf(line, sizeof line, "%02d:00 caller\n", log.hour);
    dir.write(log.name, line);
    ++expected.total_calls;
    ++expected.calls_by_hour[log.hour];
  }
  for (const Log& log : not_logs) {
    char line[32];
    std::snprintf(line, sizeof line, "%02d:00 caller\n", log.hour);
    dir.write(log.name, line);
  }
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  // In byte order of the names; every control byte shows as "?".
  EXPECT_EQ(run.out,
            "Processing ACTIVITY.??? line :1\n"
            "Processing     activity line :1\n"
            "Processing   activity.? line :1\n"
            "Processing activity.?[2 line :1\n"
            "Processing activity.a?b line :1\n"
            "Processing activity.a b line :1\n"
            "Processing   activity.? line :1\n"
            "Processing  activity.\xc3\xa9 line :1\n"
            "Processing activity.\xc3\xa9"
            "a line :1\n");
  for (char c : run.out) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7F)) << "raw byte " << int{byte};
  }
  EXPECT_EQ(read_history(dir), encode_record(expected));
}

// --- Configuration files ------------------------------------------------------------------

std::string binary_line(size_t size, uint32_t seed) {
  std::string line = random_bytes(size, seed);
  // What would end the line or the file early.
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\x1a') c = '#';
  return line;
}

std::string lines_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct ConfigCase {
  const char* name;
  std::string cfg;
  int status;           // of the analyser; the editor always runs
  std::string message;  // after the analyser's banner
};

std::vector<ConfigCase> config_cases() {
  const std::string mb(1 << 20, 'A');
  std::vector<std::string> binary_names = {
      binary_line(40, 11), "R.BBS", "1", "11", "14", "7", "15"};
  for (uint32_t k = 0; k < 10; ++k) binary_names.push_back(binary_line(12, 20 + k));
  std::vector<std::string> all_mb(17, mb);
  std::vector<std::string> mb_but_path = all_mb;
  mb_but_path[1] = "R.BBS";
  for (size_t i = 2; i < 7; ++i) mb_but_path[i] = "7" + std::string(1 << 20, ' ');
  const std::string no_file;  // the empty report path
  return {
      // Every line missing: an empty name, an empty path (which names no file), colours 0.
      {"empty", "", 1, "Cannot open output file :" + no_file + "\n"},
      {"binary name and protocols", lines_of(binary_names), 0, ""},
      {"binary colour line",
       lines_of({"B", "R.BBS", "1", " \t-7\xfe\xff", "14", "7", "15", "Xmodem"}), 1,
       "vostrel.cfg line 4: colour number -7 is outside 0 to 15\n"},
      {"colour of twenty digits",
       lines_of({"B", "R.BBS", "1", "11", "14", "99999999999999999999\x01\x02", "15"}), 1,
       "vostrel.cfg line 6: colour number 2147483647 is outside 0 to 15\n"},
      {"one line of 1 MB", mb, 1, "Cannot open output file :" + no_file + "\n"},
      {"seventeen lines of 1 MB", lines_of(all_mb), 1, "Cannot open output file :" + mb + "\n"},
      {"lines of 1 MB around a short path", lines_of(mb_but_path), 0, ""},
  };
}

// A history that is not all zero, so that a run which loses it shows.
StatsRecord old_record() {
  StatsRecord record;
  record.total_calls = 5;
  record.reserved_speed = -77;
  record.cps_average[3][10] = 1500;
  record.cps_samples[3][10] = 100;
  return record;
}

TEST(BadConfiguration, AnalyserRunsOrRefusesAndKeepsTheHistory) {
  for (const ConfigCase& c : config_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("vostrel.cfg", c.cfg);
    dir.write("vostrel.hst", encode_record(old_record()));
    dir.write("activity.001", "13:05 Tue, caller\n");
    const RunResult run = run_vostrel(dir);
    EXPECT_EQ(run.status, c.status);
    // The run may first warn of what it makes of such a file; then its message, if any.
    ASSERT_EQ(run.err.rfind(kBanner, 0), 0u) << run.err.substr(0, 300);
    size_t at = kBanner.size();
    const std::string warning = on_board(dir, "warning: ");
    while (run.err.compare(at, warning.size(), warning) == 0) at = run.err.find('\n', at) + 1;
    EXPECT_TRUE(run.err.substr(at) == (c.message.empty() ? "" : on_board(dir, c.message)))
        << run.err.substr(0, 300);
    EXPECT_EQ(dir.exists("R.BBS"), c.status == 0);
    StatsRecord expected = old_record();
    if (c.status == 0) {
      expected.total_calls = 6;
      expected.calls_by_hour[13] = 1;
      expected.calls_by_weekday[1] = 1;
    }
    EXPECT_EQ(read_history(dir), encode_record(expected));
  }
}

TEST(BadConfiguration, EditorNeverRefusesAndKeepsEveryByte) {
  std::vector<ConfigCase> cases = config_cases();
  cases.push_back({"random bytes", random_bytes(4096, 5), 0, ""});
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("vostrel.cfg", c.cfg);
    dir.write("vostrel.hst", encode_record(old_record()));
    const RunResult run = run_vostedit(dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_history(dir), encode_record(old_record()));
    EXPECT_EQ(stray_output(run.out), "");
  }
}

TEST(BadKeys, GarbageTypedIntoEveryFieldLeavesTheHiddenFieldsAlone) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TempDir dir;
    dir.write("vostrel.cfg", ten_protocol_config());
    dir.write("vostrel.hst", encode_record(old_record()));
    // Whatever the garbage leaves, each "0" and Enter then finishes one field.
    std::string keys = random_bytes(5000, seed);
    for (int i = 0; i < kEditorFields; ++i) keys += "0\r";
    const RunResult run = run_vostedit(dir, keys);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string saved = read_history(dir);
    ASSERT_EQ(saved.size(), kRecordSize);
    // reserved_speed and the sample counts are on no page.
    const StatsRecord after = decode_record(saved);
    EXPECT_EQ(after.reserved_speed, old_record().reserved_speed);
    EXPECT_EQ(saved.substr(672, 220), encode_record(old_record()).substr(672, 220));
    EXPECT_EQ(stray_output(run.out), "");
  }
}

// --- History files ------------------------------------------------------------------------

// Runs f(length) for every length in lengths on a few threads; each run has its own
// directory.
template <class F>
void for_each_length(const std::vector<size_t>& lengths, F f) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (size_t i = t; i < lengths.size(); i += threads) f(lengths[i]);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

TEST(BadHistory, EditorKeepsWhatEveryLengthLoads) {
  const std::string bytes = random_bytes(2000, 9);
  std::vector<size_t> lengths;
  // Under the sanitizers every start is slow: every third length and the edges of the
  // fields around the record's end still run there.
  const size_t step = kSanitized ? 3 : 1;
  for (size_t n = 0; n <= 2000; n += step) lengths.push_back(n);
  if (kSanitized)
    for (size_t n : {1013u, 1014u, 1015u, 1016u, 1017u, 2000u}) lengths.push_back(n);

  std::vector<std::string> failures(2001);
  for_each_length(lengths, [&](size_t n) {
    TempDir dir;
    dir.write("vostrel.cfg", ten_protocol_config());
    dir.write("vostrel.hst", bytes.substr(0, n));
    const RunResult run = run_vostedit(dir);
    std::string expected = bytes.substr(0, std::min(n, kRecordSize));
    expected.resize(kRecordSize, '\0');
    if (run.status != 0)
      failures[n] = "status " + std::to_string(run.status) + ": " + run.err;
    else if (read_history(dir) != expected)
      failures[n] = "saved bytes differ";
  });
  for (size_t n : lengths) EXPECT_EQ(failures[n], "") << "history of " << n << " bytes";
}

TEST(BadHistory, AnalyserWithoutLogsCapsSampleCountsOnly) {
  const std::string bytes = random_bytes(2000, 10);
  for (size_t n : {0u, 1u, 3u, 671u, 673u, 891u, 1015u, 1016u, 1017u, 2000u}) {
    SCOPED_TRACE(n);
    TempDir dir;
    dir.write("vostrel.cfg", ten_protocol_config());
    dir.write("vostrel.hst", bytes.substr(0, n));
    const RunResult run = run_vostrel(dir);
    EXPECT_EQ(run.status, 0);
    // Each average is its sum over its count again, so it stays; a count above 100 is cut
    // to 100, a negative one is left.
    StatsRecord expected = decode_record(bytes.substr(0, n));
    for (auto& row : expected.cps_samples)
      for (int16_t& samples : row) samples = std::min<int16_t>(samples, 100);
    EXPECT_EQ(read_history(dir), encode_record(expected));
  }
}

// --- Counters at their limits -------------------------------------------------------------

// One of everything the classifier counts, with ten protocols configured. The transfers come
// before any login line (no speed class, so no rate); the one rate comes at 19200 bps with
// MNP, class 9, for Xmodem.
std::string one_of_each_kind() {
  std::vector<std::string> lines;
  for (const char* name : kProtocols) {
    lines.push_back(std::string("  * File [F.ZIP] downloaded  ") + name + "  (CPS = 100)");
    lines.push_back(std::string("  * File [F.ZIP] uploaded ") + name);
  }
  lines.push_back("  * File [F.ZIP] downloaded  Unknown  (CPS = 100)");
  lines.push_back("  * File [F.ZIP] uploaded Unknown");
  lines.push_back("00:05 WILDCAT! READY FOR CALLS");
  lines.push_back("01:00 EVENT (NIGHTLY) started");
  lines.push_back("01:30 BBS ERROR - disk full");
  lines.push_back(
      "02:00 off NORMALLY DROPPING CARRIER NO ACTIVITY FORCED OFF EXCEEDED their "
      "Time Logged: 1");
  const char* const weekdays[7] = {" Mon,", " Tue,", " Wed,", " Thu,", " Fri,", " Sat,", " Sun,"};
  for (int hour = 0; hour < 24; ++hour) {
    char head[8];
    std::snprintf(head, sizeof head, "%02d:00", hour);
    std::string line = head;
    if (hour < 7) line += weekdays[hour];
    if (hour == 22) line += " SYSOP on locally DENIED x";
    if (hour == 23) line += " caller at 300 bps 1200 bps 2400 bps 9600 bps 19200 bps on node 1";
    if (hour < 22) line += " caller";
    lines.push_back(line);
  }
  lines.push_back("  * 8 Databits:YES ANSI Detected:YES MNP:YES");
  lines.push_back("  * File [R.ZIP] downloaded  Xmodem  (CPS = 3000)");
  for (const char* action :
       {"* Bulletin #1", "* Comment to sysop left", "* Compressed file viewed A.ZIP",
        "* Changed to conference 2", "* DOOR #: 1", "* Download cancelled by caller",
        "* MENU HOOK (MAIL.BAT)", "* New user added", "* Newsletter file read",
        "* Over daily download limit", "* Over download ratio, warned", "* User upgraded to 20",
        "* Paged sysop at noon", "* Upload cancelled by caller", "* Viewed File Statistics",
        "* Verified User"})
    lines.push_back(std::string("  ") + action);
  lines.push_back("UPLOAD.ZIP FAILED VIRUS SCAN!");
  return lines_of(lines);
}

// Sets every int32 of the record, averages included, to value.
void set_every_int32(StatsRecord& record, int32_t value) {
  for_each_field(record, [value](auto& field) {
    if constexpr (sizeof(field) == 4) field = value;
  });
}

std::string dos(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(CounterLimits, MaximumCountersWrapToTheMinimum) {
  StatsRecord history;
  set_every_int32(history, INT32_MAX);
  for (auto& row : history.cps_samples)
    for (int16_t& samples : row) samples = 100;

  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  dir.write("vostrel.hst", encode_record(history));
  dir.write("activity.001", one_of_each_kind());
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner);

  // Every counter went up by one and wrapped; total_calls by 24 (one call an hour), Xmodem's
  // downloads by 2. reserved_speed is never counted; the averages keep their value, except
  // the one cell that took a rate: (100 * 2147483647 + 3000) / 101 in 64 bits.
  StatsRecord expected;
  set_every_int32(expected, INT32_MIN);
  expected.reserved_speed = INT32_MAX;
  for (auto& row : expected.cps_average)
    for (int32_t& average : row) average = INT32_MAX;
  expected.cps_average[9][0] = 2126221462;
  for (auto& row : expected.cps_samples)
    for (int16_t& samples : row) samples = 100;
  expected.total_calls = INT32_MIN + 23;
  expected.protocol_downloads[0] = INT32_MIN + 1;
  EXPECT_EQ(int64_t{expected.cps_average[9][0]}, (int64_t{100} * INT32_MAX + 3000) / 101);
  const std::string saved = read_history(dir);
  EXPECT_EQ(saved, encode_record(expected));

  // The report is written; a number wider than its field pushes the rest of its line.
  char line[256];
  std::snprintf(line, sizeof line,
                "%s║%s            Total Calls :%s%8ld     %s│%s        Total MNP Calls :%s%8ld"
                "     %s║\n",
                "@1B@", "@17@", "@1F@", static_cast<long>(INT32_MIN + 23), "@1B@", "@17@", "@1F@",
                static_cast<long>(INT32_MIN), "@1B@");
  EXPECT_NE(dir.read("R.BBS").find(dos(to_cp437(line))), std::string::npos);

  // The editor shows the wrapped values and gives them back as they were.
  const RunResult edit = run_vostedit(dir);
  EXPECT_EQ(edit.status, 0);
  EXPECT_NE(edit.out.find("Total Calls :-2147483625"), std::string::npos);
  EXPECT_NE(edit.out.find("Total MNP Calls :-2147483648"), std::string::npos);
  EXPECT_EQ(read_history(dir), saved);
}

TEST(CounterLimits, EditorKeepsCountersAtBothLimits) {
  for (int32_t value : {INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(value);
    StatsRecord history;
    set_every_int32(history, value);
    for (auto& row : history.cps_samples)
      for (int16_t& samples : row) samples = value < 0 ? INT16_MIN : INT16_MAX;
    TempDir dir;
    dir.write("vostrel.cfg", ten_protocol_config());
    dir.write("vostrel.hst", encode_record(history));
    const RunResult run = run_vostedit(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_history(dir), encode_record(history));
  }
}

TEST(CounterLimits, MinimumCountersAndNegativeSampleCounts) {
  StatsRecord history;
  set_every_int32(history, INT32_MIN);
  for (auto& row : history.cps_samples)
    for (int16_t& samples : row) samples = -1;
  // A cell whose stored sum (1000 * -3) stays below zero with the new rate takes no sample.
  history.cps_average[3][0] = 1000;
  history.cps_samples[3][0] = -3;
  TempDir dir;
  dir.write("vostrel.cfg", ten_protocol_config());
  dir.write("vostrel.hst", encode_record(history));
  dir.write("activity.001",
            "10:00 Thu, caller at 9600 bps on node 1\n"
            "  * File [A.ZIP] downloaded  Xmodem  (CPS = 500)\n");
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(dir.exists("R.BBS"));

  // Counts of this run go up by one from the minimum; averages and negative counts stay.
  StatsRecord expected = history;
  expected.total_calls = INT32_MIN + 1;
  expected.calls_9600 = INT32_MIN + 1;
  expected.calls_by_hour[10] = INT32_MIN + 1;
  expected.calls_by_weekday[3] = INT32_MIN + 1;
  expected.protocol_downloads[0] = INT32_MIN + 1;
  const std::string saved = read_history(dir);
  EXPECT_EQ(saved, encode_record(expected));

  const RunResult edit = run_vostedit(dir);
  EXPECT_EQ(edit.status, 0);
  EXPECT_EQ(read_history(dir), saved);
}

}  // namespace
}  // namespace vostrel
