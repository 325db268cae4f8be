// The report file as vostrel writes it on a small board, and what happens when it cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "console/cp437.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel::e2e {
namespace {

std::string fixture(const std::string& name) {
  return read_file(std::string(FIXTURES_DIR) + "/report/" + name);
}

// The expected report is kept as UTF-8 text with LF line ends; the file holds code page 437
// bytes with CR LF.
std::string expected_report() {
  const std::string cp437 = to_cp437(fixture("expected_report.txt"));
  std::string out;
  for (char c : cp437) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The expected report is written out for a run on 05/03/1994 at 09:07. A run takes the real
// clock, read here on both sides of it: its report shows one of those two minutes.
void expect_fixture_report(const std::string& report, const std::string& before,
                           const std::string& after) {
  const std::string& created = report.find(before) != std::string::npos ? before : after;
  EXPECT_EQ(report, with_created(expected_report(), created)) << before << " / " << after;
}

void copy_board(const TempDir& dir, const std::string& config) {
  dir.write("vostrel.cfg", config);
  dir.write("ACTIVITY.001", fixture("board/ACTIVITY.001"));
  dir.write("ACTIVITY.002", fixture("board/ACTIVITY.002"));
}

std::string board_config(const std::string& report_path) {
  return "Shelbyville Late Show\n" + report_path + "\n1\n11\n14\n7\n15\nXmodem\nZmodem\n";
}

std::string old_history() {
  StatsRecord record;
  record.total_calls = 41;
  record.calls_by_weekday[6] = 41;
  return encode_record(record);
}

std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(ReportEndToEnd, SmallBoardByteForByte) {
  TempDir dir;
  copy_board(dir, fixture("board/vostrel.cfg"));
  const std::string before = created_on(std::time(nullptr));
  const RunResult run = run_program(VOSTREL_BIN, dir.path());
  const std::string after = created_on(std::time(nullptr));
  ASSERT_EQ(run.status, 0) << run.err;
  expect_fixture_report(dir.read("REPORT.BBS"), before, after);
  // The history was saved after the report.
  EXPECT_EQ(decode_record(dir.read("vostrel.hst")).total_calls, 4);
}

TEST(ReportEndToEnd, MissingDirectoryEndsTheRunAndKeepsTheHistory) {
  TempDir dir;
  copy_board(dir, board_config("missing/REPORT.BBS"));
  dir.write("vostrel.hst", old_history());
  const RunResult run = run_program(VOSTREL_BIN, dir.path());
  EXPECT_EQ(run.status, 1);
  const std::string message = "Cannot open output file :missing/REPORT.BBS\n";
  ASSERT_GE(run.err.size(), message.size());
  EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
  EXPECT_EQ(dir.read("vostrel.hst"), old_history());
  EXPECT_FALSE(dir.exists("missing"));
}

TEST(ReportEndToEnd, SymlinkIsWrittenThroughAndStaysALink) {
  TempDir dir;
  copy_board(dir, board_config("REPORT.BBS"));
  std::filesystem::create_directory(dir.file("display"));
  dir.write("display/STATS.BBS", "the report of last night\r\n");
  std::filesystem::create_symlink("display/STATS.BBS", dir.file("REPORT.BBS"));
  const std::string before = created_on(std::time(nullptr));
  const RunResult run = run_program(VOSTREL_BIN, dir.path());
  const std::string after = created_on(std::time(nullptr));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("REPORT.BBS")));
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("REPORT.BBS")), "display/STATS.BBS");
  expect_fixture_report(dir.read("display/STATS.BBS"), before, after);
}

TEST(ReportEndToEnd, FailedWriteKeepsTheOldReportWhole) {
  TempDir dir;
  copy_board(dir, board_config("REPORT.BBS"));
  const std::string old_report = "@CLS@the report of last night\r\n@PAUSE@\r\n";
  dir.write("REPORT.BBS", old_report);
  dir.write("vostrel.hst", old_history());
  const std::set<std::string> before = names_in(dir);
  // The report is far longer than 2000 bytes; the history (1016 bytes) would fit.
  const RunResult run = run_program(VOSTREL_BIN, dir.path(), "", {"prlimit", "--fsize=2000"});
  EXPECT_EQ(run.status, 1);
  const std::string message =
      std::string("Cannot write output file REPORT.BBS: ") + std::strerror(EFBIG) + "\n";
  ASSERT_GE(run.err.size(), message.size());
  EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
  EXPECT_EQ(dir.read("REPORT.BBS"), old_report);
  EXPECT_EQ(dir.read("vostrel.hst"), old_history());
  EXPECT_EQ(names_in(dir), before);  // no temporary file left beside the report
  // Running again with room to write loses nothing.
  const RunResult again = run_program(VOSTREL_BIN, dir.path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(decode_record(dir.read("vostrel.hst")).total_calls, 41 + 4);
}

}  // namespace
}  // namespace vostrel::e2e
