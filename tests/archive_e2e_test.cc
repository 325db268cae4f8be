// vostrel --archive DIR on a board in a temporary directory: each run's logs moved into a
// directory of that run, never counted twice, and a run cut short put right by the next.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analyser/run.h"
#include "store/sha256.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel {
namespace {

using e2e::kThreeProtocolConfig;
using e2e::on_board;
using e2e::RunResult;
using e2e::TempDir;
namespace fs = std::filesystem;

// The log of run i: a heading (a line, but not classified), one caller at 2400 bps on a
// Tuesday at hour 10 + i, a normal logoff. Three lines.
std::string log_of_run(int i) {
  // The rendered log is 203 bytes for a one-digit i: a heading of 70, a caller line of 70 and a
  // logoff line of 63. Several tests rest on that. `substr(70)` drops the heading, `3 * 203` cuts
  // after three whole runs, and one message spells out 203. An i of 10 or more adds a digit in two
  // places and gives 205 bytes.
  char text[512];
  // The hour is 10 + i, so i may go up to 13 before the time stops being an hour of the day. Run 1
  // calls at 11:05 and logs off at 11:40, run 3 at 13:05 and 13:40. Different i therefore give
  // different bytes, which keeps the logs from being taken for copies of one another.
  std::snprintf(text, sizeof text,
                "------------------------  Tue, 01 Mar 1994  ------------------------\r\n"
                "%02d:05 Tue, 01 Mar 94  CALLER NUMBER%d (Anytown) at 2400 bps on node 1\r\n"
                "%02d:40 CALLER NUMBER%d logged off NORMALLY  Time Logged: 35 min\r\n",
                10 + i, i, 10 + i, i);
  return text;
}

// The counts of the logs of the runs numbered, by the rules of the classifier.
StatsRecord counts_of(const std::vector<int>& runs) {
  // This has to stay in step with log_of_run: a change to the speed, weekday, hour or logoff text
  // there must be matched here. Numbers may repeat and their order does not matter, since the
  // counts are sums. {1, 3, 3} gives three calls, one under hour 11 and two under hour 13.
  StatsRecord r;
  for (int i : runs) {
    ++r.total_calls;
    ++r.calls_2400;
    ++r.logoff_normal;
    ++r.calls_by_hour[10 + i];
    // The Tuesday of the log is counted at index 1, so the week starts with Monday at index 0.
    ++r.calls_by_weekday[1];
  }
  return r;
}

// Messages and manifests show the board with symbolic links resolved, while the temporary
// directory's own path may run through a link. Expected texts go through this function so that
// both sides agree. When the path cannot be resolved it comes back as given.
std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// Run directories are named by the local date, hence localtime_r and not UTC. The date is read
// afresh on each call, so a test that calls this both before and after midnight gets two different
// names. Tests that make several runs keep the first value and compare it at the end.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The relative default for archive is taken from the board, because the command is run with the
// board's path. With quiet left true, standard error should be empty on a good run, so tests can
// compare it with an exact text instead of searching behind the banner.
RunResult archive_run(const TempDir& board, const std::string& archive = "archive",
                      bool quiet = true) {
  std::vector<std::string> argv = {VOSTREL_BIN};
  if (quiet) argv.emplace_back("--quiet");
  argv.emplace_back("--archive");
  argv.push_back(archive);
  return test_support::run_command(argv, board.path());
}

// A run without options counts the logs and leaves them where they are. Tests use it as the
// reference for what an --archive run should have counted, and a caller that makes several such
// runs must remove the log between them or it is counted again.
RunResult plain_run(const TempDir& board) {
  return e2e::run_program(VOSTREL_BIN, board.path());
}

// The error_code form of the iterator does not throw on a directory that is missing or cannot be
// read: the result is then an empty list, the same as for an empty directory. An expectation that
// the list is empty therefore does not prove that the directory exists.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order. Sorting by bytes lets callers compare with
  // a literal list, in which capitals come before small letters and "MANIFEST" before
  // "vostrel.hst".
  std::sort(names.begin(), names.end());
  return names;
}

// The head of a log as the manual defines it: its first 512 bytes and on to the end of that
// line, or the whole log when it has no line end there.
std::string head_of(const std::string& bytes) {
  // The search starts at index 511, the 512th byte, so a line that ends exactly there gives a head
  // of 512 bytes. For four joined runs of 203 bytes, byte 512 falls in the caller line of the
  // third run, which ends at 2 * 203 + 140 = 546: the head is the first 546 bytes. Below 512 bytes
  // the whole log is hashed.
  const size_t line_end = bytes.size() < 512 ? std::string::npos : bytes.find('\n', 511);
  return sha256_hex(line_end == std::string::npos ? bytes : bytes.substr(0, line_end + 1));
}

// The size, hash and line count describe the log as it was counted, not as it may look in the
// archive later. The "-" is the ctrl-z field, which is fixed here because the test logs hold no
// such byte. The head comes last on the line, and as_version_2 depends on that when it cuts the
// field off.
std::string manifest_log_line(const std::string& name, const std::string& bytes, int lines) {
  return "log\t" + name + "\t" + std::to_string(bytes.size()) + "\t" + sha256_hex(bytes) + "\t" +
         std::to_string(lines) + "\t-\t" + head_of(bytes) + "\n";
}

// The manifest a run on board writes, as the manual describes it.
std::string expected_manifest(const TempDir& board, const std::string& before,
                              const std::string& after, const std::string& logs,
                              bool had_history = true) {
  // The text is compared whole, so the order of the lines and each tab count. The log lines come
  // in ready made, each with its newline, and "complete" ends the manifest. With had_history false
  // the value of before is not used and the field reads "none", which differs from the hash of an
  // empty history.
  return "# vostrel --archive manifest 3\n"
         "board\t" +
         real_path(board.path()) +
         "\n"
         "history\tvostrel.hst\n"
         "history-before\t" +
         (had_history ? sha256_hex(before) : std::string("none")) +
         "\n"
         "history-after\t" +
         sha256_hex(after) +
         "\n"
         "# log\tname\tsize\tsha256\tlines\tctrl-z\thead\n" +
         logs + "complete\n";
}

// Fits a --quiet run that counted exactly one log made by log_of_run, whose heading is included in
// the three lines. The archive must be passed as a resolved absolute path, because that is how the
// program prints it.
std::string summary_of_one_log(const std::string& archive, const std::string& run_dir) {
  return "Counted 1 log, 3 lines; archived in " + archive + "/" + run_dir + "\n";
}

// Runs one day of `runs` --archive runs, a new ACTIVITY.LOG before each, beside a board that
// gets the same logs by plain runs, each log removed after its run.
void runs_of_one_day(int runs) {
  // Two boards get the same logs by two routes. The function must return void, since ASSERT_EQ and
  // GTEST_SKIP leave it with a plain return. They end this function and not the test that called
  // it, so the calling tests do nothing after the call.
  TempDir board, reference;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  reference.write("vostrel.cfg", kThreeProtocolConfig);
  const std::string day = today();
  const std::string archive = real_path(board.path()) + "/archive";
  for (int i = 1; i <= runs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const std::string log = log_of_run(i);
    // The history is read before the run, because the manifest records the hashes from both sides
    // of it. On the first run there is no file, and the empty string is just a placeholder that
    // expected_manifest ignores when i is 1.
    const std::string before = board.exists("vostrel.hst") ? board.read("vostrel.hst") : "";
    board.write("ACTIVITY.LOG", log);
    const RunResult run = archive_run(board);
    // The first run of a day gets the bare date and later ones a number from 2 on: three runs give
    // the date, the date with ".2" and the date with ".3". There is no ".1".
    const std::string name = i == 1 ? day : day + "." + std::to_string(i);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, summary_of_one_log(archive, name));
    EXPECT_FALSE(board.exists("ACTIVITY.LOG"));

    const std::string run_dir = "archive/" + name;
    EXPECT_EQ(board.read(run_dir + "/ACTIVITY.LOG"), log);
    const std::string after = board.read("vostrel.hst");
    EXPECT_EQ(
        board.read(run_dir + "/MANIFEST"),
        expected_manifest(board, before, after, manifest_log_line("ACTIVITY.LOG", log, 3), i > 1));
    // Beside the history before the run (none on the first), the one it saved.
    EXPECT_EQ(board.read(run_dir + "/vostrel.hst.after"), after);
    if (i == 1) {
      EXPECT_EQ(names_in(board.file(run_dir)),
                (std::vector<std::string>{"ACTIVITY.LOG", "MANIFEST", "vostrel.hst.after"}));
    } else {
      EXPECT_EQ(board.read(run_dir + "/vostrel.hst"), before);
      EXPECT_EQ(names_in(board.file(run_dir)),
                (std::vector<std::string>{"ACTIVITY.LOG", "MANIFEST", "vostrel.hst",
                                          "vostrel.hst.after"}));
    }

    reference.write("ACTIVITY.LOG", log);
    ASSERT_EQ(plain_run(reference).status, 0);
    // A plain run leaves its log in the board. Without this removal the next write would replace
    // it under the same name, but the reference would not show the state that follows an archived
    // run, with no log left over.
    fs::remove(reference.file("ACTIVITY.LOG"));
  }
  std::vector<int> every_run;
  for (int i = 1; i <= runs; ++i) every_run.push_back(i);
  // The names above were built from the date read at the start. If midnight passed meanwhile, the
  // directories carry two dates and the checks below on the whole day would not apply.
  if (today() != day) GTEST_SKIP() << "the day changed during the runs";
  EXPECT_EQ(board.read("vostrel.hst"), reference.read("vostrel.hst"));
  // The first comparison shows that both routes agree, and this one that they agree on the right
  // figures. Without it, an error common to the plain and the archiving run would go unseen.
  EXPECT_EQ(board.read("vostrel.hst"), encode_record(counts_of(every_run)));
  // The two reports are held to the same length, not the same bytes.
  EXPECT_EQ(board.read("STATS.BBS").size(), reference.read("STATS.BBS").size());
  std::vector<std::string> expected_dirs = {day};
  for (int i = 2; i <= runs; ++i) expected_dirs.push_back(day + "." + std::to_string(i));
  // names_in sorts by bytes and not by number, so the expected list is sorted the same way. It
  // changes nothing up to nine runs, but with ten the name ending in ".10" would come before the
  // one ending in ".2".
  std::sort(expected_dirs.begin(), expected_dirs.end());
  EXPECT_EQ(names_in(board.file("archive")), expected_dirs);
}

// Two runs are the least that reach both naming rules and both manifest forms: the first has no
// earlier history, the second has one to save beside its logs.
TEST(ArchiveRun, TwoRunsOnOneDay) {
  runs_of_one_day(2);
}

// Five runs carry the history forward several times, so that a log counted again by a later run
// would show in the totals.
TEST(ArchiveRun, FiveRunsOnOneDay) {
  runs_of_one_day(5);
}

// Also shows that a log name is matched in small letters, and that the line number in the progress
// text starts again at each log: 3 and 3, with 6 in the summary.
TEST(ArchiveRun, WithoutQuietTheBannerAndProgressComeFirst) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("ACTIVITY.LOG", log_of_run(1));
  board.write("activity.002", log_of_run(2));
  const RunResult run = archive_run(board, "archive", false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Processing ACTIVITY.LOG line :3\n"
            "Processing activity.002 line :3\n"
            "Counted 2 logs, 6 lines; archived in " +
                real_path(board.path()) + "/archive/" + today() + "\n");
  // A result of 0 from find means that the text begins standard error. The rest is not compared,
  // so this check alone would not notice a warning after the banner.
  EXPECT_EQ(run.err.find(" Activity log analyser for Wildcat Ver 3.xx"), 0u);
  EXPECT_EQ(board.read("vostrel.hst"), encode_record(counts_of({1, 2})));
  // Order free: --archive first.
  board.write("ACTIVITY.LOG", log_of_run(3));
  // Written out because archive_run puts --quiet first. The logs of the first run are gone from
  // the board by now, so just the new one is counted, and the directory gets ".2".
  const RunResult second =
      test_support::run_command({VOSTREL_BIN, "--archive", "archive", "--quiet"}, board.path());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.out, "Counted 1 log, 3 lines; archived in " + real_path(board.path()) +
                            "/archive/" + today() + ".2\n");
}

// Separates the two options: --quiet changes what is said and not what is counted. The second
// board, run without it, supplies the history to compare with.
TEST(ArchiveRun, QuietAloneIsAPlainRunThatSaysNothing) {
  TempDir board, reference;
  for (const TempDir* dir : {&board, &reference}) {
    dir->write("vostrel.cfg", kThreeProtocolConfig);
    dir->write("ACTIVITY.LOG", log_of_run(1));
  }
  const RunResult run = test_support::run_command({VOSTREL_BIN, "--quiet"}, board.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(plain_run(reference).status, 0);
  EXPECT_EQ(board.read("vostrel.hst"), reference.read("vostrel.hst"));
  EXPECT_TRUE(board.exists("ACTIVITY.LOG"));  // nothing moved without --archive
}

// A night without callers must not fail or leave an empty run directory, yet the report is still
// written from the history that is there. The history must come out byte for byte the same.
TEST(ArchiveRun, WithNoLogTheRunIsAsEverAndNoDirectoryIsMade) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  StatsRecord history = counts_of({1});
  board.write("vostrel.hst", encode_record(history));
  const RunResult run = archive_run(board);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Counted no log; nothing archived\n");
  EXPECT_EQ(board.read("vostrel.hst"), encode_record(history));
  EXPECT_TRUE(board.exists("STATS.BBS"));
  EXPECT_FALSE(board.exists("archive"));
}

// What a refused run leaves: the board exactly as it was.
void expect_untouched(const TempDir& board, const std::vector<std::string>& names,
                      const std::string& history) {
  // The names must be collected after the test has set up its files and before the run. They would
  // show a log moved away or a new file, but not changed contents; of those, just the history is
  // compared here.
  EXPECT_EQ(board.names(), names);
  EXPECT_EQ(board.read("vostrel.hst"), history);
}

// One bad log refuses the whole run: ACTIVITY.LOG could be moved in the second case, yet it is
// neither counted nor moved. The control byte shows as "?" in the message, so it does not reach
// the terminal or a mail raw.
TEST(ArchiveRun, ALogThatCannotBeMovedIsNamedAndNothingIsCounted) {
  const std::string history = encode_record(counts_of({1}));
  struct Case {
    const char* what;
    std::string archive;  // relative to the board
    std::string bad_log;  // written besides ACTIVITY.LOG when not empty
    std::string err;
  };
  const Case cases[] = {
      {"a file where the archive goes", "archive", "",
       "Cannot archive ACTIVITY.LOG: archive is not a directory; nothing counted\n"},
      {"a log name with a control byte", "archive", std::string("activity.\x01"),
       "Cannot archive activity.?: its name holds a control byte; nothing counted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir board;
    board.write("vostrel.cfg", kThreeProtocolConfig);
    board.write("vostrel.hst", history);
    board.write("ACTIVITY.LOG", log_of_run(2));
    // An empty bad_log selects the first case, where a plain file takes the name the archive
    // needs. The message then names ACTIVITY.LOG, the sole log there.
    if (c.bad_log.empty()) {
      board.write("archive", "not a directory");
    } else {
      board.write(c.bad_log, log_of_run(3));
    }
    const std::vector<std::string> names = board.names();
    const RunResult run = archive_run(board, c.archive);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, on_board(board, c.err));
    expect_untouched(board, names, history);
  }
}

TEST(ArchiveRun, ADirWhoseParentIsMissingIsRefusedAndNothingIsMade) {
  // Only DIR itself is made, as mkdir(1) makes it: a mistyped path would start an empty
  // archive, where no log counted before is known.
  const std::string history = encode_record(counts_of({1}));
  struct Case {
    const char* what;
    std::string archive;  // relative to the board, or absolute when it begins with "/"
    std::string parent;   // as the message names it
  };
  TempDir board;
  // Built from the board's own path, so even a run that wrongly made the directories would make
  // them inside the temporary directory.
  const std::string absolute = board.path() + "/nowhere/deep/arch";
  const Case cases[] = {
      {"an absolute path two levels short", absolute, board.path() + "/nowhere/deep"},
      {"a relative path, with a slash at its end", "nowhere/arch/", "nowhere"},
  };
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("vostrel.hst", history);
  board.write("ACTIVITY.LOG", log_of_run(2));
  // One snapshot serves both cases, because each refused run and each --check must leave the board
  // as it was. If the first case changed something, the second would fail as well.
  const auto before = e2e::snapshot(board);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The archive is named as it was typed, including the slash at its end, while the parent is
    // worked out without it: "nowhere/arch/" gives "nowhere", not "nowhere/arch".
    const std::string err = "Cannot archive ACTIVITY.LOG: the archive directory " + c.archive +
                            " cannot be made: " + c.parent + " does not exist; nothing counted\n";
    const RunResult run = archive_run(board, c.archive);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, on_board(board, err));
    EXPECT_EQ(e2e::snapshot(board), before);  // no history, report or directory written
    // --check takes the run's own plan, and says its refusal word for word.
    const RunResult check =
        test_support::run_command({VOSTREL_BIN, "--check", "--archive", c.archive}, board.path());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, on_board(board, err));
    EXPECT_EQ(e2e::snapshot(board), before);
  }

  // The parent there: DIR is made in it, as ever.
  fs::create_directory(board.file("nowhere"));
  // The same log that was refused four times above, twice by a run and twice by --check, is now
  // accepted. The final history of {1, 2} shows that none of those attempts had counted it.
  const RunResult made = archive_run(board, "nowhere/arch");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(made.out, summary_of_one_log(real_path(board.path()) + "/nowhere/arch", today()));
  EXPECT_EQ(board.read("nowhere/arch/" + today() + "/ACTIVITY.LOG"), log_of_run(2));
  EXPECT_EQ(board.read("vostrel.hst"), encode_record(counts_of({1, 2})));
}

// A log is moved by a rename, which cannot cross file systems. The refusal has to come before
// counting, since a rename that failed afterwards would leave a counted log in the board, to be
// counted again.
TEST(ArchiveRun, AnArchiveOnAnotherFileSystemIsRefused) {
  TempDir board;
  struct stat board_info, shm_info;
  // The device numbers tell whether two paths lie on the same file system. If /dev/shm is missing,
  // not writable or on the board's own device, the case cannot be set up, and the test is skipped
  // rather than failed.
  if (stat(board.path().c_str(), &board_info) != 0 || stat("/dev/shm", &shm_info) != 0 ||
      board_info.st_dev == shm_info.st_dev || access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/shm on a file system of its own beside " << board.path();
  // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
  // pointer to a literal. After the call, other holds the real path that the message is compared
  // with.
  char other[] = "/dev/shm/vostrel-archive-XXXXXX";
  ASSERT_NE(mkdtemp(other), nullptr);
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("ACTIVITY.LOG", log_of_run(1));
  const RunResult run = archive_run(board, other);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, on_board(board, std::string("Cannot archive ACTIVITY.LOG: ") + other +
                                         " is on another file system than the board, and a log "
                                         "is moved, never copied; nothing counted\n"));
  // The exact list also shows that no history and no report were written.
  EXPECT_EQ(board.names(), (std::vector<std::string>{"ACTIVITY.LOG", "vostrel.cfg"}));
  EXPECT_TRUE(names_in(other).empty());
  // This directory lies outside the board, so the removal of the temporary board does not reach
  // it.
  fs::remove_all(other);
}

// Covers two ways to count the same bytes twice: a log already in the archive, and two equal logs
// in one run. In both, a log's contents decide and not its name.
TEST(ArchiveRun, ALogCountedBeforeIsRefused) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("ACTIVITY.LOG", log_of_run(1));
  ASSERT_EQ(archive_run(board).status, 0);
  const std::string history = board.read("vostrel.hst");
  // The sysop puts a copy of the counted log back under another name, beside a new log.
  const std::string run_dir = "archive/" + today();
  board.write("ACTIVITY.001", board.read(run_dir + "/ACTIVITY.LOG"));
  board.write("ACTIVITY.LOG", log_of_run(2));
  const std::vector<std::string> names = board.names();
  const RunResult run = archive_run(board);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, on_board(board,
                              "Cannot archive ACTIVITY.001: its bytes were counted before, as "
                              "archive/" +
                                  today() + "/ACTIVITY.LOG; move it away; nothing counted\n"));
  expect_untouched(board, names, history);
  // The same command is used for both refusals. --check has to fail with the run's own text, so
  // that a sysop can rely on it before the nightly run.
  const std::vector<std::string> check_argv = {VOSTREL_BIN, "--check", "--archive", "archive"};
  RunResult check = test_support::run_command(check_argv, board.path());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, run.err) << "--check did not say the run's refusal";
  EXPECT_EQ(names_in(board.file("archive")), (std::vector<std::string>{today()}));

  // Two logs of the same bytes in one run: one would be counted twice.
  fs::remove(board.file("ACTIVITY.001"));
  // ACTIVITY.LOG still holds run 2, left there by the refused run, so this makes two equal logs,
  // neither of them in the archive. The message refuses ACTIVITY.LOG and names ACTIVITY.002 as the
  // one it equals.
  board.write("ACTIVITY.002", log_of_run(2));
  const RunResult twice = archive_run(board);
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, on_board(board,
                                "Cannot archive ACTIVITY.LOG: it holds the same bytes as "
                                "ACTIVITY.002; move one of them away; nothing counted\n"));
  EXPECT_EQ(board.read("vostrel.hst"), history);
  check = test_support::run_command(check_argv, board.path());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, twice.err) << "--check did not say the run's refusal";
}

// The manifest of run_dir in the board as a vostrel of manifest version 2 wrote it: no head,
// no board.
void as_version_2(const TempDir& board, const std::string& run_dir) {
  std::string text = board.read(run_dir + "/MANIFEST");
  std::string old = "# vostrel --archive manifest 2\n";
  // Starts after the first line, which is replaced by the version 2 heading. The text must end
  // with a newline, as a manifest does after "complete": the loop takes each line up to the next
  // newline and moves on from there.
  for (size_t at = text.find('\n') + 1; at < text.size();) {
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    // The head is the last field, so cutting at the last tab removes it with its tab, and a line
    // that ended in "3", "-" and a hash now ends in "3" and "-". The column heading is cut the
    // same way; the board line is dropped whole, and other lines are kept.
    if (line.starts_with("log\t") || line.starts_with("# log\t")) line.erase(line.rfind('\t'));
    if (!line.starts_with("board\t")) old += line + "\n";
    at = end + 1;
  }
  board.write(run_dir + "/MANIFEST", old);
}

TEST(ArchiveRun, AGrownCopyOrABeginningOfALogCountedBeforeIsRefused) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("ACTIVITY.LOG", log_of_run(1));  // 203 bytes: a short log, all its head
  ASSERT_EQ(archive_run(board).status, 0);
  // Four runs make 812 bytes, long enough for a head shorter than the log: 546 bytes, up to the
  // end of the third run's caller line. The short log of run 1 covers the other branch, where the
  // head is the whole log.
  const std::string night = log_of_run(3) + log_of_run(4) + log_of_run(5) + log_of_run(6);
  board.write("ACTIVITY.LOG", night);
  ASSERT_EQ(archive_run(board).status, 0);
  const std::string history = board.read("vostrel.hst");
  const std::string first = "archive/" + today() + "/ACTIVITY.LOG";
  const std::string second = "archive/" + today() + ".2/ACTIVITY.LOG";
  struct Case {
    const char* what;
    std::string log;
    std::string err;
  };
  // The sizes choose the cases. The first log has 203 + 133 = 336 bytes, the second 812 + 133 =
  // 945, and both start with a whole archived log. The third has 609, shorter than the archived
  // 812 but with the same 546-byte head. The fourth has 812 again and shares the head, but its
  // last 203 bytes differ, so it is neither a copy, a grown copy nor a beginning.
  const Case cases[] = {
      {"the short log and one call more", log_of_run(1) + log_of_run(2).substr(70),
       "Cannot archive ACTIVITY.LOG: it begins with the bytes of " + first +
           ", counted before (a grown copy of it): counting it would count those calls twice; "
           "nothing counted\n"},
      {"the long night and one call more", night + log_of_run(7).substr(70),
       "Cannot archive ACTIVITY.LOG: it begins with the bytes of " + second +
           ", counted before (a grown copy of it): counting it would count those calls twice; "
           "nothing counted\n"},
      {"the long night's first three runs", night.substr(0, size_t{3} * 203),
       "Cannot archive ACTIVITY.LOG: it is the beginning of " + second +
           ", counted before: counting it would count those calls twice; nothing counted\n"},
      {"the long night's head and other calls after it, as long",
       night.substr(0, size_t{3} * 203) + log_of_run(9),
       "Cannot archive ACTIVITY.LOG: it begins with the same bytes as " + second +
           ", counted before: counting it would count those calls twice; nothing counted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the log of the case before, which the refused run left in the board.
    board.write("ACTIVITY.LOG", c.log);
    const std::vector<std::string> names = board.names();
    const RunResult run = archive_run(board);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, on_board(board, c.err));
    expect_untouched(board, names, history);
    const RunResult check =
        test_support::run_command({VOSTREL_BIN, "--check", "--archive", "archive"}, board.path());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, run.err) << "--check did not say the run's refusal";
  }

  // An archive of an older vostrel lists no heads: only an exact copy is known again.
  as_version_2(board, "archive/" + today());
  as_version_2(board, "archive/" + today() + ".2");
  board.write("ACTIVITY.LOG", night);
  RunResult run = archive_run(board);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            on_board(board, "Cannot archive ACTIVITY.LOG: its bytes were counted before, as " +
                                second + "; move it away; nothing counted\n"));
  // With the heads gone from both manifests, the first three runs of the night are no longer
  // recognised and are counted again. The expected history therefore holds 3, 4 and 5 twice: this
  // fixes the limit of what an old archive can tell.
  board.write("ACTIVITY.LOG", night.substr(0, size_t{3} * 203));
  run = archive_run(board);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(board.read("vostrel.hst"), encode_record(counts_of({1, 3, 4, 5, 6, 3, 4, 5})));
}

// A directory begun under one manifest version must be finished by a newer program, and the result
// must be readable in turn. The third run proves the second part, since it has to read the
// finished manifest to know what was counted.
TEST(ArchiveRun, ARunOfAnOlderVostrelCutShortIsFinishedAndReadAgain) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("ACTIVITY.LOG", log_of_run(1));
  ASSERT_EQ(archive_run(board).status, 0);
  // As a vostrel of manifest version 2 leaves a run cut short after it saved the history.
  const std::string run_dir = "archive/" + today();
  as_version_2(board, run_dir);
  std::string manifest = board.read(run_dir + "/MANIFEST");
  // The missing last line is what marks a run as cut short. rfind must find it: given npos, erase
  // would throw and end the test.
  manifest.erase(manifest.rfind("complete\n"));
  board.write(run_dir + "/MANIFEST", manifest);
  // The history on the board stays the one saved by the run, so the log is in the state between
  // being counted and being moved. The next run must move it without counting it; the final {1, 2}
  // would otherwise hold run 1 twice.
  fs::rename(board.file(run_dir + "/ACTIVITY.LOG"), board.file("ACTIVITY.LOG"));
  RunResult run = archive_run(board);
  ASSERT_EQ(run.status, 0) << run.err;
  // Its log has no head in the manifest now marked complete, which the next run reads.
  EXPECT_NE(board.read(run_dir + "/MANIFEST").find("\t3\t-\t-\ncomplete\n"), std::string::npos)
      << board.read(run_dir + "/MANIFEST");
  board.write("ACTIVITY.LOG", log_of_run(2));
  run = archive_run(board);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(board.read("vostrel.hst"), encode_record(counts_of({1, 2})));
}

// A plain run can warn and still count, but an archiving run goes unwatched and moves the logs
// away, so a warning about wrong figures stops it first. The warning is printed before the
// refusal, which refers to it as "above".
TEST(ArchiveRun, AWarningThatFiguresWouldBeWrongRefusesBeforeCounting) {
  // A backup log is counted a second time, a DOS report path goes to a file of that name.
  struct Case {
    const char* what;
    std::string config;
    std::string extra_log;
    std::string warning;
  };
  const Case cases[] = {
      {"a backup log", kThreeProtocolConfig, "ACTIVITY.OLD",
       "warning: ACTIVITY.OLD will be read and counted like every log; move it away if it was "
       "counted before\n"},
      {"a DOS report path",
       "Test Board\r\nC:\\WC30\\DISP\\STATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nXmodem\r\n", "",
       "warning: the report path looks like a DOS path (a drive letter or backslashes): on Linux "
       "it is one file name in the board's directory; write the report's Linux path on line 2 of "
       "vostrel.cfg, for example /home/bbs/display/STATS.BBS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir board;
    board.write("vostrel.cfg", c.config);
    // An existing history of another run lets expect_untouched tell a history left alone from one
    // written anew.
    board.write("vostrel.hst", encode_record(counts_of({4})));
    board.write("ACTIVITY.LOG", log_of_run(1));
    if (!c.extra_log.empty()) board.write(c.extra_log, log_of_run(2));
    const std::vector<std::string> names = board.names();
    const RunResult run = archive_run(board);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              on_board(board, c.warning + "--archive counts nothing while a warning above says "
                                          "figures would be counted wrong or lost\n"));
    expect_untouched(board, names, encode_record(counts_of({4})));
  }
}

TEST(ArchiveRun, AQuietRunLeavesOutTheWarningsOfHowTheReportLooks) {
  // Cron mails whatever a nightly run says on standard error: on a good night, nothing.
  struct Case {
    const char* what;
    std::string config;
    StatsRecord history;
    std::string warning;
  };
  StatsRecord many_samples = counts_of({4});
  // A value above the limit of 100 that the warning names, placed in the history because no test
  // log holds a sample. The warning quotes both the position and the value, so a change here must
  // be made in its text too.
  many_samples.cps_samples[0][0] = 150;
  const Case cases[] = {
      {"a board name of 50 characters",
       "Springfield Nights Bulletin Board and File Library\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15"
       "\r\nXmodem\r\n",
       counts_of({4}),
       "warning: the board name has 50 characters, more than 44: the report's lines grow past 80 "
       "columns; shorten the board name on line 1 of vostrel.cfg to 44 characters\n"},
      {"a colour of the background",
       "Test Board\r\nSTATS.BBS\r\n1\r\n1\r\n14\r\n7\r\n15\r\nXmodem\r\n", counts_of({4}),
       "warning: line 4 (frames) is 1, the same as the background on line 3: that text does not "
       "show; choose another colour for that line or for the background\n"},
      {"sample counts above 100", kThreeProtocolConfig, many_samples,
       "warning: sample counts above 100 (a run keeps at most 100): cps_samples[0][0] 150; nothing "
       "to do: the next run keeps at most 100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Captures c by reference, which is sound because the lambda is used within the same pass of
    // the loop. Every board gets the same three files, so a difference between their histories can
    // only come from the options of the run.
    const auto board_of = [&c](const TempDir& dir) {
      dir.write("vostrel.cfg", c.config);
      dir.write("vostrel.hst", encode_record(c.history));
      dir.write("ACTIVITY.LOG", log_of_run(1));
    };
    // Without --quiet every run says it, as --check does; their history is the reference.
    TempDir plain, check, archived, quiet, nightly;
    for (const TempDir* dir : {&plain, &check, &archived, &quiet, &nightly}) board_of(*dir);
    const RunResult by_hand = plain_run(plain);
    EXPECT_EQ(by_hand.status, 0) << by_hand.err;
    EXPECT_EQ(by_hand.err, kAnalyserBanner + on_board(plain, c.warning));
    const RunResult checked = test_support::run_command({VOSTREL_BIN, "--check"}, check.path());
    EXPECT_EQ(checked.status, 0);
    // The leading newline requires the warning to start a line of its own in the output of
    // --check, which goes to standard output and not, as in a run, to standard error. The exit
    // status stays 0: such a warning is no refusal.
    EXPECT_NE(checked.out.find("\n" + c.warning), std::string::npos) << checked.out;
    const RunResult loud = archive_run(archived, "archive", false);
    EXPECT_EQ(loud.status, 0) << loud.err;
    EXPECT_EQ(loud.err, kAnalyserBanner + on_board(archived, c.warning));

    const RunResult alone = test_support::run_command({VOSTREL_BIN, "--quiet"}, quiet.path());
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(quiet.read("vostrel.hst"), plain.read("vostrel.hst"));
    const RunResult run = archive_run(nightly);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, summary_of_one_log(real_path(nightly.path()) + "/archive", today()));
    // Leaving out the warning must not change the counting. The plain board, which did say the
    // warning, supplies the history for the quiet and the archiving boards.
    EXPECT_EQ(nightly.read("vostrel.hst"), plain.read("vostrel.hst"));
    EXPECT_EQ(archived.read("vostrel.hst"), plain.read("vostrel.hst"));
  }
}

// Both kinds of warning apply at once, so this shows that --quiet sorts them one by one. An exact
// comparison of standard error proves that the 50-character name goes unmentioned while the backup
// log is reported.
TEST(ArchiveRun, AQuietRunStillSaysTheWarningsOfFigures) {
  // A long name and a backup log: the one that changes the figures is said, and refuses an
  // --archive run.
  const std::string figures =
      "warning: ACTIVITY.OLD will be read and counted like every log; move it away if it was "
      "counted before\n";
  TempDir quiet, nightly;
  for (const TempDir* dir : {&quiet, &nightly}) {
    dir->write(
        "vostrel.cfg",
        "Springfield Nights Bulletin Board and File Library\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n"
        "7\r\n15\r\nXmodem\r\n");
    dir->write("ACTIVITY.LOG", log_of_run(1));
    dir->write("ACTIVITY.OLD", log_of_run(2));
  }
  const RunResult alone = test_support::run_command({VOSTREL_BIN, "--quiet"}, quiet.path());
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, on_board(quiet, figures));
  // Counted, as a plain run always counts it.
  EXPECT_EQ(quiet.read("vostrel.hst"), encode_record(counts_of({1, 2})));
  const std::vector<std::string> names = nightly.names();
  const RunResult run = archive_run(nightly);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            on_board(nightly, figures + "--archive counts nothing while a warning above says "
                                        "figures would be counted wrong or lost\n"));
  EXPECT_EQ(nightly.names(), names);
}

// Without this refusal a forgotten DIR would take the next option as a directory name and archive
// the logs there. The status is 2 for a wrong command line, against 1 for a run refused by the
// state of the board.
TEST(ArchiveRun, AnOptionWordAsDirIsRefusedAndNothingIsMade) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("ACTIVITY.LOG", log_of_run(1));
  const std::vector<std::string> names = board.names();
  const RunResult run =
      test_support::run_command({VOSTREL_BIN, "--archive", "--quiet"}, board.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "vostrel: '--archive' needs DIR after it, not '--quiet'; write ./--quiet for a "
            "directory of that name (see vostrel --help)\n");
  EXPECT_EQ(board.names(), names);  // no ./--quiet, no history, the log where it was
}

TEST(ArchiveRun, TheLastRunNumberOfTheDayDoesNotBlockIt) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  const std::string day = today();
  // An empty directory with the highest number. A rule of "highest number plus one" would find no
  // name left, whereas the lowest free name gives the bare date and then ".2". The directory must
  // also survive untouched, though it holds no manifest.
  fs::create_directories(board.file("archive/" + day + ".999999"));
  const std::string archive = real_path(board.path()) + "/archive";
  // The lowest free numbers of the day, in turn.
  for (const std::string& name : {day, day + ".2"}) {
    SCOPED_TRACE(name);
    board.write("ACTIVITY.LOG", log_of_run(name == day ? 1 : 2));
    const RunResult run = archive_run(board);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, summary_of_one_log(archive, name));
    EXPECT_EQ(board.read("archive/" + name + "/ACTIVITY.LOG"), log_of_run(name == day ? 1 : 2));
  }
  if (today() != day) GTEST_SKIP() << "the day changed during the runs";
  EXPECT_EQ(names_in(board.file("archive")),
            (std::vector<std::string>{day, day + ".2", day + ".999999"}));
  EXPECT_TRUE(names_in(board.file("archive/" + day + ".999999")).empty());
}

// A board program may still write to its log while the run works. The bytes that arrive between
// counting and moving cannot be counted any more, so they have to be kept and reported, not lost.
TEST(ArchiveRun, ALogThatGrewBeforeItsMoveIsSaidAndMarkedInTheManifest) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  const std::string log = log_of_run(1);
  board.write("ACTIVITY.LOG", log);
  // The board writes a line just before the run moves the log, after its last check.
  const std::string late = "11:50 CALLER LATE (Anytown) at 2400 bps on node 1\r\n";
  // The preloaded library appends the text of GROW_ON_MOVE when the log is moved, which makes the
  // moment repeatable. env sets the variables for this command alone. The ASAN options matter in a
  // build with AddressSanitizer, which otherwise stops when another library is loaded ahead of its
  // runtime.
  const RunResult run = test_support::run_command(
      {"env", std::string("LD_PRELOAD=") + GROW_ON_MOVE_LIB, "GROW_ON_MOVE=" + late,
       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", VOSTREL_BIN, "--quiet", "--archive",
       "archive"},
      board.path());
  const std::string run_dir = "archive/" + today();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, summary_of_one_log(real_path(board.path()) + "/archive", today()));
  EXPECT_EQ(run.err, on_board(board, "ACTIVITY.LOG grew by " + std::to_string(late.size()) +
                                         " bytes after it was counted: they are archived "
                                         "uncounted in " +
                                         run_dir + "/ACTIVITY.LOG, and its manifest says so\n"));
  // Counted as it was; archived as it is.
  EXPECT_EQ(board.read("vostrel.hst"), encode_record(counts_of({1})));
  EXPECT_EQ(board.read(run_dir + "/ACTIVITY.LOG"), log + late);
  // The log line keeps the 203 bytes and the hash that were counted, although the archived file
  // now has 254. The history fields read "none" and the hash of the new history, as this was the
  // board's first run.
  std::string manifest = expected_manifest(board, "", board.read("vostrel.hst"),
                                           manifest_log_line("ACTIVITY.LOG", log, 3), false);
  // Its grown line before the last, "complete".
  manifest.insert(manifest.size() - 9,
                  "grown\tACTIVITY.LOG\t" + std::to_string(log.size() + late.size()) + "\n");
  EXPECT_EQ(board.read(run_dir + "/MANIFEST"), manifest);

  // --check lists it, and an archived log that changed since as well.
  board.write("ACTIVITY.LOG", log_of_run(2));
  ASSERT_EQ(archive_run(board).status, 0);
  // Changes the second archived log behind the program's back, with no grown line in its manifest.
  // --check must word the two cases differently, although both files have 254 bytes against 203
  // listed.
  board.write(run_dir + ".2/ACTIVITY.LOG", log_of_run(2) + late);
  const RunResult check =
      test_support::run_command({VOSTREL_BIN, "--check", "--archive", "archive"}, board.path());
  // A size that differs is reported but does not make --check fail, since it does not stop the
  // next run.
  EXPECT_EQ(check.status, 0) << check.err;
  const std::string size = std::to_string(log.size() + late.size());
  EXPECT_NE(check.out.find("  size differs   " + run_dir + "/ACTIVITY.LOG has " + size +
                           " bytes, of which its run counted " + std::to_string(log.size()) +
                           ": it grew after it was counted, as its manifest says\n"
                           "  size differs   " +
                           run_dir + ".2/ACTIVITY.LOG has " + size + " bytes, its manifest lists " +
                           std::to_string(log.size()) + "\n"),
            std::string::npos)
      << check.out;
}

// First reads what --check foretells and then makes the run, so that the forecast is held against
// what happens: the leftover goes, two logs are moved, and ".2" is the directory used.
TEST(ArchiveRun, CheckShowsWhatTheNextRunDoes) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("ACTIVITY.LOG", log_of_run(1));
  ASSERT_EQ(archive_run(board).status, 0);
  // Left by a run killed while it made its directory; two more logs.
  fs::create_directories(board.file("archive/.vostrel-run.a1b2c3"));
  board.write("archive/.vostrel-run.a1b2c3/MANIFEST", "half written");
  board.write("ACTIVITY.001", log_of_run(2));
  board.write("ACTIVITY.002", log_of_run(3));
  const RunResult check =
      test_support::run_command({VOSTREL_BIN, "--check", "--archive", "archive"}, board.path());
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("Archive          archive: no run there was cut short\n"
                           "  left over      the next --archive run removes "
                           "archive/.vostrel-run.a1b2c3, left half made by a run cut short\n"
                           "  next run       the next --archive run counts 2 logs and moves them "
                           "into archive/" +
                           today() + ".2\n"),
            std::string::npos)
      << check.out;
  EXPECT_TRUE(board.exists("archive/.vostrel-run.a1b2c3/MANIFEST"));  // --check changes nothing

  const RunResult run = archive_run(board);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(names_in(board.file("archive")), (std::vector<std::string>{today(), today() + ".2"}));
  EXPECT_EQ(names_in(board.file("archive/" + today() + ".2")),
            (std::vector<std::string>{"ACTIVITY.001", "ACTIVITY.002", "MANIFEST", "vostrel.hst",
                                      "vostrel.hst.after"}));
}

// A board with one run archived and one more log: the state a run leaves just before it puts
// its history in place, or just after, made by hand from a run that completed.
struct CutShort {
  // As constructed, vostrel.hst equals history_after, so the state is the one after the history
  // was saved. A test that wants the state before it writes history_before over vostrel.hst. No
  // vostrel.arc marker is written here.
  TempDir board;
  std::string run_dir;
  std::string history_before;  // of the completed run
  std::string history_after;
  std::string log = log_of_run(1);

  // Uses EXPECT and not ASSERT, because the return in ASSERT does not compile in a constructor.
  // The history starts with run 5 so that before and after are both real files with different
  // hashes.
  CutShort() {
    board.write("vostrel.cfg", kThreeProtocolConfig);
    board.write("vostrel.hst", encode_record(counts_of({5})));
    history_before = board.read("vostrel.hst");
    board.write("ACTIVITY.LOG", log);
    const RunResult run = archive_run(board);
    EXPECT_EQ(run.status, 0) << run.err;
    history_after = board.read("vostrel.hst");
    run_dir = "archive/" + today();
    // The log back in the board and the manifest without its last line: cut short after
    // the history was saved, before the log was moved.
    fs::rename(board.file(run_dir + "/ACTIVITY.LOG"), board.file("ACTIVITY.LOG"));
    std::string manifest = board.read(run_dir + "/MANIFEST");
    // Guards the cut on the next line: if the manifest ended otherwise, removing 9 bytes would
    // damage another line and the tests would fail for a misleading reason.
    EXPECT_EQ(manifest.substr(manifest.size() - 9), "complete\n");
    board.write(run_dir + "/MANIFEST", manifest.substr(0, manifest.size() - 9));
  }
};

// vostrel.hst matches the manifest's history-after, which proves that the log was counted. What
// remains is to move it and mark the manifest complete. The summary says that no log was counted,
// though one was moved, because it speaks of the new run.
TEST(ArchiveRun, ARunCutShortAfterItSavedTheHistoryIsFinished) {
  CutShort state;
  const RunResult run = archive_run(state.board);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, on_board(state.board, "Finished the --archive run of archive/" + today() +
                                               ", cut short after it saved the history: moved 1 "
                                               "log into it\n"));
  EXPECT_EQ(run.out, "Counted no log; nothing archived\n");
  EXPECT_EQ(state.board.read("vostrel.hst"), state.history_after);
  EXPECT_EQ(state.history_after, encode_record(counts_of({1, 5})));
  EXPECT_EQ(state.board.read(state.run_dir + "/ACTIVITY.LOG"), state.log);
  EXPECT_FALSE(state.board.exists("ACTIVITY.LOG"));
  const std::string manifest = state.board.read(state.run_dir + "/MANIFEST");
  EXPECT_EQ(manifest.substr(manifest.size() - 9), "complete\n");
  // Settled once: the next run has nothing more to say.
  const RunResult next = archive_run(state.board);
  EXPECT_EQ(next.err, "");
}

TEST(ArchiveRun, ARunCutShortBeforeItSavedTheHistoryIsTakenAway) {
  CutShort state;
  // Now vostrel.hst matches history-before, so the counts of the cut run were lost and its log has
  // to be counted again. Removing its directory frees the bare date, and the new run takes that
  // name instead of ".2".
  state.board.write("vostrel.hst", state.history_before);
  const RunResult run = archive_run(state.board);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, on_board(state.board, "Took away archive/" + today() +
                                               ": its --archive run was cut short before it saved "
                                               "the history, so its logs are counted now\n"));
  // The same log counted once, into a directory of this run.
  EXPECT_EQ(run.out, "Counted 1 log, 3 lines; archived in " + real_path(state.board.path()) +
                         "/archive/" + today() + "\n");
  EXPECT_EQ(state.board.read("vostrel.hst"), state.history_after);
  EXPECT_EQ(state.board.read(state.run_dir + "/ACTIVITY.LOG"), state.log);
  EXPECT_EQ(state.board.read(state.run_dir + "/vostrel.hst"), state.history_before);
  // The copy of the history saved by the run taken away went with it: this is this run's.
  EXPECT_EQ(state.board.read(state.run_dir + "/vostrel.hst.after"), state.history_after);
}

TEST(ArchiveRun, CheckSaysWhatTheNextRunDoesWithARunCutShort) {
  CutShort state;
  const std::vector<std::string> argv = {VOSTREL_BIN, "--check", "--archive", "archive"};
  // The last line promises no log and no directory, although ACTIVITY.LOG lies in the board: it
  // belongs to the cut run and will be moved, not counted.
  const std::string line =
      "Archive          archive\n  cut short      the --archive run of archive/" + today() +
      " was cut short after it saved the history; the next "
      "--archive run moves the logs it counted there first\n"
      "  next run       the next --archive run counts no log and makes no directory\n";
  RunResult check = test_support::run_command(argv, state.board.path());
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find(line), std::string::npos) << check.out;
  EXPECT_TRUE(state.board.exists("ACTIVITY.LOG"));  // --check moves nothing

  // A history of run 7 matches neither hash in the manifest, so the program cannot tell whether
  // the log was counted. --check then fails, where it passed for a cut run that the next run can
  // finish.
  state.board.write("vostrel.hst", encode_record(counts_of({7})));
  check = test_support::run_command(argv, state.board.path());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err,
            on_board(state.board, "the --archive run of archive/" + today() +
                                      " was cut short, and vostrel.hst is neither the history "
                                      "before it nor the one it saved: --archive refuses to run "
                                      "until that directory is finished or taken away by hand "
                                      "(see vostrel(1))\n"));

  // Once the run has settled it, nothing is pending.
  state.board.write("vostrel.hst", state.history_after);
  // Puts the history back first, since the run would refuse otherwise. After it, --check must
  // report the archive as settled.
  ASSERT_EQ(archive_run(state.board).status, 0);
  check = test_support::run_command(argv, state.board.path());
  EXPECT_NE(check.out.find("Archive          archive: no run there was cut short\n"),
            std::string::npos)
      << check.out;
}

TEST(ArchiveRun, ARunCutShortIsLeftAloneWhenTheBoardChangedSince) {
  struct Case {
    const char* what;
    bool change_history;
    // Compared with the whole of standard error, not just its beginning.
    std::string err_start;
  };
  const Case cases[] = {
      {"the history changed", true,
       "the --archive run of archive/" + today() +
           " was cut short, and vostrel.hst is neither the history before it nor the one it "
           "saved: --archive refuses to run until that directory is finished or taken away by "
           "hand (see vostrel(1))\n"},
      {"the log grew", false,
       "ACTIVITY.LOG is not the log the --archive run of archive/" + today() +
           " counted before it was cut short (203 bytes then, 206 now); nothing done: see "
           "vostrel(1) on a run cut short\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutShort state;
    if (c.change_history) {
      state.board.write("vostrel.hst", encode_record(counts_of({7})));
    } else {
      // Adds 3 bytes, so the log has 206 against the 203 in the manifest. The history still
      // matches history-after; it is the log that no longer is the one counted, and moving it
      // would archive a call line that no run had counted.
      state.board.write("ACTIVITY.LOG", state.log + "-\r\n");
    }
    const std::vector<std::string> names = state.board.names();
    const std::string history = state.board.read("vostrel.hst");
    // The manifest is compared as well, because marking it complete would hide the cut run from
    // the next one. The checks after the run also make sure that the log was not moved.
    const std::string manifest = state.board.read(state.run_dir + "/MANIFEST");
    const RunResult run = archive_run(state.board);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, on_board(state.board, c.err_start));
    expect_untouched(state.board, names, history);
    EXPECT_EQ(state.board.read(state.run_dir + "/MANIFEST"), manifest);
    EXPECT_FALSE(state.board.exists(state.run_dir + "/ACTIVITY.LOG"));
  }
}

// The windows around the board's marker of a run killed, made by hand: the marker stands, a
// plain run refuses and changes nothing, and the next --archive run settles what it finds and
// removes the marker.
TEST(ArchiveRun, TheMarkerOfARunCutShortStandsUntilTheNextArchiveRunSettlesIt) {
  // Three lines: a heading with its version, the archive as a resolved absolute path, and the
  // run's directory name. The path must be absolute for a plain run, which is given no --archive
  // and learns from this file which run is pending.
  const auto marker_of = [](const TempDir& board) {
    return "# vostrel --archive run not settled 1\narchive\t" + real_path(board.path()) +
           "/archive\nrun\t" + today() + "\n";
  };
  struct Case {
    const char* name;
    // Called on an empty board, so it writes the configuration too. It returns nothing, which the
    // ASSERT inside two of the functions requires.
    std::function<void(TempDir&)> left;  // the board as the killed run left it
    std::string err;                     // what the next --archive run says
    std::string history;                 // the history it leaves
  };
  const std::string once = encode_record(counts_of({1}));
  const Case cases[] = {
      {"killed while it made its directory",
       [&](TempDir& board) {
         board.write("vostrel.cfg", kThreeProtocolConfig);
         board.write("ACTIVITY.LOG", log_of_run(1));
         fs::create_directories(board.file("archive/.vostrel-run.a1b2c3"));
         board.write("archive/.vostrel-run.a1b2c3/MANIFEST", "half written");
         // The marker names a run directory that does not exist yet: the run was killed while it
         // still worked in the directory with the dot. Nothing was counted, so the next run counts
         // the log without a word about a cut run.
         board.write("vostrel.arc", marker_of(board));
       },
       "", once},
      {"killed before it put the history in place",
       [&](TempDir& board) {
         // A run that completed, made back into one cut short before its history's rename.
         board.write("vostrel.cfg", kThreeProtocolConfig);
         board.write("vostrel.hst", encode_record(counts_of({5})));
         board.write("ACTIVITY.LOG", log_of_run(1));
         ASSERT_EQ(archive_run(board).status, 0);
         const std::string run_dir = "archive/" + today();
         fs::rename(board.file(run_dir + "/ACTIVITY.LOG"), board.file("ACTIVITY.LOG"));
         const std::string manifest = board.read(run_dir + "/MANIFEST");
         board.write(run_dir + "/MANIFEST", manifest.substr(0, manifest.size() - 9));
         // Puts back the history from before the run. Together with the log returned to the board
         // and the manifest without its last line, this gives the state just before the rename.
         board.write("vostrel.hst", encode_record(counts_of({5})));
         board.write("vostrel.arc", marker_of(board));
       },
       "Took away archive/" + today() +
           ": its --archive run was cut short before it saved the history, so its logs are "
           "counted now\n",
       encode_record(counts_of({1, 5}))},
      {"killed after its last log was moved, before it removed the marker",
       [&](TempDir& board) {
         board.write("vostrel.cfg", kThreeProtocolConfig);
         board.write("ACTIVITY.LOG", log_of_run(1));
         ASSERT_EQ(archive_run(board).status, 0);
         // The manifest is complete and the log is in the archive, so the marker is all that is
         // left. The next run has nothing to count and must leave the history at one call.
         board.write("vostrel.arc", marker_of(board));
       },
       "", once},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    c.left(board);
    // A failed ASSERT within left ends just that function, so the loop has to ask for it. Going on
    // with a half-prepared board would give failures that say nothing about the program.
    if (HasFatalFailure()) return;
    const std::string history = board.exists("vostrel.hst") ? board.read("vostrel.hst") : "";
    // A plain run in this state could count a log that the cut run had already counted. It must
    // refuse with status 1, name the run from the marker and leave the history alone, which also
    // means creating none in the first case.
    const RunResult plain = plain_run(board);
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("vostrel.arc: the --archive run of " + real_path(board.path()) +
                             "/archive/" + today() + " was cut short and is not settled"),
              std::string::npos)
        << plain.err;
    EXPECT_EQ(board.exists("vostrel.hst") ? board.read("vostrel.hst") : "", history);

    // Runs on the same board after the refused plain run, which shows that the refusal left the
    // state fit to be settled. In each case the log ends up out of the board and the marker is
    // gone.
    const RunResult run = archive_run(board);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.err.empty() ? "" : on_board(board, c.err));
    EXPECT_EQ(board.read("vostrel.hst"), c.history);
    EXPECT_FALSE(board.exists("vostrel.arc"));
    EXPECT_FALSE(board.exists("ACTIVITY.LOG"));
  }
}

}  // namespace
}  // namespace vostrel
