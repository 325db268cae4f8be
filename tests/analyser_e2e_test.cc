// vostrel run as a sysop runs it: in a board directory with its logs, configuration and history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "analyser/run.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel {
namespace {

using e2e::on_board;
using e2e::RunResult;
using e2e::TempDir;

const std::string kBanner = kAnalyserBanner;

std::string config(const std::string& report_path = "STATS.BBS",
                   const std::string& title_colour = "14") {
  return "Test Board\r\n" + report_path + "\r\n1\r\n11\r\n" + title_colour +
         "\r\n7\r\n15\r\nXmodem\r\nYmodem\r\nZmodem\r\n";
}

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One evening of a board: a caller at 2400 bps with MNP who downloads and uploads, a local
// login, a virus-scan failure.
const std::string kEvening = dos_lines({
    "------------------------  Tue, 01 Mar 1994  ------------------------",
    "00:00 WILDCAT! READY FOR CALLS",
    "02:00 EVENT (NIGHTLY) started",
    "13:05 Tue, 01 Mar 94  JOHN DOE (Anytown) at 2400 bps on node 1",
    "  * 8 Databits:YES ANSI Detected:YES MNP:YES",
    "  * Bulletin #1 read",
    "  * File [DONUTS.ZIP] downloaded  Zmodem  (CPS = 1650)",
    "  * File [BEER.ZIP] downloaded  Zmodem  (CPS = 1651)",
    "  * File [OTHER.ZIP] downloaded  Hslink  (CPS = 900)",
    "  * File [HOMEWORK.TXT] uploaded Xmodem",
    "13:40 JOHN DOE logged off NORMALLY  Time Logged: 35 min",
    "14:02 Wed, 02 Mar 94  SYSOP logged on locally",
    "  * File [LOCAL.ZIP] downloaded  Xmodem  (CPS = 5000)",
    "UPLOAD.ZIP FAILED VIRUS SCAN!",
});

// The counts of kEvening, read times times, by the rules of the classifier.
StatsRecord evening_counts(int times) {
  StatsRecord r;
  r.total_calls = 2 * times;
  r.local_logins = times;
  r.calls_2400 = times;
  r.calls_8bit = times;
  r.calls_ansi = times;
  r.calls_mnp = times;
  r.logoff_normal = times;
  r.system_events = times;
  r.bulletins_read = times;
  r.virus_scan_failures = times;
  r.protocol_downloads[0] = times;  // the local call's download: no rate
  r.protocol_downloads[2] = 2 * times;
  r.other_downloads = times;
  r.protocol_uploads[0] = times;
  r.calls_by_hour[13] = times;
  r.calls_by_hour[14] = times;
  r.calls_by_weekday[1] = times;
  r.calls_by_weekday[2] = times;
  return r;
}

RunResult run_vostrel(const TempDir& dir, const std::vector<std::string>& prefix = {}) {
  return e2e::run_program(VOSTREL_BIN, dir.path(), "", prefix);
}

// kEvening read once into no history.
StatsRecord first_evening() {
  StatsRecord expected = evening_counts(1);
  // Class 2 + MNP = 7; Zmodem is slot 2; Other is column 3 with three slots configured.
  expected.cps_average[7][2] = 1650;  // (1650 + 1651) / 2
  expected.cps_samples[7][2] = 2;
  expected.cps_average[7][3] = 900;
  expected.cps_samples[7][3] = 1;
  return expected;
}

// Started with no arguments at all, not even its name, as execve allows: a plain run.
TEST(AnalyserRun, NoArgumentsAtAllNotEvenTheName) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("activity.001", kEvening);
  const RunResult run = test_support::run_without_arguments(VOSTREL_BIN, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner);
  EXPECT_EQ(run.out, "Processing activity.001 line :14\n");
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(first_evening()));
}

TEST(AnalyserRun, FirstRunCountsTheLogAndCreatesTheHistory) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("activity.001", kEvening);
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner);
  EXPECT_EQ(run.out, "Processing activity.001 line :14\n");
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(first_evening()));
  EXPECT_TRUE(dir.exists("STATS.BBS"));
}

TEST(AnalyserRun, SecondRunAddsTheSameLogsAgain) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("activity.001", kEvening);
  ASSERT_EQ(run_vostrel(dir).status, 0);
  const RunResult second = run_vostrel(dir);
  EXPECT_EQ(second.status, 0);

  StatsRecord expected = evening_counts(2);
  // Rebuilt 1650 * 2 = 3300, plus 1650 and 1651: 6601 / 4.
  expected.cps_average[7][2] = 1650;
  expected.cps_samples[7][2] = 4;
  expected.cps_average[7][3] = 900;
  expected.cps_samples[7][3] = 2;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
}

TEST(AnalyserRun, HistoryOfAFullCellWeighsAsHundredRates) {
  TempDir dir;
  StatsRecord history;
  history.reserved_speed = 12345;
  history.total_calls = 7;
  history.cps_average[2][0] = 100;
  history.cps_samples[2][0] = 100;
  dir.write("vostrel.hst", encode_record(history));
  dir.write("vostrel.cfg", config());
  dir.write("ACTIVITY", dos_lines({"20:15 Fri, caller at 2400 bps on node 1",
                                   "  * File [A.ZIP] downloaded  Xmodem  (CPS = 201)"}));
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Processing     ACTIVITY line :2\n");

  StatsRecord expected = history;
  expected.total_calls = 8;
  expected.calls_2400 = 1;
  expected.calls_by_hour[20] = 1;
  expected.calls_by_weekday[4] = 1;
  expected.protocol_downloads[0] = 1;
  expected.cps_average[2][0] = 101;  // (100 * 100 + 201) / 101
  expected.cps_samples[2][0] = 100;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
}

TEST(AnalyserRun, LogsInByteOrderOfTheirNamesAndTheCallCarriesOver) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  // The download opening activity.002 belongs to the call that ends ACTIVITY.001, whose last
  // line has no line end. Only ordinary files with a log name are read.
  dir.write("activity.002", "  * File [A.ZIP] downloaded  Ymodem  (CPS = 1900)\n");
  dir.write("ACTIVITY.001", "09:00 Mon, caller at 9600 bps on node 2");
  dir.write("activity.1", "");
  dir.write("activity.long", "10:00 Tue, caller\n");
  ASSERT_EQ(mkfifo(dir.file("activity.fif").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("activity.dir").c_str(), 0700), 0);
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kBanner);
  EXPECT_EQ(run.out,
            "Processing ACTIVITY.001 line :1\n"
            "Processing activity.002 line :1\n"
            "Processing   activity.1 line :0\n");

  StatsRecord expected;
  expected.total_calls = 1;
  expected.calls_9600 = 1;
  expected.calls_by_hour[9] = 1;
  expected.calls_by_weekday[0] = 1;
  expected.protocol_downloads[1] = 1;
  expected.cps_average[3][1] = 1900;
  expected.cps_samples[3][1] = 1;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
}

// Two empty lines at the end of the configuration make slots 3 and 4, whose names match no
// transfer: downloads and uploads they would have taken by their blanks go to Other, column 5.
TEST(AnalyserRun, EmptyProtocolLinesMatchNoTransfer) {
  TempDir dir;
  dir.write("vostrel.cfg", config() + "\r\n\r\n");
  dir.write("ACTIVITY.LOG", dos_lines({"20:15 Fri, caller at 2400 bps on node 1",
                                       "  * File [A.ZIP] downloaded  Hslink  (CPS = 200)",
                                       "  * File [B.ZIP] downloaded  Zmodem  (CPS = 210)",
                                       "  * File [C.ZIP] uploaded  Hslink "}));
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Processing ACTIVITY.LOG line :4\n");

  StatsRecord expected;
  expected.total_calls = 1;
  expected.calls_2400 = 1;
  expected.calls_by_hour[20] = 1;
  expected.calls_by_weekday[4] = 1;
  expected.other_downloads = 1;
  expected.protocol_downloads[2] = 1;
  expected.other_uploads = 1;
  expected.cps_average[2][5] = 200;
  expected.cps_samples[2][5] = 1;
  expected.cps_average[2][2] = 210;
  expected.cps_samples[2][2] = 1;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
}

TEST(AnalyserRun, NoLogsStillWritesReportAndHistory) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kBanner);
  EXPECT_EQ(dir.read("vostrel.hst"), std::string(1016, '\0'));
  EXPECT_TRUE(dir.exists("STATS.BBS"));
}

// A history that is not a record image at all: a failed run must leave it byte for byte.
const std::string kOldHistory = "old history \x01\x02\xff";
// What a run says of it once the configuration is read, and goes on.
const std::string kOldHistoryWarning =
    "warning: vostrel.hst has 15 bytes, not the 1016 of a record: a run takes what is there, "
    "zeros for the rest, and saves 1016 bytes; put back a whole history from a backup or from an "
    "archived run, or let one plain run save these figures as a record\n";

TEST(AnalyserRun, FailuresLeaveTheHistoryAsItWas) {
  struct Case {
    const char* name;
    std::string cfg;  // empty: no configuration file
    std::string message;
    bool report_written;
  };
  const Case cases[] = {
      {"no configuration", "", "Cannot open output file :VOSTREL.CFG.\n", false},
      {"colour out of range", config("STATS.BBS", "16"),
       "vostrel.cfg line 5: colour number 16 is outside 0 to 15\n", false},
      {"report in a missing directory", config("nodir/STATS.BBS"),
       kOldHistoryWarning + "Cannot open output file :nodir/STATS.BBS\n", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.cfg.empty()) dir.write("vostrel.cfg", c.cfg);
    dir.write("vostrel.hst", kOldHistory);
    dir.write("activity.001", kEvening);
    const RunResult run = run_vostrel(dir);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, kBanner + on_board(dir, c.message)) << c.name;
    EXPECT_EQ(dir.read("vostrel.hst"), kOldHistory) << c.name;
    EXPECT_EQ(dir.exists("STATS.BBS"), c.report_written) << c.name;
  }
}

TEST(AnalyserRun, HistoryThatCannotBeWritten) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("activity.001", kEvening);
  ASSERT_EQ(mkdir(dir.file("vostrel.hst").c_str(), 0700), 0);
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 1);
  // A directory in its place is no history that can be read: refused before anything else.
  EXPECT_EQ(
      run.err,
      kBanner + on_board(dir, "Cannot read input file vostrel.hst: a directory, not a file\n"));
  // The report changes with the history or not at all.
  EXPECT_FALSE(dir.exists("STATS.BBS"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"activity.001", "vostrel.cfg", "vostrel.hst"}));
}

TEST(AnalyserRun, LogThatCannotBeOpened) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("vostrel.hst", kOldHistory);
  dir.write("activity.001", kEvening);
  dir.write("activity.002", kEvening);
  ASSERT_EQ(chmod(dir.file("activity.002").c_str(), 0), 0);
  // The superuser reads any file; run as nobody then, in a directory nobody may use.
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("vostrel.hst").c_str(), 0666), 0);
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const RunResult run = run_vostrel(dir, prefix);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, kBanner + on_board(dir, kOldHistoryWarning + "Cannot open input file.\n"));
  EXPECT_EQ(run.out, "Processing activity.001 line :14\n");
  EXPECT_EQ(dir.read("vostrel.hst"), kOldHistory);
  EXPECT_FALSE(dir.exists("STATS.BBS"));
}

TEST(AnalyserRun, LogThatFailsWhileReadIsReportedByName) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("vostrel.hst", kOldHistory);
  // A regular file that opens but cannot be read: the analyser's own memory, from address 0.
  ASSERT_EQ(symlink("/proc/self/mem", dir.file("activity.001").c_str()), 0);
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            kBanner + on_board(dir, kOldHistoryWarning + "Cannot read input file activity.001: " +
                                        std::strerror(EIO) + "\n"));
  EXPECT_EQ(dir.read("vostrel.hst"), kOldHistory);
  EXPECT_FALSE(dir.exists("STATS.BBS"));
}

TEST(AnalyserRun, FileSizeLimitIsAFailedWriteNotADeadProcess) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("vostrel.hst", kOldHistory);
  dir.write("activity.001", kEvening);
  // Far below the size of a six-screen report.
  const RunResult run = run_vostrel(dir, {"prlimit", "--fsize=600", "--"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err.rfind(
          kBanner + on_board(dir, kOldHistoryWarning + "Cannot write output file STATS.BBS"), 0),
      0u)
      << run.err;
  EXPECT_EQ(dir.read("vostrel.hst"), kOldHistory);
}

TEST(AnalyserRun, ControlBytesInALogNameAreNotPrinted) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("activity.\x1b[H", "13:05 caller\n");
  const RunResult run = run_vostrel(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Processing activity.?[H line :1\n");
}

TEST(AnalyserRun, WaitsForNoOneWhileAnotherRunHoldsTheHistory) {
  TempDir dir;
  dir.write("vostrel.cfg", config());
  dir.write("vostrel.hst", kOldHistory);
  dir.write("activity.001", kEvening);
  // What an editor session holds from its load to its save.
  const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const RunResult run = run_vostrel(dir);
  close(held);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, kBanner + on_board(dir,
                                        "vostrel.hst is in use by another vostrel or vostedit "
                                        "run; try again when it has ended\n"));
  EXPECT_EQ(dir.read("vostrel.hst"), kOldHistory);
  EXPECT_FALSE(dir.exists("STATS.BBS"));
}

}  // namespace
}  // namespace vostrel
