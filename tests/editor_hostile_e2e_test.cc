// vostedit end to end against a terminal that misbehaves: too small, resized, hung up, or fed
// noise instead of keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_util.h"
#include "tests/editor_terminal.h"

namespace vostrel::e2e {
namespace {

constexpr int kFields = kEditorFields;

// A saved history: whole, and what no page shows (reserved_speed, the cps_samples cells) kept.
void expect_saved_whole(const std::string& saved) {
  const std::string before = fixture_history();
  ASSERT_EQ(saved.size(), 1016u);
  EXPECT_EQ(saved.substr(28, 4), before.substr(28, 4)) << "reserved_speed";
  EXPECT_EQ(saved.substr(672, 220), before.substr(672, 220)) << "cps_samples";
}

const std::string kInputEnded = "vostedit: keyboard input ended; history not saved\n";

// Fields 3 and 14 of /proc/<pid>/stat: the state letter ('T' stopped, 'Z' a zombie), then
// user plus system time in clock ticks. The state is 0 once the process is gone.
char process_state(pid_t pid, long* cpu_ticks = nullptr) {
  std::string stat;
  try {
    stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  } catch (const std::exception&) {
    return 0;
  }
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return 0;
  char state = 0;
  long utime = 0, stime = 0;
  // NOLINTNEXTLINE(cert-err34-c): the count of fields read is checked.
  if (std::sscanf(stat.c_str() + close_paren + 1,
                  " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &state, &utime,
                  &stime) != 3)
    return 0;
  if (cpu_ticks) *cpu_ticks = utime + stime;
  return state;
}

// False once the process is gone or only a zombie.
bool process_alive(pid_t pid, long* cpu_ticks = nullptr) {
  const char state = process_state(pid, cpu_ticks);
  return state != 0 && state != 'Z' && state != 'X';
}

// Waits for pid to end. One that does not is killed, after measuring whether it spins.
::testing::AssertionResult ends_within(pid_t pid, int timeout_ms) {
  if (wait_until([&] { return !process_alive(pid); }, timeout_ms))
    return ::testing::AssertionSuccess();
  long before = 0, after = 0;
  process_alive(pid, &before);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  process_alive(pid, &after);
  std::string waiting;
  try {
    waiting = read_file("/proc/" + std::to_string(pid) + "/wchan");
  } catch (const std::exception&) {
  }
  kill(pid, SIGKILL);
  return ::testing::AssertionFailure() << "still running (waiting in " << waiting << "), "
                                       << after - before << " clock ticks of CPU in one second";
}

// Random key streams. mt19937 is the same everywhere, and only its raw output is used, so a
// seed gives the same bytes with every compiler and library.
const char* const kSequences[] = {
    "\x1b[D", "\x1b[C",    "\x1bOD",    "\x1bOC",     "\x1b[2~", "\x1b[3~", "\x1b[A",
    "\x1b[B", "\x1bOP",    "\x1b[15~",  "\x1b[1;5C",  "\x1b[[A", "\x1b[",   "\x1b",
    "\x1bO",  "\x1b[200~", "\x1b[M !!", "\x1b[?1;2c", "\x1b]0;", "\x1b[99", "\x1b\x1b[D",
};

std::string noise(uint32_t seed, bool allow_interrupt) {
  std::mt19937 random(seed);
  const size_t length = random() % 400;
  std::string bytes;
  while (bytes.size() < length) {
    if (random() % 4 == 0) {
      bytes += kSequences[random() % (sizeof kSequences / sizeof kSequences[0])];
      continue;
    }
    const char c = static_cast<char>(random() % 256);
    // Ctrl-C is the one key that ends a run on a terminal; it has its own test.
    if (c == '\x03' && !allow_interrupt) continue;
    bytes += c;
  }
  return bytes;
}

int enters_in(const std::string& bytes) {
  int n = 0;
  for (char c : bytes) n += c == '\r' || c == '\n';
  return n;
}

// After any noise, "7" and Enter in turn accept one field per pair: the 7 is typed or, in a
// full field, only beeps, and the field is never empty when Enter comes. One pair more for
// an escape sequence that the noise left open and the first pair ends.
constexpr int kClosingPairs = kFields + 1;

// The last field, calls_by_hour[23], holds 247 in the fixture; the 7 typed over its first
// cell gives 747.
constexpr size_t kLastFieldOffset = 892 + 4 * 23;
constexpr int32_t kLastFieldAfterSeven = 747;

// --- Random key streams on standard input -------------------------------------------------

struct PipedBlock {
  const char* name;
  uint32_t first_seed;
  int seeds;
  bool closed_by_enters;  // the noise is followed by the closing pairs
};

class EditorPipedNoise : public ::testing::TestWithParam<PipedBlock> {};

TEST_P(EditorPipedNoise, EndsCleanlyOrSavesWhole) {
  const PipedBlock& block = GetParam();
  int saved = 0, ended = 0;
  for (uint32_t seed = block.first_seed;
       seed < block.first_seed + static_cast<uint32_t>(block.seeds); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string input = noise(seed, true);
    const bool reaches_last_field_by_pairs = enters_in(input) < kFields - 1;
    if (block.closed_by_enters)
      for (int k = 0; k < kClosingPairs; ++k) input += "7\r";
    TempDir dir;
    set_up_board(dir);
    // A run that hangs is killed, and its status then fails the checks below.
    const RunResult r =
        run_program(VOSTEDIT_BIN, dir.path(), input, {"timeout", "-s", "KILL", "60"});
    EXPECT_EQ(stray_output(r.out), "");
    if (block.closed_by_enters) {
      ASSERT_EQ(r.status, 0) << after_banner(r.err);
    }
    if (r.status == 0) {
      ++saved;
      EXPECT_EQ(after_banner(r.err), "");
      const std::string history = dir.read("vostrel.hst");
      expect_saved_whole(history);
      if (block.closed_by_enters && reaches_last_field_by_pairs) {
        EXPECT_EQ(get32(history, kLastFieldOffset), kLastFieldAfterSeven);
      }
    } else {
      ++ended;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(after_banner(r.err), on_board(dir, kInputEnded));
      EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%s: seeds %u to %u, %d saved, %d ended with the input\n", block.name,
              block.first_seed, block.first_seed + static_cast<uint32_t>(block.seeds) - 1, saved,
              ended);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditorPipedNoise,
                         ::testing::Values(PipedBlock{"noise_a", 1000, 150, false},
                                           PipedBlock{"noise_b", 1150, 150, false},
                                           PipedBlock{"noise_then_enters_a", 2000, 100, true},
                                           PipedBlock{"noise_then_enters_b", 2100, 100, true}),
                         [](const ::testing::TestParamInfo<PipedBlock>& p) {
                           return std::string(p.param.name);
                         });

// --- In a real terminal -------------------------------------------------------------------

class EditorHostileTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  }
};

struct Size {
  const char* name;
  int columns;
  int rows;
  std::string inner;  // shell words run just before the editor
  bool refused;
};

class EditorTerminalSize : public EditorHostileTerminal,
                           public ::testing::WithParamInterface<Size> {};

TEST_P(EditorTerminalSize, TooSmallIsRefusedBeforeAnythingElse) {
  const Size& s = GetParam();
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir, s.columns, s.rows, s.inner);
  if (s.refused) {
    ASSERT_EQ(t.wait_status(), 1);
    EXPECT_EQ(t.err(), "vostedit needs a terminal of at least 80x25; this one is " +
                           std::to_string(s.columns) + "x" + std::to_string(s.rows) + "\n");
  } else {
    // The pages come up, on the terminal or where standard output went, and take every field.
    if (s.inner.find('>') == std::string::npos) {
      ASSERT_TRUE(t.screen_shows("Caller Statistics"));
    } else {
      ASSERT_TRUE(wait_until([&] {
        return dir.exists(".out") &&
               dir.read(".out").find("Caller Statistics") != std::string::npos;
      }));
    }
    t.keys(std::vector<std::string>(kFields, "Enter"));
    ASSERT_EQ(t.wait_status(), 0) << t.err();
    EXPECT_EQ(after_banner(t.err()), "");
  }
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EditorTerminalSize,
    ::testing::Values(Size{"narrow_and_short", 60, 20, ":", true},
                      Size{"one_row_short", 80, 24, ":", true},
                      Size{"one_column_short", 79, 25, ":", true},
                      Size{"larger", 132, 43, ":", false},
                      // A terminal that reports no size is taken as it is.
                      Size{"size_unknown", 80, 25, "stty rows 0 cols 0", false},
                      // Only the screen is measured; a small terminal behind the keyboard alone
                      // is not.
                      Size{"output_redirected", 60, 20, "exec > .out", false}),
    [](const ::testing::TestParamInfo<Size>& p) { return std::string(p.param.name); });

TEST_F(EditorHostileTerminal, ShrinkingAndGrowingDuringTheRunLosesNothing) {
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir, 80, 25);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  // total_calls (1): "4", a shrink, "2" and Enter give 42 whatever the window did between.
  t.keys({"4"});
  ASSERT_TRUE(t.screen_shows("Total Calls :4_______"));
  t.resize(60, 20);
  ASSERT_TRUE(wait_until([&] { return t.pane_size() == "60x20\n"; }));
  // Too small for the page, which would wrap into rubbish: a notice instead, while typing
  // goes on unseen, until the terminal is large enough again.
  ASSERT_TRUE(t.screen_shows("vostedit needs a terminal of at least 80x25; this one is 6"));
  t.keys({"2"});
  t.resize(80, 25);
  ASSERT_TRUE(t.screen_shows("Total Calls :42______"));
  for (const auto& row : t.screen()) EXPECT_EQ(row.find("needs a terminal"), std::string::npos);
  EXPECT_EQ(t.cursor(), "28,4\n");
  t.keys({"Enter"});
  t.keys(std::vector<std::string>(100, "Enter"));
  t.resize(100, 40);
  ASSERT_TRUE(wait_until([&] { return t.pane_size() == "100x40\n"; }));
  t.keys(std::vector<std::string>(50, "Enter"));
  t.resize(70, 22);
  t.keys(std::vector<std::string>(kFields - 151, "Enter"));
  ASSERT_EQ(t.wait_status(), 0) << t.err();
  std::string expected = fixture_history();
  put32(expected, 0, 42);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(after_banner(t.err()), "");
}

// The terminal device of the pane, for what other programs do to it behind the editor.
std::string pane_tty(Tmux& t) {
  std::string tty = t.tmux({"display-message", "-p", "-t", "e2e", "#{pane_tty}"});
  if (!tty.empty() && tty.back() == '\n') tty.pop_back();
  return tty;
}

TEST_F(EditorHostileTerminal, ScreenWrittenOverIsDrawnAgainWhenTheTerminalIsResized) {
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir, 80, 25);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  t.keys({"3"});
  ASSERT_TRUE(t.screen_shows("Total Calls :3_______"));
  // Another program (a wall message, say) clears the screen and writes on it.
  {
    const int fd = open(pane_tty(t).c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const std::string scribble = "\x1b[H\x1b[2Jmessage from the sysop's other window";
    EXPECT_EQ(write(fd, scribble.data(), scribble.size()), static_cast<ssize_t>(scribble.size()));
    close(fd);
  }
  ASSERT_TRUE(t.screen_shows("message from the sysop's other window"));
  t.resize(100, 30);
  ASSERT_TRUE(t.screen_shows("Statistics for"));
  ASSERT_TRUE(t.screen_shows("Total Calls :3_______"));
  for (const auto& row : t.screen()) EXPECT_EQ(row.find("message"), std::string::npos);
  EXPECT_TRUE(t.screen_shows("Denied Access"));
  EXPECT_EQ(t.cursor(), "27,4\n");  // after the typed digit, as before
  t.keys(std::vector<std::string>(kFields, "Enter"));
  ASSERT_EQ(t.wait_status(), 0) << t.err();
  std::string expected = fixture_history();
  put32(expected, 0, 3);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
  EXPECT_TRUE(t.terminal_restored());
}

TEST_F(EditorHostileTerminal, StopFromAnotherProcessGivesTheShellItsTerminalUntilForeground) {
  TempDir dir;
  set_up_board(dir);
  // An interactive shell with job control in the pane, which starts the editor as a job; dash
  // keeps no terminal modes of its own for a stopped job, so the editor has to give them back.
  Tmux t(dir, 80, 25, "exec env PS1='$ ' ENV= dash -i");
  ASSERT_TRUE(t.screen_shows("$"));
  t.keys({quoted(VOSTEDIT_BIN) + " 2> .stderr", "Enter"});
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  t.keys({"7", "Enter"});
  ASSERT_TRUE(t.screen_shows("Total MNP Calls :12______"));
  const pid_t pid = editor_pid(dir);
  ASSERT_GT(pid, 0);
  const std::string tty = pane_tty(t);
  const std::string cooked = dir.read(".stty_before");
  ASSERT_NE(capture({"stty", "-g", "-F", tty}), cooked);  // raw while the editor runs

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(wait_until([&] { return process_state(pid) == 'T'; }));
  EXPECT_EQ(capture({"stty", "-g", "-F", tty}), cooked);
  // The shell works as usual meanwhile, and writes over the page.
  t.keys({"clear; echo shell at work", "Enter"});
  ASSERT_TRUE(t.screen_shows("shell at work"));

  t.keys({"fg", "Enter"});
  ASSERT_TRUE(wait_until([&] { return process_state(pid) != 'T'; }));
  ASSERT_TRUE(t.screen_shows("Total MNP Calls :12______"));
  ASSERT_TRUE(t.screen_shows("Statistics for"));
  EXPECT_NE(capture({"stty", "-g", "-F", tty}), cooked);
  for (const auto& row : t.screen()) EXPECT_EQ(row.find("shell at work"), std::string::npos);
  EXPECT_EQ(t.cursor(), "65,4\n");  // in the second field again
  t.keys(std::vector<std::string>(kFields - 1, "Enter"));
  ASSERT_TRUE(ends_within(pid, kWaitMs));
  EXPECT_EQ(after_banner(t.err()), "");
  std::string expected = fixture_history();
  put32(expected, 0, 7);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
  EXPECT_EQ(capture({"stty", "-g", "-F", tty}), cooked);
}

TEST_F(EditorHostileTerminal, QuitAndSuspendKeysAreTypedLikeOtherControlKeys) {
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir, 80, 25);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  // Ctrl-\ over the 1 of total_calls, Ctrl-Z behind it: two glyphs in the field, no signal.
  t.bytes("\x1c\x1a");
  ASSERT_TRUE(t.screen_shows("Total Calls :\u221f\u2192______"));
  t.keys(std::vector<std::string>(kFields, "Enter"));
  ASSERT_EQ(t.wait_status(), 0) << t.err();
  // A text without digits reads as 0.
  std::string expected = fixture_history();
  put32(expected, 0, 0);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
  EXPECT_TRUE(t.terminal_restored());
}

struct Hangup {
  const char* name;
  const char* how;  // the tmux command that takes the terminal away
  bool hangup_ignored;
};

class EditorHungUp : public EditorHostileTerminal, public ::testing::WithParamInterface<Hangup> {};

TEST_P(EditorHungUp, ClosedTerminalEndsTheRunAndKeepsHistory) {
  const Hangup& h = GetParam();
  TempDir dir;
  set_up_board(dir);
  // In a sanitizer build the leak check at exit can spin for good when the hangup's signals
  // reach it half-way; that is the runtime's, not the editor's, so it is left out here.
  const std::string no_leak_check =
      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; export ASAN_OPTIONS";
  Tmux t(dir, 80, 25, no_leak_check + (h.hangup_ignored ? "; trap '' HUP" : ""));
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  // One field accepted and the next half typed: none of it may reach the file.
  t.keys({"9", "Enter", "5"});
  ASSERT_TRUE(t.screen_shows("Total Calls :       9     \u2502        Total MNP Calls :5"));
  const pid_t pid = editor_pid(dir);
  ASSERT_GT(pid, 0);
  if (std::string(h.how) == "kill-server") {
    t.tmux({h.how});
  } else {
    t.tmux({h.how, "-t", "e2e"});
  }
  ASSERT_TRUE(ends_within(pid, kWaitMs));
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
  // Without the signal, the failing read is what ends the run; with it, whichever of the two
  // comes first.
  const std::string said = after_banner(t.err());
  if (h.hangup_ignored) {
    EXPECT_EQ(said, on_board(dir, kInputEnded));
  } else {
    EXPECT_TRUE(said == "" || said == on_board(dir, kInputEnded)) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Closing, EditorHungUp,
    ::testing::Values(Hangup{"server_killed", "kill-server", false},
                      Hangup{"pane_killed", "kill-pane", false},
                      Hangup{"server_killed_hangup_ignored", "kill-server", true},
                      Hangup{"pane_killed_hangup_ignored", "kill-pane", true}),
    [](const ::testing::TestParamInfo<Hangup>& p) { return std::string(p.param.name); });

TEST_F(EditorHostileTerminal, KeyboardThatFailsEndsTheRunAtOnce) {
  TempDir dir;
  set_up_board(dir);
  // From a background process group, with the stop signals ignored, every read of the
  // terminal fails with EIO, while output and mode changes still go through.
  Tmux t(dir, 80, 25, "trap '' TTIN TTOU; set -m; \"$0\" 2> .stderr & wait $!; exit $?");
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  const pid_t pid = editor_pid(dir);
  ASSERT_GT(pid, 0);
  t.keys({"9"});
  ASSERT_TRUE(ends_within(pid, kWaitMs));
  ASSERT_EQ(t.wait_status(), 1);
  EXPECT_EQ(after_banner(t.err()), on_board(dir, kInputEnded));
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
}

class EditorTypedNoise : public EditorHostileTerminal,
                         public ::testing::WithParamInterface<uint32_t> {};

TEST_P(EditorTypedNoise, SavesWholeAndGivesTerminalBack) {
  const uint32_t seed = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::string stream = noise(seed, false);
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir, 80, 25);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  // In a few pieces, so that reads and escape sequences are cut in different places.
  std::mt19937 random(seed);
  for (size_t at = 0; at < stream.size();) {
    const size_t piece = 1 + random() % 120;
    t.bytes(stream.substr(at, piece));
    at += piece;
  }
  std::vector<std::string> pairs;
  for (int k = 0; k < kClosingPairs; ++k) pairs.insert(pairs.end(), {"7", "Enter"});
  t.keys(pairs);
  ASSERT_EQ(t.wait_status(), 0) << t.err();
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(after_banner(t.err()), "");
  const std::string history = dir.read("vostrel.hst");
  expect_saved_whole(history);
  if (enters_in(stream) < kFields - 1) {
    EXPECT_EQ(get32(history, kLastFieldOffset), kLastFieldAfterSeven);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditorTypedNoise, ::testing::Range(uint32_t{5000}, uint32_t{5032}));

}  // namespace
}  // namespace vostrel::e2e
