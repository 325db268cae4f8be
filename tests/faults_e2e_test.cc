// What the programs leave behind when things go wrong while they run: a full disk, a kill at
// any moment, a log that vanishes under the analyser, a history that is a link, and two runs
// at once on one board.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analyser/run.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel::e2e {
namespace {

#ifdef VOSTREL_ADDRESS_SANITIZED
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kInUse =
    "vostrel.hst is in use by another vostrel or vostedit run; try again when it has ended\n";
const std::string kNoSpace = "No space left on device";
const std::string kEnterEverywhere(kEditorFields, '\r');

// Preloaded libraries work in sanitizer builds only when the runtime does not insist on
// coming first.
const std::string kAsanOptions = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";

std::vector<std::string> with_preload(const std::string& libraries,
                                      const std::string& fail_match = "") {
  std::vector<std::string> prefix = {"env", "LD_PRELOAD=" + libraries, kAsanOptions};
  if (!fail_match.empty()) prefix.push_back("FAIL_WRITE_MATCH=" + fail_match);
  return prefix;
}

// Reports of runs made in different minutes differ only in their "Created on" lines.
const std::string kSomeMinute = "Created on 05/03/1994 at 09:07";

// One call at 2400 bps with MNP on a Tuesday at 13:05, ended normally.
const std::string kCall =
    "13:05 Tue, 01 Mar 94  JOHN DOE (Anytown) at 2400 bps on node 1\r\n"
    "  * 8 Databits:YES ANSI Detected:YES MNP:YES\r\n"
    "13:40 JOHN DOE logged off NORMALLY  Time Logged: 35 min\r\n";

StatsRecord with_calls(StatsRecord r, int32_t calls) {
  r.total_calls += calls;
  r.calls_2400 += calls;
  r.calls_8bit += calls;
  r.calls_ansi += calls;
  r.calls_mnp += calls;
  r.logoff_normal += calls;
  r.calls_by_hour[13] += calls;
  r.calls_by_weekday[1] += calls;
  return r;
}

StatsRecord old_record() {
  StatsRecord r;
  r.total_calls = 41;
  r.reserved_speed = 12345;
  r.calls_by_weekday[6] = 41;
  return r;
}

const std::string kOldReport = "@CLS@the report of last night\r\n@PAUSE@\r\n";

// A board with last night's history and report and one call in its log.
void set_up_board(const TempDir& dir) {
  dir.write("vostrel.cfg", kThreeProtocolConfig);
  dir.write("vostrel.hst", encode_record(old_record()));
  dir.write("STATS.BBS", kOldReport);
  dir.write("activity.002", kCall);
}

// A log of NUL bytes that takes no disk space but takes the analyser a while to read.
void write_sparse_log(const TempDir& dir, const std::string& name, uintmax_t bytes) {
  dir.write(name, "");
  fs::resize_file(dir.file(name), bytes);
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool has_exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Waits up to timeout for a started program to end; kills it when it does not.
RunResult finish_within(StartedProgram& started, milliseconds timeout, bool& in_time) {
  const auto end = Clock::now() + timeout;
  while (!has_exited(started.pid) && Clock::now() < end)
    std::this_thread::sleep_for(milliseconds(1));
  in_time = has_exited(started.pid);
  if (!in_time) kill(started.pid, SIGKILL);
  return finish_program(started);
}

// True once the process has the file open, false when it ends or the time is up first.
bool wait_until_open(pid_t pid, const std::string& path, milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  while (Clock::now() < end && !has_exited(pid)) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      std::error_code link_ec;
      if (fs::read_symlink(it->path(), link_ec) == path) return true;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

// True once the program has written something to its standard output.
bool wait_for_output(const StartedProgram& started, milliseconds timeout) {
  pollfd fd = {started.stdout_fd, POLLIN, 0};
  return poll(&fd, 1, static_cast<int>(timeout.count())) == 1 && (fd.revents & POLLIN);
}

// --- A write fails: the disk is full -------------------------------------------------------

TEST(WriteFault, AnalyserKeepsTheOldFileOfTheFailedWrite) {
  // The report of an undisturbed run over the same board, for comparison.
  TempDir clean;
  set_up_board(clean);
  const RunResult reference = run_program(VOSTREL_BIN, clean.path());
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string new_report = with_created(clean.read("STATS.BBS"), kSomeMinute);
  ASSERT_NE(new_report, kOldReport);

  struct Case {
    const char* match;
    std::string message;
  };
  // Both new files are written before either is put in place: whichever write fails, the
  // board keeps its old history and its old report together.
  const Case cases[] = {
      {"vostrel.hst", "Cannot write output file vostrel.hst: " + kNoSpace + "\n"},
      {"STATS.BBS", "Cannot write output file STATS.BBS: " + kNoSpace + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.match);
    TempDir dir;
    set_up_board(dir);
    const std::set<std::string> before = names_in(dir.path());
    const RunResult run =
        run_program(VOSTREL_BIN, dir.path(), "", with_preload(FAIL_WRITE_LIB, c.match));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(kAnalyserBanner) + on_board(dir, c.message));
    EXPECT_EQ(dir.read("vostrel.hst"), encode_record(old_record()));
    EXPECT_EQ(dir.read("STATS.BBS"), kOldReport);
    EXPECT_EQ(names_in(dir.path()), before);  // no temporary file left
  }
}

// --- A rename fails after the history is saved -------------------------------------------

// The run took effect with the history's rename; a failure after it must not read as "nothing
// happened" (status 1), or a sysop would run again and count the night twice.
TEST(RenameFault, ReportNotPutInPlaceAfterTheHistoryIsSavedHasAStatusOfItsOwn) {
  TempDir dir;
  set_up_board(dir);
  std::vector<std::string> prefix = with_preload(FAIL_WRITE_LIB);
  prefix.push_back("FAIL_RENAME_MATCH=STATS.BBS");
  const RunResult run = run_program(VOSTREL_BIN, dir.path(), "", prefix);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, std::string(kAnalyserBanner) +
                         on_board(dir,
                                  "The logs were counted and the history saved, but the report "
                                  "was not written: Cannot write output file STATS.BBS: "
                                  "Input/output error; vostrel --report writes it\n"));
  const std::string counted = dir.read("vostrel.hst");
  EXPECT_NE(counted, encode_record(old_record()));
  EXPECT_EQ(dir.read("STATS.BBS"), kOldReport);
  // As the message says: the report from the history as it now stands, nothing counted again.
  const RunResult report = test_support::run_command({VOSTREL_BIN, "--report"}, dir.path());
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(dir.read("vostrel.hst"), counted);
  EXPECT_NE(dir.read("STATS.BBS"), kOldReport);
}

TEST(RenameFault, AnArchiveRunLeftUnfinishedIsFinishedByTheNext) {
  TempDir dir;
  set_up_board(dir);
  std::vector<std::string> prefix = with_preload(FAIL_WRITE_LIB);
  prefix.push_back("FAIL_RENAME_MATCH=STATS.BBS");
  prefix.insert(prefix.end(), {VOSTREL_BIN, "--quiet", "--archive", "archive"});
  const RunResult run = test_support::run_command(prefix, dir.path());
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(
      run.err.starts_with(on_board(dir,
                                   "The logs were counted and the history saved, but the report "
                                   "was not written: ")))
      << run.err;
  const std::string counted = dir.read("vostrel.hst");
  const RunResult next =
      test_support::run_command({VOSTREL_BIN, "--quiet", "--archive", "archive"}, dir.path());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(dir.read("vostrel.hst"), counted) << "a log was counted twice";
  EXPECT_NE(dir.read("STATS.BBS"), kOldReport);
}

TEST(WriteFault, EditorKeepsTheOldHistory) {
  TempDir dir;
  set_up_board(dir);
  const std::set<std::string> before = names_in(dir.path());
  const RunResult run = run_program(VOSTEDIT_BIN, dir.path(), "42" + kEnterEverywhere,
                                    with_preload(FAIL_WRITE_LIB, "vostrel.hst"));
  EXPECT_EQ(run.status, 1);
  // The banner ends with an empty line; the message is the one line after it.
  EXPECT_TRUE(ends_with(
      run.err, "\n\n" + on_board(dir, "Cannot write output file vostrel.hst: " + kNoSpace + "\n")))
      << run.err;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(old_record()));
  EXPECT_EQ(names_in(dir.path()), before);
}

// --- Memory runs out while helper threads read ------------------------------------------

TEST(MemoryFault, MainThreadBufferRefusedWhileHelpersReadEndsTheRunWithOneLine) {
  // A large log is read by the main thread and helpers, each with a buffer of its own; the
  // main thread starts the helpers first and then asks for its buffer, so that is the request
  // refused while they are there.
  if (kAddressSanitized)
    GTEST_SKIP() << "the sanitizer's allocator, linked into the program, answers aligned_alloc "
                    "before any preloaded library";
  cpu_set_t usable;
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  if (CPU_COUNT(&usable) < 2) GTEST_SKIP() << "one processor: a log is read on one thread";
  TempDir dir;
  set_up_board(dir);
  // Four megabytes a thread make it worth one: 32 MiB take eight on a machine with as many.
  write_sparse_log(dir, "activity.003", uintmax_t{32} << 20);
  const std::set<std::string> before = names_in(dir.path());
  TempDir outside;  // the note of the preloaded library, off the board
  const std::string note = outside.file("threads");
  // A buffer for a block of a large log is 268 KiB; the runtime's requests stay far below.
  const RunResult run = run_program(VOSTREL_BIN, dir.path(), "",
                                    {"env", std::string("LD_PRELOAD=") + FAIL_ALLOC_LIB,
                                     "FAIL_ALLOC_FROM=262144", "FAIL_ALLOC_NOTE=" + note});
  // The refusal came while the helpers were there.
  ASSERT_TRUE(outside.exists("threads")) << "no buffer was refused";
  EXPECT_GE(std::stol(outside.read("threads")), 2);
  EXPECT_EQ(run.status, 1);  // not ended by the runtime (134)
  EXPECT_EQ(run.err, std::string(kAnalyserBanner) +
                         on_board(dir, "vostrel: out of memory; nothing saved\n"));
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(old_record()));
  EXPECT_EQ(dir.read("STATS.BBS"), kOldReport);
  // The same names, logs kept: no temporary file, no core.
  EXPECT_EQ(names_in(dir.path()), before);
}

// --- Killed at any moment ------------------------------------------------------------------

TEST(KilledRun, HistoryAndReportAreEachOldOrNewNeverPartial) {
  // Sized so that one run takes about this long on the machine at hand, sanitizers or not.
  const milliseconds target(150);
  // The median of three runs from last night's state: the first run after a big log was
  // written also pays for flushing it to disk, with the fsync of its saves.
  auto run_time = [&](const TempDir& where) {
    std::vector<int64_t> times;
    for (int i = 0; i < 3; ++i) {
      where.write("vostrel.hst", encode_record(old_record()));
      where.write("STATS.BBS", kOldReport);
      const auto start = Clock::now();
      const RunResult run = run_program(VOSTREL_BIN, where.path());
      times.push_back(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
      EXPECT_EQ(run.status, 0) << run.err;
    }
    std::sort(times.begin(), times.end());
    return std::max<int64_t>(times[1], 1);
  };
  auto log_of = [](int32_t calls) {
    std::string log;
    log.reserve(kCall.size() * static_cast<size_t>(calls));
    for (int32_t i = 0; i < calls; ++i) log += kCall;
    return log;
  };

  TempDir reference;
  set_up_board(reference);
  // Twice, since the start-up and the saves do not grow with the log.
  int32_t calls = 20000;
  reference.write("activity.002", log_of(calls));
  int64_t t = run_time(reference);
  for (int step = 0; step < 2; ++step) {
    const int64_t scaled = calls * target.count() / t;
    calls = static_cast<int32_t>(std::clamp<int64_t>(scaled, 20000, 3000000));
    reference.write("activity.002", log_of(calls));
    t = run_time(reference);
  }
  ASSERT_FALSE(HasFailure());
  const std::string old_history = encode_record(old_record());
  const std::string new_history = reference.read("vostrel.hst");
  ASSERT_EQ(new_history, encode_record(with_calls(old_record(), calls)));
  const std::string new_report = with_created(reference.read("STATS.BBS"), kSomeMinute);
  ASSERT_NE(new_report, kOldReport);

  TempDir dir;
  dir.write("vostrel.cfg", kThreeProtocolConfig);
  fs::create_hard_link(reference.file("activity.002"), dir.file("activity.002"));
  dir.write("vostrel.hst", old_history);
  dir.write("STATS.BBS", kOldReport);
  const std::set<std::string> names = names_in(dir.path());

  const unsigned seed = 19940305;
  std::mt19937 random(seed);
  // Half of the kills anywhere in and past the run, half close around its end, where the
  // two saves are. The delays are fractions of the length of the latest runs that ended on
  // their own, which follows the machine's load.
  std::uniform_real_distribution<double> anywhere(0.0, 2.0);
  std::uniform_real_distribution<double> near_end(0.85, 1.15);
  std::vector<int64_t> lengths(3, t * 1000);  // microseconds
  // On a loaded machine fewer kills, within a bounded time.
  constexpr int kKills = 160;
  const auto give_up = Clock::now() + std::chrono::seconds(30);
  int kills = 0;
  int before_save = 0, after_save = 0, history_only = 0, leftovers = 0, uninterrupted = 0;
  for (int i = 0; i < kKills && Clock::now() < give_up && !HasFailure(); ++i, ++kills) {
    SCOPED_TRACE("kill " + std::to_string(i));
    std::vector<int64_t> recent(lengths.end() - 3, lengths.end());
    std::sort(recent.begin(), recent.end());
    const double fraction = i % 2 == 0 ? anywhere(random) : near_end(random);
    const std::chrono::microseconds delay(
        static_cast<int64_t>(fraction * static_cast<double>(recent[1])));
    const auto start = Clock::now();
    StartedProgram run = start_program(VOSTREL_BIN, dir.path());
    while (!has_exited(run.pid) && Clock::now() < start + delay)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (has_exited(run.pid)) {
      lengths.push_back(
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    }
    kill(run.pid, SIGKILL);
    const RunResult ended = finish_program(run);
    EXPECT_TRUE(ended.status == 128 + SIGKILL || ended.status == 0) << ended.err;
    if (ended.status == 0) ++uninterrupted;

    const std::string history = dir.read("vostrel.hst");
    const std::string report = with_created(dir.read("STATS.BBS"), kSomeMinute);
    EXPECT_EQ(history.size(), kRecordSize);
    EXPECT_TRUE(history == old_history || history == new_history);
    EXPECT_TRUE(report == kOldReport || report == new_report) << report.size() << " bytes";
    if (history == new_history) {
      ++after_save;
      // The history is put in place first; a kill before the report's rename leaves the
      // old report, which the next run rewrites.
      if (report == kOldReport) ++history_only;
    } else {
      ++before_save;
      EXPECT_EQ(report, kOldReport);  // the report never runs ahead of the history
    }

    // A killed run may leave its temporary file; nothing else may appear.
    for (const std::string& name : names_in(dir.path())) {
      if (names.count(name)) continue;
      const bool temporary =
          name.rfind(".vostrel.hst.", 0) == 0 || name.rfind(".STATS.BBS.", 0) == 0;
      EXPECT_TRUE(temporary) << name;
      ++leftovers;
      fs::remove(dir.file(name));
    }
    dir.write("vostrel.hst", old_history);
    dir.write("STATS.BBS", kOldReport);
  }
  std::cout << "[ kills    ] seed " << seed << ", " << calls << " calls, run " << t << " ms, "
            << kills << " kills: " << before_save << " before the history save, " << after_save
            << " after (" << history_only << " of them before the report's, " << uninterrupted
            << " runs ended first), " << leftovers << " temporary files left\n";
  EXPECT_GT(before_save, 0);
  EXPECT_GT(after_save, 0);
}

// --- A log vanishes between the search and its opening ------------------------------------

TEST(VanishingLog, RemovedOrReplacedByADirectoryWhileTheFirstIsRead) {
  for (const bool replace_by_directory : {false, true}) {
    SCOPED_TRACE(replace_by_directory ? "replaced by a directory" : "removed");
    TempDir dir;
    set_up_board(dir);
    // A second or more of reading, time enough to take the second log away.
    write_sparse_log(dir, "activity.001", uintmax_t{512} << 20);
    StartedProgram run = start_program(VOSTREL_BIN, dir.path());
    ASSERT_TRUE(wait_until_open(run.pid, dir.file("activity.001"), milliseconds(20000)));
    fs::remove(dir.file("activity.002"));
    if (replace_by_directory) fs::create_directory(dir.file("activity.002"));
    bool in_time = false;
    const RunResult ended = finish_within(run, milliseconds(60000), in_time);
    EXPECT_TRUE(in_time);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, std::string(kAnalyserBanner) + on_board(dir, "Cannot open input file.\n"));
    EXPECT_EQ(ended.out.rfind("Processing activity.001 line :", 0), 0u) << ended.out;
    EXPECT_EQ(ended.out.find("activity.002"), std::string::npos) << ended.out;
    EXPECT_EQ(dir.read("vostrel.hst"), encode_record(old_record()));
    EXPECT_EQ(dir.read("STATS.BBS"), kOldReport);
  }
}

// --- The history is a symbolic link --------------------------------------------------------

void link_history(const TempDir& dir) {
  fs::create_directory(dir.file("data"));
  fs::rename(dir.file("vostrel.hst"), dir.file("data/history.bin"));
  fs::create_symlink("data/history.bin", dir.file("vostrel.hst"));
}

TEST(HistoryLink, AnalyserWritesThroughTheLink) {
  TempDir dir;
  set_up_board(dir);
  link_history(dir);
  const RunResult run = run_program(VOSTREL_BIN, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("vostrel.hst")));
  EXPECT_EQ(fs::read_symlink(dir.file("vostrel.hst")), "data/history.bin");
  EXPECT_EQ(dir.read("data/history.bin"), encode_record(with_calls(old_record(), 1)));
  EXPECT_EQ(names_in(dir.file("data")), std::set<std::string>{"history.bin"});
}

TEST(HistoryLink, EditorWritesThroughTheLink) {
  TempDir dir;
  set_up_board(dir);
  link_history(dir);
  const RunResult run = run_program(VOSTEDIT_BIN, dir.path(), "42" + kEnterEverywhere);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("vostrel.hst")));
  EXPECT_EQ(fs::read_symlink(dir.file("vostrel.hst")), "data/history.bin");
  StatsRecord expected = old_record();
  expected.total_calls = 42;
  EXPECT_EQ(dir.read("data/history.bin"), encode_record(expected));
  EXPECT_EQ(names_in(dir.file("data")), std::set<std::string>{"history.bin"});
}

// --- Two runs at once ----------------------------------------------------------------------

TEST(ConcurrentRuns, AnalyserGivesWayToAnEditorSession) {
  TempDir dir;
  set_up_board(dir);
  const std::set<std::string> names = names_in(dir.path());
  // The sysop sits in the first field: standard input open, nothing typed.
  StartedProgram editor = start_program(VOSTEDIT_BIN, dir.path());
  ASSERT_TRUE(wait_for_output(editor, milliseconds(20000)));

  StartedProgram analyser = start_program(VOSTREL_BIN, dir.path());
  const auto start = Clock::now();
  bool in_time = false;
  const RunResult refused = finish_within(analyser, milliseconds(10000), in_time);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  EXPECT_TRUE(in_time) << "the analyser waited for the lock";
  EXPECT_LT(took.count(), 5000);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, std::string(kAnalyserBanner) + on_board(dir, kInUse));
  EXPECT_EQ(refused.out, "");  // no log was read
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(old_record()));
  EXPECT_EQ(dir.read("STATS.BBS"), kOldReport);
  EXPECT_EQ(names_in(dir.path()), names);
  EXPECT_FALSE(has_exited(editor.pid));

  const RunResult saved = finish_program(editor, "42" + kEnterEverywhere);
  EXPECT_EQ(saved.status, 0) << saved.err;
  StatsRecord expected = old_record();
  expected.total_calls = 42;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));

  // No lock outlives its run.
  const RunResult next = run_program(VOSTREL_BIN, dir.path());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(with_calls(expected, 1)));
}

TEST(ConcurrentRuns, EditorGivesWayToABusyAnalyser) {
  TempDir dir;
  set_up_board(dir);
  write_sparse_log(dir, "activity.001", uintmax_t{512} << 20);
  StartedProgram analyser = start_program(VOSTREL_BIN, dir.path());
  ASSERT_TRUE(wait_until_open(analyser.pid, dir.file("activity.001"), milliseconds(20000)));

  const RunResult refused = run_program(VOSTEDIT_BIN, dir.path(), kEnterEverywhere);
  EXPECT_FALSE(has_exited(analyser.pid)) << "the analyser ended before the editor tried";
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(ends_with(refused.err, "\n\n" + on_board(dir, kInUse))) << refused.err;
  EXPECT_EQ(refused.out, "");  // the screen is left alone
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(old_record()));

  bool in_time = false;
  const RunResult counted = finish_within(analyser, milliseconds(60000), in_time);
  EXPECT_TRUE(in_time);
  EXPECT_EQ(counted.status, 0) << counted.err;
  const StatsRecord after_analyser = with_calls(old_record(), 1);
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(after_analyser));

  // No lock outlives its run.
  fs::remove(dir.file("activity.001"));
  const RunResult next = run_program(VOSTEDIT_BIN, dir.path(), "42" + kEnterEverywhere);
  EXPECT_EQ(next.status, 0) << next.err;
  StatsRecord expected = after_analyser;
  expected.total_calls = 42;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
}

TEST(ConcurrentRuns, ImportGivesWayToABusyAnalyserAndExportDoesNotWait) {
  TempDir dir;
  set_up_board(dir);
  write_sparse_log(dir, "activity.001", uintmax_t{512} << 20);
  StartedProgram analyser = start_program(VOSTREL_BIN, dir.path());
  ASSERT_TRUE(wait_until_open(analyser.pid, dir.file("activity.001"), milliseconds(20000)));

  // An export reads the last saved history meanwhile, as a nightly backup would.
  const RunResult backup = test_support::run_command({VOSTEDIT_BIN, "--export"}, dir.path());
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_NE(backup.out.find("\n  \"total_calls\": 41,\n"), std::string::npos) << backup.out;
  EXPECT_NE(backup.out.find("\n  \"reserved_speed\": 12345,\n"), std::string::npos);

  std::string corrected = backup.out;
  corrected.replace(corrected.find("\"total_calls\": 41,"), 18, "\"total_calls\": 40,");
  const RunResult refused =
      test_support::run_command({VOSTEDIT_BIN, "--import", "-"}, dir.path(), corrected);
  EXPECT_FALSE(has_exited(analyser.pid)) << "the analyser ended before the import tried";
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, on_board(dir, kInUse));
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(old_record()));

  bool in_time = false;
  const RunResult counted = finish_within(analyser, milliseconds(60000), in_time);
  EXPECT_TRUE(in_time);
  EXPECT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(with_calls(old_record(), 1)));

  // Once the run has ended the backup taken during it is refused, since it would undo the
  // call the run counted; the correction made again on a new export goes through.
  const RunResult stale =
      test_support::run_command({VOSTEDIT_BIN, "--import", "-"}, dir.path(), corrected);
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.err.find("the history has changed since this was exported"), std::string::npos)
      << stale.err;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(with_calls(old_record(), 1)));
  std::string again = test_support::run_command({VOSTEDIT_BIN, "--export"}, dir.path()).out;
  again.replace(again.find("\"total_calls\": 42,"), 18, "\"total_calls\": 40,");
  const RunResult imported =
      test_support::run_command({VOSTEDIT_BIN, "--import", "-"}, dir.path(), again);
  EXPECT_EQ(imported.status, 0) << imported.err;
  StatsRecord expected = with_calls(old_record(), 1);
  expected.total_calls = 40;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
}

TEST(ConcurrentRuns, ExportReadsWhileAnEditorSessionHoldsTheHistory) {
  TempDir dir;
  set_up_board(dir);
  StartedProgram editor = start_program(VOSTEDIT_BIN, dir.path());
  ASSERT_TRUE(wait_for_output(editor, milliseconds(20000)));
  const RunResult backup = test_support::run_command({VOSTEDIT_BIN, "--export"}, dir.path());
  EXPECT_FALSE(has_exited(editor.pid));
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_NE(backup.out.find("\n  \"total_calls\": 41,\n"), std::string::npos) << backup.out;
  const RunResult saved = finish_program(editor, kEnterEverywhere);
  EXPECT_EQ(saved.status, 0) << saved.err;
}

}  // namespace
}  // namespace vostrel::e2e
