/*
 * Tests starting the history editor and running a session, against real files in a temporary
 * directory. The StartEditor tests lay out a board by hand, call start_editor and check its
 * result, what it wrote on standard error and what it loaded. The EditHistory tests share a
 * fixture that loads its board through start_editor, then run edit_history with queued keys and
 * page walks of their own, and compare the history file afterwards. Calls to start_editor run with
 * standard error captured, so the banner stays out of the test output.
 */
#include "editor/run.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console/memory_console.h"
#include "editor/field_editor.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// The ten names from Xmodem on fill protocol slots 0 to 9 in file order, so the tests look for
// Ymodem-G at 4 and HS/Link at 9.
constexpr char kConfig[] =
    "Springfield Nights BBS\r\n"
    "STATS.BBS\r\n"
    "1\r\n11\r\n14\r\n7\r\n15\r\n"
    "Xmodem\r\nYmodem\r\nZmodem\r\nKermit\r\nYmodem-G\r\n"
    "Zmodem-90\r\nSEAlink\r\nJmodem\r\nBimodem\r\nHS/Link\r\n";

// Overwrites four bytes in place, lowest byte first: 1234 is 0x4D2 and becomes D2 04 00 00. The
// image must already reach offset + 4, since the indexing is unchecked.
void put32(std::string& image, size_t offset, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A history whose every byte differs from its neighbour, with a few known counters.
std::string sample_history() {
  std::string image(kRecordSize, '\0');
  // Steps of 7 modulo 256 repeat only after 256 bytes, so a field shifted by fewer bytes than that
  // reads differently.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  put32(image, 0, 1234);         // total_calls
  put32(image, 28, 0xDEADBEEF);  // reserved_speed, shown nowhere
  return image;
}

// Day first: 3 February 1992, 09:05.
const Timestamp kWhen{3, 2, 1992, 9, 5};

TEST(StartEditor, ReadsNamesAndProtocols) {
  TempDir dir;
  dir.write("vostrel.cfg", kConfig);
  ConfigRecord config;
  Board board;
  StatsRecord history;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(start_editor(&board, &config, &history, dir.path()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // rfind at position 0 tests for a prefix. The prefix stops before the build date, which changes
  // from build to build.
  EXPECT_EQ(
      err.rfind(" Activity log analyser history editor\n Wildcat Ver 3.xx Version 1.01\n ", 0), 0u);
  EXPECT_EQ(err.substr(err.size() - 2), "\n\n");

  const EditorInputs inputs = editor_inputs(config, kWhen);
  EXPECT_EQ(inputs.system_name, "Springfield Nights BBS");
  EXPECT_EQ(inputs.padded_names[0], " Xmodem ");
  EXPECT_EQ(inputs.padded_names[4], " Ymodem-G ");
  EXPECT_EQ(inputs.padded_names[9], " HS/Link ");
  EXPECT_EQ(inputs.when.year, 1992);
  EXPECT_EQ(inputs.when.minute, 5);
  // No history file was written, so the board settles on the lower-case name and the record is all
  // zeros; a missing history is no failure.
  EXPECT_EQ(board.path(board.history_name()), dir.file("vostrel.hst"));
  EXPECT_EQ(history, StatsRecord{});
}

TEST(StartEditor, BoardFilesInUpperCaseAreUsedUnderTheirNames) {
  TempDir dir;
  dir.write("VOSTREL.CFG", kConfig);
  // A full-size record of zeros. The name found on disk has to be kept: a save under the
  // lower-case name would leave two spellings, which the next test shows being refused.
  dir.write("VOSTREL.HST", std::string(1016, '\0'));
  ConfigRecord config;
  Board board;
  StatsRecord history;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(start_editor(&board, &config, &history, dir.path()));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(config.system_name, "Springfield Nights BBS");
  EXPECT_EQ(board.path(board.history_name()), dir.file("VOSTREL.HST"));
}

TEST(StartEditor, TwoSpellingsOfTheHistoryAreRefused) {
  TempDir dir;
  dir.write("vostrel.cfg", kConfig);
  // Both files are empty, so the refusal rests on their names alone.
  dir.write("VOSTREL.HST", "");
  dir.write("Vostrel.hst", "");
  ConfigRecord config;
  Board board;
  StatsRecord history;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(start_editor(&board, &config, &history, dir.path()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Named with the board, as every message about it.
  const std::string message =
      "\n\n" + dir.path() +
      ": VOSTREL.HST and Vostrel.hst both stand for vostrel.hst; rename or remove all but one\n";
  // Without this check a shorter text would make the subtraction wrap and substr throw. Only the
  // tail is compared; its leading line ends are the banner's own, so the message must follow the
  // banner directly.
  ASSERT_GE(err.size(), message.size());
  EXPECT_EQ(err.substr(err.size() - message.size()), message);
}

TEST(StartEditor, MissingConfigurationSaysSoBelowTheBanner) {
  TempDir dir;
  ConfigRecord config;
  Board board;
  ::testing::internal::CaptureStderr();
  StatsRecord history;
  EXPECT_FALSE(start_editor(&board, &config, &history, dir.path()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string message = "\n\n" + dir.path() + ": Cannot open output file :OVSTREL.CFG.\n";
  ASSERT_GE(err.size(), message.size());
  EXPECT_EQ(err.substr(err.size() - message.size()), message);
  EXPECT_EQ(err.rfind(" Activity log analyser history editor\n", 0), 0u);
}

TEST(StartEditor, HistoryInUseByAnotherRunIsRefused) {
  TempDir dir;
  dir.write("vostrel.cfg", kConfig);
  HistoryLock other_run;
  std::string err;
  // Held until the test ends. Both holders live in one process, and the second must still be
  // refused.
  ASSERT_TRUE(other_run.acquire(&err, dir.path()));
  ConfigRecord config;
  Board board;
  ::testing::internal::CaptureStderr();
  StatsRecord history;
  EXPECT_FALSE(start_editor(&board, &config, &history, dir.path()));
  err = ::testing::internal::GetCapturedStderr();
  const std::string message = "\n\n" + dir.path() +
                              ": vostrel.hst is in use by another vostrel or vostedit run; try "
                              "again when it has ended\n";
  ASSERT_GE(err.size(), message.size());
  EXPECT_EQ(err.substr(err.size() - message.size()), message);
}

TEST(StartEditor, TheHistoryIsReadBeforeAnyPageAndRefusedWhenItCannotBe) {
  TempDir dir;
  dir.write("vostrel.cfg", kConfig);
  dir.write("vostrel.hst", sample_history());
  ConfigRecord config;
  StatsRecord history;
  {
    // The inner scope ends this board and with it the lock; otherwise the second start below would
    // be refused as in use, not for the unreadable file.
    Board board;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start_editor(&board, &config, &history, dir.path()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(encode_record(history), sample_history());
  }
  // Unreadable is not zero: 198 Enters would save zeros over every earlier night.
  unlink(dir.file("vostrel.hst").c_str());
  // A pipe has the right name but is no regular file, and unlike permission bits it also stops a
  // run as root. The old file had to go first, as mkfifo fails on an existing name.
  ASSERT_EQ(mkfifo(dir.file("vostrel.hst").c_str(), 0600), 0);
  Board board;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(start_editor(&board, &config, &history, dir.path()));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.ends_with("\n\n" + dir.path() +
                            ": Cannot read input file vostrel.hst: not a regular file\n"))
      << err;
}

// The board starts with a configuration and no history, so run.stats begins at zero. edit_history
// works from run.stats and does not read the file, so a test that writes a history must call
// start() again.
class EditHistory : public ::testing::Test {
 protected:
  EditHistory() {
    dir.write("vostrel.cfg", kConfig);
    start();
    run.history_path = dir.file("vostrel.hst");
    run.board_directory = dir.path();
  }
  // What start_editor reads of the board now into run.
  void start() {
    // Local, so its lock is gone on return and start() can be called again.
    Board board;
    ::testing::internal::CaptureStderr();
    start_editor(&board, &config, &run.stats, dir.path());
    ::testing::internal::GetCapturedStderr();
  }
  TempDir dir;
  ConfigRecord config;
  EditorRun run;
  MemoryConsole screen;
  // The pages each test walks, the test's fixed clock, and what it checks before the save.
  struct TestSteps : SessionSteps {
    void walk_pages(Console& console, StatsRecord* stats, const EditorInputs& inputs) override {
      pages(console, stats, inputs);
    }
    Timestamp now() override {
      // Counted so that a test can prove one reading serves the whole run.
      ++clock_reads;
      return kWhen;
    }
    void before_save() override { before(); }
    // Has no default, and calling it empty would throw std::bad_function_call: set it before
    // edit_history. The hook below may be left alone.
    std::function<void(Console&, StatsRecord*, const EditorInputs&)> pages;
    std::function<void()> before = [] {};
    int clock_reads = 0;
  } steps;
};

TEST_F(EditHistory, PagesSeeLoadedRecordAndOneTimestampAndEditsAreSaved) {
  dir.write("vostrel.hst", sample_history());
  start();
  int walks = 0;
  steps.pages = [&](Console& console, StatsRecord* stats, const EditorInputs& inputs) {
    ++walks;
    EXPECT_EQ(stats->total_calls, 1234);
    EXPECT_EQ(inputs.system_name, "Springfield Nights BBS");
    EXPECT_EQ(inputs.padded_names[2], " Zmodem ");
    EXPECT_EQ(inputs.when.day, 3);
    EXPECT_EQ(inputs.when.hour, 9);
    stats->total_calls = edit_field(console, 27, 5, 8, stats->total_calls);
    stats->calls_by_weekday[6] = edit_field(console, 14, 13, 8, stats->calls_by_weekday[6]);
  };
  // Total calls 1234 becomes 99 (two digits typed over, two deleted); Sunday's count is
  // emptied and retyped as -1.
  screen.push_keys("99");
  screen.push_extended(kScanDelete);
  screen.push_extended(kScanDelete);
  screen.push_keys("\r");
  // Eleven deletions empty the field whatever the sample holds, as the longest 32-bit value,
  // -2147483648, has eleven characters.
  for (int i = 0; i < 11; ++i) screen.push_extended(kScanDelete);
  screen.push_keys("-1\r");
  EXPECT_EQ(edit_history(screen, config, run, steps), 0);
  EXPECT_EQ(walks, 1);
  EXPECT_EQ(steps.clock_reads, 1);

  std::string expected = sample_history();
  put32(expected, 0, 99);
  // -1 is stored as four FF bytes, here the last four of the 1016. Comparing the whole image also
  // proves that no other byte changed, the reserved field included.
  put32(expected, 1012, 0xFFFFFFFF);
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
}

TEST_F(EditHistory, UnchangedRunWritesTheSameBytes) {
  dir.write("vostrel.hst", sample_history());
  start();
  steps.pages = [](Console&, StatsRecord*, const EditorInputs&) {};
  EXPECT_EQ(edit_history(screen, config, run, steps), 0);
  EXPECT_EQ(dir.read("vostrel.hst"), sample_history());
}

TEST_F(EditHistory, MissingHistoryStartsAtZeroAndIsCreated) {
  steps.pages = [](Console&, StatsRecord* stats, const EditorInputs&) {
    EXPECT_EQ(*stats, StatsRecord{});
  };
  EXPECT_EQ(edit_history(screen, config, run, steps), 0);
  // The new file is a full record of zeros, not an empty file.
  EXPECT_EQ(dir.read("vostrel.hst"), std::string(kRecordSize, '\0'));
}

TEST_F(EditHistory, ScreenClearedBeforeThePagesAndBeforeTheSave) {
  screen.write("banner left over");
  bool saved_hook = false;
  steps.pages = [](Console& console, StatsRecord*, const EditorInputs&) {
    // The cast holds because edit_history passes on the fixture's own console.
    auto& s = static_cast<MemoryConsole&>(console);
    EXPECT_EQ(s.row_utf8(1), "");
    console.write("page text");
  };
  steps.before = [&] {
    // Proves the hook ran; without it the expectations below could be skipped unnoticed.
    saved_hook = true;
    EXPECT_EQ(screen.row_utf8(1), "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("vostrel.hst")));
  };
  EXPECT_EQ(edit_history(screen, config, run, steps), 0);
  EXPECT_TRUE(saved_hook);
}

TEST_F(EditHistory, UnwritableHistoryFailsWithItsMessage) {
  // A directory in the file's place makes the save fail. It is created after the fixture's
  // start(), so loading was not affected.
  std::filesystem::create_directory(dir.file("vostrel.hst"));
  run.history_path = dir.file("vostrel.hst");
  steps.pages = [](Console&, StatsRecord* stats, const EditorInputs&) { stats->total_calls = 5; };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(edit_history(screen, config, run, steps), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            dir.path() + ": Cannot open output file " + dir.file("vostrel.hst") + "\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("vostrel.hst")));
}

TEST_F(EditHistory, KeysEndingInsideTheWalkLeaveTheHistoryAlone) {
  dir.write("vostrel.hst", sample_history());
  start();
  steps.pages = [](Console& console, StatsRecord* stats, const EditorInputs&) {
    stats->total_calls = edit_field(console, 27, 5, 8, stats->total_calls);
    // The queued keys finish only the first field, so this call runs dry and throws InputEnded.
    // The changed total lives in edit_history's own copy and never reaches the save.
    stats->calls_mnp = edit_field(console, 66, 5, 8, stats->calls_mnp);
  };
  screen.push_keys("7\r");
  EXPECT_THROW(edit_history(screen, config, run, steps), InputEnded);
  EXPECT_EQ(dir.read("vostrel.hst"), sample_history());
}

}  // namespace
}  // namespace vostrel
