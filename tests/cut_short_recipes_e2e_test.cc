// The repairs by hand of a run cut short, as vostrel(1) writes them in "A run cut short": each
// recipe is taken from the manual page and run with bash on a state made by hand from the
// manual's own formats (the manifest, the marker), and the next --archive run then succeeds
// and counts nothing twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/sha256.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel {
namespace {

using e2e::kThreeProtocolConfig;
using e2e::RunResult;
using e2e::TempDir;
namespace fs = std::filesystem;

// The manual's text of a block: roff's escapes as the terminal shows them.
std::string unescaped(const std::string& roff) {
  std::string text;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff.compare(i, 2, "\\-") == 0) {
      text += '-';
      ++i;
    } else if (roff.compare(i, 2, "\\e") == 0) {
      text += '\\';
      ++i;
    } else if (roff.compare(i, 4, "\\(aq") == 0) {
      text += '\'';
      i += 3;
    } else {
      text += roff[i];
    }
  }
  return text;
}

// The example blocks of "A run cut short" that are commands run in the board, in order.
std::vector<std::string> recipes() {
  const std::string page = e2e::read_file(std::string(EXAMPLES_DIR) + "/../man/vostrel.1");
  const size_t start = page.find("\n.SS A run cut short\n");
  const size_t end = page.find("\n.SS ", start + 1);
  std::vector<std::string> blocks;
  for (size_t at = page.find("\n.EX\n", start); at < end; at = page.find("\n.EX\n", at + 1)) {
    const size_t stop = page.find("\n.EE\n", at);
    const std::string block = unescaped(page.substr(at + 5, stop + 1 - at - 5));
    if (block.starts_with("cd /home/bbs/board\n")) blocks.push_back(block);
  }
  return blocks;
}

TEST(CutShortRecipes, TheManualSaysWhatTheTestsRun) {
  const std::vector<std::string> blocks = recipes();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_NE(blocks[0].find("\nhead -c 203 ACTIVITY.LOG > archive/2026-12-24/ACTIVITY.LOG\n"),
            std::string::npos);
  for (const std::string& block : blocks) EXPECT_TRUE(block.ends_with("\nrm vostrel.arc\n"));
}

// A call at 2400 bps on Tuesday at hour, logged off normally.
std::string call_at(int hour, const char* caller) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%02d:05 Tue, 01 Mar 94  %s (Anytown) at 2400 bps on node 1\r\n"
                "%02d:40 %s logged off NORMALLY  Time Logged: 35 min\r\n",
                hour, caller, hour, caller);
  return text;
}

// The counts of such calls, by the rules of vostrel(1), added to record.
StatsRecord plus_calls(StatsRecord record, const std::vector<int>& hours) {
  for (int hour : hours) {
    ++record.total_calls;
    ++record.calls_2400;
    ++record.logoff_normal;
    ++record.calls_by_hour[hour];
    ++record.calls_by_weekday[1];
  }
  return record;
}

// The logs of the run of 24 December 2026: ACTIVITY.001 (a call at 10) and ACTIVITY.LOG of
// the manual's 203 bytes (a heading, which is not looked at, and a call at 11); the bytes the
// board wrote to ACTIVITY.LOG after the run read it (a call at 12); the next night's log.
const std::string kLog001 = call_at(10, "CALLER ONE");
const std::string kLogCounted = [] {
  const std::string call = call_at(11, "CALLER TWO");
  return std::string(203 - call.size() - 2, '-') + "\r\n" + call;
}();
const std::string kLogLater = call_at(12, "CALLER THREE");
const std::string kNextNight = call_at(13, "CALLER FOUR");

StatsRecord before_the_run() {
  StatsRecord r;
  r.total_calls = 40;
  r.calls_2400 = 40;
  r.calls_by_hour[9] = 40;
  return r;
}

StatsRecord saved_by_the_run() {
  return plus_calls(before_the_run(), {10, 11});
}

// A history corrected by hand: three calls less.
StatsRecord corrected(StatsRecord r) {
  r.total_calls -= 3;
  return r;
}

// A log's head: its first 512 bytes and on to the end of that line, or all of a log with no
// line end there.
std::string head_of(const std::string& bytes) {
  const size_t line_end = bytes.size() < 512 ? std::string::npos : bytes.find('\n', 511);
  return sha256_hex(line_end == std::string::npos ? bytes : bytes.substr(0, line_end + 1));
}

std::string log_line(const std::string& name, const std::string& bytes) {
  return "log\t" + name + "\t" + std::to_string(bytes.size()) + "\t" + sha256_hex(bytes) +
         "\t3\t-\t" + head_of(bytes) + "\n";
}

// The state the run of archive/2026-12-24 left when it was cut short after it saved its
// history (as the manual's manifest and marker formats write it), then what the sysop did:
// the history now, and which logs are where.
struct CutShort {
  TempDir board;
  std::string run = "archive/2026-12-24";

  CutShort(const StatsRecord& history_now, const std::vector<std::string>& logs_in_run) {
    const std::string dir = fs::canonical(board.path()).string();
    board.write("vostrel.cfg", kThreeProtocolConfig);
    board.write("vostrel.hst", encode_record(history_now));
    fs::create_directories(board.file(run));
    board.write(run + "/vostrel.hst", encode_record(before_the_run()));
    board.write(run + "/MANIFEST",
                "# vostrel --archive manifest 3\nboard\t" + dir +
                    "\nhistory\tvostrel.hst\nhistory-before\t" +
                    sha256_hex(encode_record(before_the_run())) + "\nhistory-after\t" +
                    sha256_hex(encode_record(saved_by_the_run())) +
                    "\n# log\tname\tsize\tsha256\tlines\tctrl-z\thead\n" +
                    log_line("ACTIVITY.001", kLog001) + log_line("ACTIVITY.LOG", kLogCounted));
    board.write("vostrel.arc", "# vostrel --archive run not settled 1\narchive\t" + dir +
                                   "/archive\nrun\t2026-12-24\n");
    for (const auto& [name, bytes] :
         {std::pair{"ACTIVITY.001", kLog001}, std::pair{"ACTIVITY.LOG", kLogCounted}}) {
      const bool archived =
          std::find(logs_in_run.begin(), logs_in_run.end(), name) != logs_in_run.end();
      board.write(archived ? run + "/" + name : std::string(name), bytes);
    }
  }
};

RunResult in_board(const CutShort& state, const std::vector<std::string>& args) {
  std::vector<std::string> argv{VOSTREL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_command(argv, state.board.path());
}

TEST(CutShortRecipes, EachRepairAsTheManualWritesItThenTheNextRunCountsNothingTwice) {
  const std::vector<std::string> blocks = recipes();
  ASSERT_EQ(blocks.size(), 3u);
  struct Case {
    const char* name;
    size_t recipe;
    StatsRecord history_now;
    std::vector<std::string> logs_in_run;
    std::function<void(const CutShort&)> since = nullptr;  // what happened since, in the board
    std::string refusal;  // words of the --archive run's refusal before the repair
    StatsRecord after;    // the history once the next run has counted what is new
  };
  const Case cases[] = {
      {"a log of the run grew since",
       0,
       saved_by_the_run(),
       {},
       [](const CutShort& s) { s.board.write("ACTIVITY.LOG", kLogCounted + kLogLater); },
       "ACTIVITY.LOG is not the log the --archive run of archive/2026-12-24 counted before it "
       "was cut short (203 bytes then, " +
           std::to_string(kLogCounted.size() + kLogLater.size()) + " now)",
       plus_calls(saved_by_the_run(), {12, 13})},
      {"the history holds the run's counts, corrected since",
       1,
       corrected(saved_by_the_run()),
       {},
       nullptr,
       "is neither the history before it nor the one it saved",
       plus_calls(corrected(saved_by_the_run()), {13})},
      {"the history does not hold the run's counts",
       2,
       corrected(before_the_run()),
       {"ACTIVITY.001"},
       nullptr,
       "is neither the history before it nor the one it saved",
       plus_calls(corrected(before_the_run()), {10, 11, 13})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutShort state(c.history_now, c.logs_in_run);
    if (c.since) c.since(state);
    const std::string history = state.board.read("vostrel.hst");
    const RunResult refused = in_board(state, {"--quiet", "--archive", "archive"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
    const RunResult plain = in_board(state, {"--quiet"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("was cut short and is not settled"), std::string::npos) << plain.err;
    EXPECT_EQ(state.board.read("vostrel.hst"), history);

    std::string recipe = blocks[c.recipe];
    recipe.replace(0, std::string("cd /home/bbs/board").size(), "cd '" + state.board.path() + "'");
    const RunResult repaired =
        test_support::run_command({"bash", "-e", "-o", "pipefail", "-c", recipe}, "/");
    ASSERT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_EQ(state.board.read("vostrel.hst"), history);

    state.board.write("ACTIVITY.002", kNextNight);
    const RunResult next = in_board(state, {"--quiet", "--archive", "archive"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(state.board.read("vostrel.hst"), encode_record(c.after));
    EXPECT_FALSE(state.board.exists("vostrel.arc"));
    for (const char* name : {"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG"})
      EXPECT_FALSE(state.board.exists(name)) << name;
  }
}

}  // namespace
}  // namespace vostrel
