// vostrel --archive killed with SIGKILL at a random moment of its run, a hundred times, each
// time followed by one more --archive run: every log is counted once and archived once, and
// the history is that of one run that was never interrupted.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel {
namespace {

using e2e::kThreeProtocolConfig;
using e2e::RunResult;
using e2e::TempDir;
namespace fs = std::filesystem;

// A busy board's log of `calls` calls: a login, a download with its rate, a logoff.
std::string busy_log(int calls, int seed) {
  std::string log;
  log.reserve(static_cast<size_t>(calls) * 190);
  char text[256];
  for (int k = 0; k < calls; ++k) {
    const int hour = (k + seed) % 24;
    std::snprintf(text, sizeof text,
                  "%02d:05 Tue, 01 Mar 94  CALLER NUMBER%d (Anytown) at %s bps on node 1\r\n"
                  "  * File [FILE%d.ZIP] downloaded  Zmodem  (CPS = %d)\r\n"
                  "%02d:40 CALLER NUMBER%d logged off NORMALLY  Time Logged: 35 min\r\n",
                  hour, k, k % 3 == 0 ? "9600" : "2400", k, 1000 + (k * 7 + seed) % 900, hour, k);
    log += text;
  }
  return log;
}

const char* const kLogNames[] = {"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG"};

// A board with the history and the logs of the master directory (hard links: a log is never
// written by the run, only moved).
void set_up_board(const TempDir& board, const TempDir& master) {
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("vostrel.hst", master.read("vostrel.hst"));
  for (const char* name : kLogNames) fs::create_hard_link(master.file(name), board.file(name));
}

std::vector<std::string> archive_argv() {
  return {VOSTREL_BIN, "--quiet", "--archive", "archive"};
}

struct RunTimes {
  double archive_made = 0;  // seconds from the start to the archive directory's creation
  double whole = 0;         // to the end of the run
};

// Times one uninterrupted run, and the moment it makes the archive directory (watched with
// inotify on the board): from then on it writes the run's directory, saves and moves.
RunTimes times_of_one_run(const TempDir& master) {
  TempDir board;
  set_up_board(board, master);
  RunTimes times;
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  EXPECT_GE(watch, 0);
  EXPECT_GE(inotify_add_watch(watch, board.path().c_str(), IN_CREATE), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto since_start = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  test_support::StartedProgram started = test_support::start_command(archive_argv(), board.path());
  alignas(inotify_event) char events[4096];
  while (times.archive_made == 0 && since_start() < 60) {
    pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::string(event->name) == "archive")
        times.archive_made = since_start();
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  const RunResult run = test_support::finish_program(started);
  times.whole = since_start();
  close(watch);
  EXPECT_EQ(run.status, 0) << run.err;
  return times;
}

// Starts a run and kills it after delay; true when the kill met the run still going.
bool run_killed_after(const TempDir& board, double delay) {
  test_support::StartedProgram started = test_support::start_command(archive_argv(), board.path());
  std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  kill(started.pid, SIGKILL);
  const RunResult result = test_support::finish_program(started);
  return result.status == 128 + SIGKILL;
}

// Where a killed run stopped, as the board shows it afterwards.
enum Stop { kBeforeItsDirectory, kMakingItsDirectory, kBeforeTheHistory, kAfterTheHistory, kDone };

Stop stop_of(const TempDir& board, const std::string& history_before) {
  const std::string archive = board.file("archive");
  if (!fs::exists(archive)) return kBeforeItsDirectory;
  bool hidden = false;
  for (const auto& entry : fs::directory_iterator(archive)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      hidden = true;
      continue;
    }
    const std::string manifest = test_support::read_file(entry.path() / "MANIFEST");
    if (manifest.size() >= 9 && manifest.substr(manifest.size() - 9) == "complete\n") return kDone;
    return board.read("vostrel.hst") == history_before ? kBeforeTheHistory : kAfterTheHistory;
  }
  return hidden ? kMakingItsDirectory : kBeforeItsDirectory;
}

TEST(ArchiveKill, AKilledRunIsPutRightByTheNext) {
  TempDir master;
  master.write("vostrel.hst", [] {
    StatsRecord r;
    r.total_calls = 100;
    r.calls_2400 = 100;
    r.calls_by_hour[3] = 100;
    return encode_record(r);
  }());
  // One large log makes the run long enough to be met at any of its steps.
  master.write("ACTIVITY.001", busy_log(200000, 1));
  master.write("ACTIVITY.002", busy_log(500, 2));
  master.write("ACTIVITY.LOG", busy_log(20, 3));
  const std::string history_before = master.read("vostrel.hst");

  // The history of one run that nobody interrupted.
  TempDir reference;
  set_up_board(reference, master);
  ASSERT_EQ(test_support::run_command(archive_argv(), reference.path()).status, 0);
  const std::string expected_history = reference.read("vostrel.hst");
  ASSERT_NE(expected_history, history_before);

  // The quickest of five: on a busy machine the runs of the trials are slower still, so the
  // delays fall within them rather than after them.
  RunTimes times = times_of_one_run(master);
  for (int i = 0; i < 4; ++i) {
    const RunTimes more = times_of_one_run(master);
    if (more.whole < times.whole) times = more;
  }
  ASSERT_GT(times.archive_made, 0);

  constexpr int kTrials = 100;
  std::mt19937 random(20261224);
  // Every other kill spread evenly over the whole run and a little past it; the others over
  // the stretch from the making of the archive directory to the end, where the run's
  // directory is written, the history saved and the logs moved: a small part of the run's
  // time, but where a kill can hurt.
  std::uniform_real_distribution<double> anywhere(0.0, 1.1 * times.whole);
  std::uniform_real_distribution<double> late(0.95 * times.archive_made, 1.05 * times.whole);
  const auto delay = [&](int trial) { return trial % 2 == 0 ? anywhere(random) : late(random); };
  int stops[kDone + 1] = {};
  int killed = 0, killed_twice = 0;
  int retried = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // A kill that came after the run had ended (the machine was less busy than when the run
    // was timed) is tried again on a fresh board, sooner: what the test decides must not hang
    // on how busy the machine is.
    auto board = std::make_unique<TempDir>();
    set_up_board(*board, master);
    double wait = delay(trial);
    bool met = run_killed_after(*board, wait);
    for (int again = 0; !met && again < 3; ++again) {
      ++retried;
      wait /= 2;
      board = std::make_unique<TempDir>();
      set_up_board(*board, master);
      met = run_killed_after(*board, wait);
    }
    if (met) ++killed;
    const Stop stop = stop_of(*board, history_before);
    ++stops[stop];
    if (stop == kBeforeTheHistory || stop == kAfterTheHistory) {
      // The logs in the board may have been counted: the board's marker stands, and a plain
      // run refuses and changes nothing.
      const std::string history = board->read("vostrel.hst");
      const RunResult plain = test_support::run_command({VOSTREL_BIN, "--quiet"}, board->path());
      EXPECT_EQ(plain.status, 1) << plain.err;
      EXPECT_NE(plain.err.find("was cut short and is not settled"), std::string::npos) << plain.err;
      EXPECT_EQ(board->read("vostrel.hst"), history);
    }
    // Every fourth time the run that puts things right is killed as well.
    if (trial % 4 == 3 && run_killed_after(*board, anywhere(random))) ++killed_twice;

    const RunResult last = test_support::run_command(archive_argv(), board->path());
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(board->read("vostrel.hst"), expected_history);
    // No log left in the board, nor the marker or a piece of one, each log archived exactly
    // once, every run directory complete.
    for (const char* name : kLogNames) EXPECT_FALSE(board->exists(name)) << name;
    for (const std::string& name : board->names())
      EXPECT_NE(name.rfind("vostrel.arc", 0) == 0 || name.rfind(".vostrel.arc.", 0) == 0, true)
          << name;
    std::vector<std::string> archived;
    for (const auto& run_dir : fs::directory_iterator(board->file("archive"))) {
      ASSERT_NE(run_dir.path().filename().string()[0], '.') << "left behind: " << run_dir.path();
      const std::string manifest = test_support::read_file(run_dir.path() / "MANIFEST");
      EXPECT_EQ(manifest.substr(manifest.size() - 9), "complete\n") << run_dir.path();
      for (const auto& file : fs::directory_iterator(run_dir.path())) {
        const std::string name = file.path().filename().string();
        if (name == "MANIFEST" || name == "vostrel.hst") continue;
        if (name == "vostrel.hst.after") {
          // The history the run saved; the last run's is the board's history now.
          EXPECT_EQ(test_support::read_file(file.path()).size(), 1016u);
          continue;
        }
        ASSERT_EQ(name.rfind("ACTIVITY.", 0), 0u) << "left behind: " << file.path();
        EXPECT_EQ(test_support::read_file(file.path()), master.read(name));
        archived.push_back(name);
      }
    }
    std::sort(archived.begin(), archived.end());
    EXPECT_EQ(archived, std::vector<std::string>(std::begin(kLogNames), std::end(kLogNames)));
    if (HasFailure()) break;
  }
  std::printf(
      "one run %.3f s, the archive made at %.3f s; %d of %d kills met the run going (%d tried "
      "again sooner, %d more during the run after); stopped "
      "before its directory %d, making it %d, before the history %d, after the history %d, "
      "done %d\n",
      times.whole, times.archive_made, killed, kTrials, retried, killed_twice,
      stops[kBeforeItsDirectory], stops[kMakingItsDirectory], stops[kBeforeTheHistory],
      stops[kAfterTheHistory], stops[kDone]);
  // The delays are spread over the run's measured length: most kills must meet it going.
  EXPECT_GE(killed, kTrials / 4);
}

}  // namespace
}  // namespace vostrel
