// vostedit end to end: piped runs, and runs in a real terminal (tmux, 80x25).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/run.h"
#include "tests/e2e_util.h"
#include "tests/editor_terminal.h"

namespace vostrel::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the real vostedit binary on a temporary board and checks exit status, messages, drawn pages
// and the bytes of vostrel.hst. Piped tests feed one string on standard input; terminal tests
// drive the editor by keys through Tmux and are skipped where tmux is missing. Most saving tests
// take fixture_history(), patch the edited offsets with put32 and compare the whole file, so a
// stray change to any other field fails too. In a terminal the order is fixed: wait for the page,
// send keys, wait for the exit status, then read the file.
constexpr int kFields = kEditorFields;

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// --- Piped runs -------------------------------------------------------------------------

TEST(EditorPiped, EveryPageHeaderShowsTheOneClockReadingOfTheRun) {
  TempDir dir;
  set_up_board(dir);
  // The real clock, read on both sides of the run: the pages show one of the two minutes.
  const std::string before = created_on(std::time(nullptr));
  // One Enter accepts one field, so kFields of them walk through the last page and end the run
  // normally.
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), std::string(kFields, '\r'));
  const std::string after = created_on(std::time(nullptr));
  EXPECT_EQ(r.status, 0);
  const size_t headers = occurrences(r.out, "Created on ");
  EXPECT_EQ(headers, 5u);  // every page but the transfer-rate page has the header box
  // All headers must agree on a single minute. If the clock were read per page and the minute
  // changed midway, say two headers with the old minute and three with the new, neither count
  // would reach 5.
  EXPECT_TRUE(occurrences(r.out, before) == headers || occurrences(r.out, after) == headers)
      << before << " / " << after;
}

// The fixture's int32 values all differ, so a field written back to the wrong offset would show up
// here, as would a change to a value that no page displays.
TEST(EditorPiped, EnterOnEveryFieldSavesTheSameBytes) {
  TempDir dir;
  set_up_board(dir);
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), std::string(kFields, '\r'));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(after_banner(r.err), "");
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
}

// Started with no arguments at all, not even its name, as execve allows: the pages as for a
// plain run, the history saved after the last field, and an early end of the keys refused.
TEST(EditorPiped, NoArgumentsAtAllNotEvenTheName) {
  TempDir dir;
  set_up_board(dir);
  // The 7 is typed but never accepted with Enter, so input ends inside the first field.
  RunResult r = test_support::run_without_arguments(VOSTEDIT_BIN, dir.path(), "7");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(after_banner(r.err),
            on_board(dir, "vostedit: keyboard input ended; history not saved\n"));
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());

  std::string typed = "7\r";  // the first field, total calls, becomes 7
  // One Enter fewer than usual, because "7\r" has already accepted the first field.
  typed += std::string(kFields - 1, '\r');
  r = test_support::run_without_arguments(VOSTEDIT_BIN, dir.path(), typed);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(after_banner(r.err), "");
  EXPECT_NE(r.out.find("Total Calls"), std::string::npos);
  std::string expected = fixture_history();
  put32(expected, 0, 7);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
}

TEST(EditorPiped, WithoutHistoryAllZeroRecordIsCreated) {
  TempDir dir;
  set_up_board(dir, false);
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), std::string(kFields, '\r'));
  EXPECT_EQ(r.status, 0);
  // 1016 bytes are 254 int32 values of four bytes; the new file must have the full length even
  // though every value in it is zero.
  EXPECT_EQ(dir.read("vostrel.hst"), std::string(1016, '\0'));
}

TEST(EditorPiped, LineFeedsWalkThePagesToo) {
  TempDir dir;
  set_up_board(dir);
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), std::string(kFields, '\n'));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
}

TEST(EditorPiped, TypedValueIsSaved) {
  TempDir dir;
  set_up_board(dir);
  // total_calls holds 1: typing 42 over it gives 42.
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), "42" + std::string(kFields, '\r'));
  EXPECT_EQ(r.status, 0);
  std::string expected = fixture_history();
  put32(expected, 0, 42);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
}

TEST(EditorPiped, InputEndingEarlyFailsAndKeepsHistory) {
  // Three ways to stop short: no key at all, 50 fields accepted (which ends on the protocols page,
  // fields 35 to 56), and a digit typed without Enter. The input sizes 0, 50 and 1 in the trace
  // tell them apart.
  for (const std::string& input : {std::string(), std::string(50, '\r'), std::string("7")}) {
    SCOPED_TRACE(input.size());
    TempDir dir;
    set_up_board(dir);
    RunResult r = run_program(VOSTEDIT_BIN, dir.path(), input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err),
              on_board(dir, "vostedit: keyboard input ended; history not saved\n"));
    EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
  }
}

TEST(EditorPiped, MissingConfigurationEndsBeforeAnyPage) {
  TempDir dir;
  // Only the history is written, so the run has something it could damage while the configuration
  // is absent.
  dir.write("vostrel.hst", fixture_history());
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), std::string(kFields, '\r'));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(after_banner(r.err), on_board(dir, "Cannot open output file :OVSTREL.CFG.\n"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
}

TEST(EditorPiped, MissingConfigurationCreatesNoHistory) {
  TempDir dir;
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), std::string(kFields, '\r'));
  EXPECT_EQ(r.status, 1);
  // Counterpart of the all-zero record case: a missing history is created only when the
  // configuration could be read.
  EXPECT_FALSE(dir.exists("vostrel.hst"));
}

TEST(EditorPiped, UnwritableHistoryFailsWithItsMessage) {
  TempDir dir;
  set_up_board(dir, false);
  // Without a write bit the history is kept as it is, even for root.
  dir.write("vostrel.hst", std::string(1016, '\x05'));
  // fs::permissions replaces the whole mode by default, so this drops the write bits; the owner's
  // read bit stays for the comparison at the end.
  fs::permissions(dir.file("vostrel.hst"), fs::perms::owner_read | fs::perms::group_read);
  RunResult r = run_program(VOSTEDIT_BIN, dir.path(), std::string(kFields, '\r'));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(after_banner(r.err), on_board(dir, "Cannot open output file vostrel.hst\n"));
  EXPECT_EQ(dir.read("vostrel.hst"), std::string(1016, '\x05'));
}

// --- In a terminal ----------------------------------------------------------------------

class EditorTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no Tmux is constructed without the
    // program. Fixtures derived from this one inherit the check.
    if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(EditorTerminal, FirstPageAsDrawnWithTheFirstFieldOpen) {
  TempDir dir;
  set_up_board(dir);
  // The page shows the minute of its start, read between the two readings of the clock here.
  const std::string before = created_on(std::time(nullptr));
  Tmux t(dir, 80, 25);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  // Read only once the page is visible, so the editor's own reading lies between the two.
  const std::string after = created_on(std::time(nullptr));
  const std::vector<std::string> rows = t.screen();
  // Guards rows[1] below, the header row with the date.
  ASSERT_GE(rows.size(), 2u);
  // If the row shows neither minute, after is taken and the full comparison below fails, printing
  // both screens.
  const std::string created = rows[1].find(before) != std::string::npos ? before : after;

  // Every int32 of the fixture holds offset / 4 + 1.
  auto v = [](int offset) { return static_cast<long>(offset) / 4 + 1; };
  char line[256];
  std::vector<std::string> expected = {
      "╔═[ Statistics for ]══════════════════════════════════════════════════════════╗"};
  // The row is 79 columns wide: 1 + 1 + 44 for the board name + 1 + 30 for the date text + 1 + 1.
  std::snprintf(line, sizeof line, "║ %-44s %s ║", "Springfield Nights BBS", created.c_str());
  expected.push_back(line);
  expected.push_back(
      "╚═════════════════════════════════════════════════════════════════════════════╝");
  expected.push_back(
      "╔═[ Caller Statistics ]════════════════╤══════════════════════════════════════╗");
  // The first field (total_calls, 1) is open: its text and "_" in all eight cells.
  std::snprintf(line, sizeof line,
                "║            Total Calls :1_______     │        Total MNP Calls :%8ld     ║",
                v(44));
  expected.push_back(line);
  std::snprintf(line, sizeof line,
                "║      Total 8 bit Calls :%8ld     │       Total Ansi Calls :%8ld     ║", v(36),
                v(40));
  expected.push_back(line);
  expected.push_back(
      "╠═[ Login Statistics ]═════════════════╪═[ Logoff Statistics ]════════════════╣");
  // Rows follow the screen, not the record: offset 4 comes last on the left, and 72 stands before
  // 68 on the right. Offset 28, reserved_speed, is on no page and so is absent. Each format must
  // hold exactly one %6ld, since one long is passed to it.
  const struct {
    const char* left;
    int left_offset;
    const char* right;
    int right_offset;
  } pieces[] = {
      {"║    Calls at   300 Baud :%6ld       │", 8, "         Normal Logoffs :%6ld       ║", 56},
      {"║    Calls at  1200 Baud :%6ld       │", 12, "          Drop Carriers :%6ld       ║", 60},
      {"║    Calls at  2400 Baud :%6ld       │", 16, "     Inactivity Logoffs :%6ld       ║", 64},
      {"║    Calls at  9600 Baud :%6ld       │", 20, "    Exceed Time Logoffs :%6ld       ║", 72},
      {"║    Calls at 19200 Baud :%6ld       │", 24, "             Forced Off :%6ld       ║", 68},
      {"║           Local Logins :%6ld       │", 4, "          Denied Access :%6ld       ║", 32},
  };
  for (const auto& p : pieces) {
    char left[128], right[128];
    // For the first piece, v(8) is 3 and v(56) is 15, each right-aligned in six cells.
    std::snprintf(left, sizeof left, p.left, v(p.left_offset));
    std::snprintf(right, sizeof right, p.right, v(p.right_offset));
    expected.push_back(std::string(left) + right);
  }
  expected.push_back(
      "╚══════════════════════════════════════╧══════════════════════════════════════╝");
  // The page fills rows 1 to 14; eleven empty rows bring the vector to the 25 of the terminal,
  // which the equality below requires.
  for (int r = 15; r <= 25; ++r) expected.push_back("");

  // The title can appear before the rest is drawn, so poll for the complete page; the EXPECT_EQ
  // after it prints the differing rows on failure.
  EXPECT_TRUE(wait_until([&] { return t.screen() == expected; }));
  EXPECT_EQ(t.screen(), expected);
  // The position counts from zero. The border, twelve blanks, "Total Calls" and " :" take 26
  // columns, so the cursor stands on the 1 and typing replaces it.
  EXPECT_EQ(t.cursor(), "26,4\n");  // column 27, row 5
}

TEST_F(EditorTerminal, EnterOnEveryFieldKeepsHistoryAndTerminal) {
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  t.keys(std::vector<std::string>(kFields, "Enter"));
  // Waiting for the exit comes first: until then the history may not be written nor the terminal
  // modes given back.
  ASSERT_EQ(t.wait_status(), 0);
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(after_banner(t.err()), "");
}

TEST_F(EditorTerminal, EditsOnSeveralPagesChangeExactlyThoseFields) {
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));

  // Field order: caller page 0-15, general 16-34, protocols 35-56, rates 57-166, days
  // 167-173, hours 174-197.
  std::vector<std::vector<std::string>> fields(kFields, {"Enter"});
  // total_calls (1, 8 cells): 4 over the 1, then 321 appended.
  fields[0] = {"4", "3", "2", "1", "Enter"};
  // uploads_cancelled (36, 6 cells): emptied (the third Delete only beeps), then -7.
  fields[34] = {"DC", "DC", "DC", "-", "7", "Enter"};
  // protocol_downloads[0] (37): 0 inserted before the 7.
  fields[35] = {"Right", "IC", "0", "Enter"};
  // cps_average[0][0] (59, 3 cells): 777 over it.
  fields[57] = {"7", "7", "7", "Enter"};
  // cps_average[9][10] (168, 4 cells): the 8 rubbed out, 50 appended.
  fields[166] = {"Right", "Right", "Right", "BSpace", "5", "0", "Enter"};
  // calls_by_weekday[6] (254, 8 cells) becomes 40000.
  fields[173] = {"DC", "DC", "DC", "4", "0", "0", "0", "0", "Enter"};
  // calls_by_hour[23] (247, 6 cells) becomes 7.
  fields[197] = {"DC", "DC", "DC", "7", "Enter"};

  std::vector<std::string> keys;
  // The editor sees one flat stream, so every entry must end in exactly one Enter; a missing or
  // extra one would shift all later edits to other fields.
  for (const auto& f : fields) keys.insert(keys.end(), f.begin(), f.end());
  t.keys(keys);
  ASSERT_EQ(t.wait_status(), 0);

  std::string expected = fixture_history();
  put32(expected, 0, 4321);
  put32(expected, 140, -7);
  put32(expected, 144, 307);
  put32(expected, 232, 777);
  // The table starts at 232 with eleven values per row: 232 + 4 * (9 * 11 + 10) = 668.
  put32(expected, 668, 1650);
  // Weekdays come before hours on the pages but after them in the record, hence the higher offset
  // for the earlier field.
  put32(expected, 1012, 40000);
  put32(expected, 984, 7);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
  EXPECT_TRUE(t.terminal_restored());
}

TEST_F(EditorTerminal, MissingConfigurationLeavesTerminalAlone) {
  TempDir dir;
  Tmux t(dir);
  // No key is sent: the run has to end by itself.
  ASSERT_EQ(t.wait_status(), 1);
  EXPECT_EQ(after_banner(t.err()), on_board(dir, "Cannot open output file :OVSTREL.CFG.\n"));
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_FALSE(dir.exists("vostrel.hst"));
}

TEST_F(EditorTerminal, UnwritableHistoryFailsAndGivesTerminalBack) {
  TempDir dir;
  set_up_board(dir, false);
  dir.write("vostrel.hst", std::string(1016, '\x05'));
  fs::permissions(dir.file("vostrel.hst"), fs::perms::owner_read | fs::perms::group_read);
  Tmux t(dir);
  // The page comes up despite the read-only file, so the failure has to be reported from a run
  // that has already changed the terminal.
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  t.keys(std::vector<std::string>(kFields, "Enter"));
  ASSERT_EQ(t.wait_status(), 1);
  EXPECT_EQ(after_banner(t.err()), on_board(dir, "Cannot open output file vostrel.hst\n"));
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(dir.read("vostrel.hst"), std::string(1016, '\x05'));
}

struct Breaking {
  // Also becomes the test's name suffix, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  int signal_number;
  bool from_keyboard;  // Ctrl-C typed instead of a signal sent
};

// Keeps the test list readable: ctest shows the parameter, not its bytes.
void PrintTo(const Breaking& b, std::ostream* os) {
  *os << b.name;
}

// EditorTerminal already derives from Test, so the parameter is added through WithParamInterface
// rather than TestWithParam.
class EditorBroken : public EditorTerminal, public ::testing::WithParamInterface<Breaking> {};

TEST_P(EditorBroken, SignalEndsRunRestoresTerminalKeepsHistory) {
  const Breaking& b = GetParam();
  TempDir dir;
  set_up_board(dir);
  Tmux t(dir);
  ASSERT_TRUE(t.screen_shows("Caller Statistics"));
  // One field accepted and the next half typed: none of it may reach the file.
  t.keys({"9", "Enter", "5"});
  // The accepted 9 is redrawn right-aligned in its eight cells, and the 5 has replaced the first
  // digit of 12. Waiting for both proves the keys were consumed before the signal arrives.
  ASSERT_TRUE(t.screen_shows("Total Calls :       9     │        Total MNP Calls :5"));
  if (b.from_keyboard) {
    t.keys({"C-c"});
  } else {
    const pid_t pid = editor_pid(dir);
    // Must stop the test here: kill with 0 would signal the test's own process group, and with -1
    // every process it may signal.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, b.signal_number), 0);
  }
  // The shell's convention for death by signal: SIGTERM, 15, gives 143, and Ctrl-C, SIGINT 2,
  // gives 130.
  ASSERT_EQ(t.wait_status(), 128 + b.signal_number);
  EXPECT_TRUE(t.terminal_restored());
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
  // Unlike input that ends early, a signal ends the run without a message.
  EXPECT_EQ(after_banner(t.err()), "");
}

// For ctrl_c the signal number only supplies the expected status. SIGQUIT is sent with kill
// because the editor takes its usual key, Ctrl-\, as a typed character.
INSTANTIATE_TEST_SUITE_P(
    Signals, EditorBroken,
    ::testing::Values(Breaking{"sigterm", SIGTERM, false}, Breaking{"sighup", SIGHUP, false},
                      Breaking{"sigquit", SIGQUIT, false}, Breaking{"ctrl_c", SIGINT, true}),
    [](const ::testing::TestParamInfo<Breaking>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vostrel::e2e
