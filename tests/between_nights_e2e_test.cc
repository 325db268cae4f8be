// Between two nights: what a sysop does by hand between two nightly runs (a plain run after a
// run cut short, an old import, a grown copy of a log, a run as root, a mistyped archive, a
// second board in the same archive). Each row sets up a board, does what the sysop did, then
// runs the night's command; what must hold for every row: the history's bytes are the row's
// (as before the command, unless the row says what they become), the status is the row's,
// standard error holds exactly one line with the row's words (none when the row expects
// none), and when the command is vostrel, `vostrel --check` with the same archive said it
// first: the same line and status 1 for a refusal, "A run would succeed." for a run that does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel {
namespace {

using e2e::kThreeProtocolConfig;
using e2e::RunResult;
using e2e::TempDir;
namespace fs = std::filesystem;

// One night's log: one call at 2400 bps.
constexpr char kLog[] =
    "10:05 Tue, 01 Mar 94  CALLER ONE (Anytown) at 2400 bps on node 1\r\n"
    "10:40 CALLER ONE logged off NORMALLY  Time Logged: 35 min\r\n";

// A board with its configuration, an empty history and one log; its archive beside the logs.
struct Night {
  TempDir root;
  std::string board = root.file("board");
  std::string archive = board + "/archive";

  Night() {
    fs::create_directory(board);
    e2e::write_file(board + "/vostrel.cfg", kThreeProtocolConfig);
    e2e::write_file(board + "/vostrel.hst", std::string(1016, '\0'));
    e2e::write_file(board + "/ACTIVITY.LOG", kLog);
  }

  std::string history() const {
    const std::string path = board + "/vostrel.hst";
    return fs::exists(path) ? e2e::read_file(path) : "<none>";
  }

  // Runs argv (after the substitutions of `expand`) in the board, as root or as user 65534.
  RunResult run(const std::vector<std::string>& argv, bool as_board_user = false,
                const std::string& input = "") const {
    std::vector<std::string> command;
    if (as_board_user) {
      command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    for (const std::string& arg : argv) command.push_back(expand(arg));
    return test_support::run_command(command, board, input);
  }

  // "VOSTREL", "VOSTEDIT" and "VOSTVIEW" stand for the programs; an argument that begins
  // with "ARCHIVE" or "BOARD" begins with that place.
  std::string expand(const std::string& arg) const {
    if (arg == "VOSTREL") return VOSTREL_BIN;
    if (arg == "VOSTEDIT") return VOSTEDIT_BIN;
    if (arg == "VOSTVIEW") return VOSTVIEW_BIN;
    if (arg.starts_with("ARCHIVE")) return archive + arg.substr(7);
    if (arg.starts_with("BOARD")) return board + arg.substr(5);
    return arg;
  }

  // Gives the board (and all in it) to user 65534, who may pass through the directory above.
  void give_to_board_user() const {
    fs::permissions(root.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(lchown(board.c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(board)) {
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
  }
};

// An --archive run cut short after it saved the history: the move of ACTIVITY.LOG into the
// archive fails, so the log stays in the board, counted, and the run directory is not complete.
void cut_short_archive_run(const Night& night) {
  const RunResult run = night.run(
      {"env", "LD_PRELOAD=" FAIL_WRITE_LIB, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
       "FAIL_RENAME_MATCH=ACTIVITY.LOG", "VOSTREL", "--quiet", "--archive", "ARCHIVE"});
  ASSERT_EQ(run.status, 3) << run.err;
  ASSERT_TRUE(fs::exists(night.board + "/ACTIVITY.LOG"));
}

struct Row {
  const char* name;
  std::function<void(Night&)> before = nullptr;  // what the sysop did since the last night
  std::vector<std::string> command = {};         // the night's command (see Night::expand)
  int status = 1;
  const char* says = "";  // words of the one line on standard error; "" for no line
  // The history the command leaves; null: the bytes it had before the command.
  std::function<std::string(const Night&)> history = nullptr;
  bool as_board_user = false;
  std::string input = "";  // standard input of the command
};

// What a program said after its banner, if it showed one.
std::string after_banner(const std::string& err) {
  if (!err.starts_with(" ")) return err;
  const size_t end = err.find("\n\n");
  return end == std::string::npos ? err : err.substr(end + 2);
}

int lines_in(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

void run_row(const Row& row) {
  SCOPED_TRACE(row.name);
  Night night;
  if (row.before) row.before(night);
  if (testing::Test::HasFatalFailure()) return;
  const std::string history_before = night.history();
  const std::string expected = row.history ? row.history(night) : history_before;

  RunResult check;
  const bool vostrel = !row.command.empty() && row.command[0] == "VOSTREL";
  if (vostrel) {
    std::vector<std::string> args{"VOSTREL", "--check"};
    for (size_t i = 1; i + 1 < row.command.size(); ++i) {
      if (row.command[i] == "--archive") {
        args.insert(args.end(), {"--archive", row.command[i + 1]});
      }
    }
    check = night.run(args, row.as_board_user);
  }
  RunResult run = night.run(row.command, row.as_board_user, row.input);
  const std::string said = after_banner(run.err);

  EXPECT_EQ(night.history(), expected) << "the history is not the row's";
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_NE(said.find(row.says), std::string::npos) << said;
  EXPECT_EQ(lines_in(said), std::string(row.says).empty() ? 0 : 1) << said;
  if (!vostrel) return;
  if (row.status == 1) {
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_EQ(check.err, said) << "--check did not foretell the refusal";
  } else {
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(check.out.ends_with("A run would succeed.\n") ||
                check.out.find("A run would succeed, but") != std::string::npos)
        << check.out;
  }
}

// --- The archive's directory ---------------------------------------------------------------

std::vector<Row> archive_place_rows() {
  return {
      {.name = "a mistyped archive directory whose parent is missing is not made",
       .command = {"VOSTREL", "--quiet", "--archive", "BOARD/nonexistent/deep/arch"},
       .says = "the archive directory",
       .history = nullptr},
  };
}

// The state cut_short_archive_run leaves is what the rows of a run cut short start from.
TEST(BetweenNights, ARunCutShortLeavesItsLogCountedInTheBoard) {
  Night night;
  const std::string empty = night.history();
  cut_short_archive_run(night);
  EXPECT_NE(night.history(), empty);
}

TEST(BetweenNights, TheArchivesPlace) {
  for (const Row& row : archive_place_rows()) run_row(row);
}

// --- A run cut short --------------------------------------------------------------------------

// Words of the line every program but the --archive run into the archive refuses with while
// the board's marker of a run cut short stands (the whole line, with its places, is checked in
// ARunCutShort below).
constexpr char kUnsettled[] = "was cut short and is not settled; vostrel --archive ";

// 198 fields walked through, the first typed over: a session that saves a changed history.
std::string a_changing_session() {
  return "5\r" + std::string(test_support::kEditorFields - 1, '\r');
}

std::vector<Row> unsettled_rows() {
  return {
      {.name = "a plain run after a run cut short counts nothing again",
       .before = cut_short_archive_run,
       .command = {"VOSTREL"},
       .says = kUnsettled},
      {.name = "vostrel --report after a run cut short",
       .before = cut_short_archive_run,
       .command = {"VOSTREL", "--report", "--quiet"},
       .says = kUnsettled},
      {.name = "a vostedit session after a run cut short",
       .before = cut_short_archive_run,
       .command = {"VOSTEDIT"},
       .says = kUnsettled,
       .input = a_changing_session()},
      {.name = "vostedit --import after a run cut short",
       .before =
           [](Night& night) {
             cut_short_archive_run(night);
             const RunResult exported = night.run({"VOSTEDIT", "--export"});
             ASSERT_EQ(exported.status, 0) << exported.err;
             std::string json = exported.out;
             const size_t at = json.find("\"total_calls\": 1,");
             ASSERT_NE(at, std::string::npos) << json;
             json.replace(at, 17, "\"total_calls\": 7,");
             e2e::write_file(night.board + "/backup.json", json);
           },
       .command = {"VOSTEDIT", "--import", "BOARD/backup.json"},
       .says = kUnsettled},
      {.name = "an --archive run into another archive after a run cut short",
       .before = cut_short_archive_run,
       .command = {"VOSTREL", "--quiet", "--archive", "BOARD/elsewhere"},
       .says = kUnsettled},
      {.name = "after a plain run by hand, the --archive run into the archive settles it and "
               "counts nothing again",
       .before =
           [](Night& night) {
             cut_short_archive_run(night);
             night.run({"VOSTREL", "--quiet"});
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .status = 0,
       .says = "cut short after it saved the history: moved 1 log into it"},
  };
}

TEST(BetweenNights, ARunCutShort) {
  for (const Row& row : unsettled_rows()) run_row(row);

  // The whole line names the run and the --archive run that settles it, DIR as given; the
  // check says it first, with the run's status.
  Night night;
  cut_short_archive_run(night);
  std::string run_dir;
  for (const auto& entry : fs::directory_iterator(night.archive))
    run_dir = entry.path().filename().string();
  const std::string line = "vostrel.arc: the --archive run of " + night.archive + "/" + run_dir +
                           " was cut short and is not settled; vostrel --archive " + night.archive +
                           " settles it, and nothing else writes vostrel.hst "
                           "until then\n";
  const RunResult check = night.run({"VOSTREL", "--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, line);
  EXPECT_TRUE(check.out.ends_with("A run would fail with the message on standard error.\n"));
  EXPECT_EQ(night.run({"VOSTREL", "--quiet"}).err, line);
  // With the archive, the check shows what the settling run does, the marker last.
  const RunResult archived = night.run({"VOSTREL", "--check", "--archive", "ARCHIVE"});
  EXPECT_EQ(archived.status, 0) << archived.err;
  EXPECT_NE(archived.out.find("  marker         vostrel.arc stands for the run of " +
                              night.archive + "/" + run_dir +
                              "; the next --archive run removes it once that run is settled\n"),
            std::string::npos)
      << archived.out;
  // The archive given relatively, from the board, is the same archive.
  const std::string history = night.history();
  const RunResult settled = night.run({"VOSTREL", "--quiet", "--archive", "archive"});
  EXPECT_EQ(settled.status, 0) << settled.err;
  EXPECT_EQ(settled.out, "Counted no log; nothing archived\n");
  EXPECT_EQ(night.history(), history);
  EXPECT_FALSE(fs::exists(night.board + "/ACTIVITY.LOG"));
  EXPECT_EQ(e2e::read_file(night.archive + "/" + run_dir + "/ACTIVITY.LOG"), kLog);
  EXPECT_FALSE(fs::exists(fs::symlink_status(night.board + "/vostrel.arc")));
  // Settled: every program takes the board again.
  EXPECT_EQ(night.run({"VOSTREL", "--quiet"}).status, 0);
  EXPECT_EQ(night.history(), history);
}

// --- A second board in the same archive --------------------------------------------------------

// Another board's night: one call at 2400 bps at 22:05, on Thursday.
constexpr char kOtherLog[] =
    "22:05 Thu, 03 Mar 94  CALLER TWO (Elsewhere) at 2400 bps on node 1\r\n"
    "22:40 CALLER TWO logged off NORMALLY  Time Logged: 35 min\r\n";

// The board night.root/other, with a run into this board's archive cut short after it saved
// its history (its move of ACTIVITY.LOG fails), so its log stays there, counted.
std::string cut_short_other_board(const Night& night) {
  std::string other = night.root.file("other");
  fs::create_directory(other);
  e2e::write_file(other + "/vostrel.cfg", kThreeProtocolConfig);
  e2e::write_file(other + "/vostrel.hst", std::string(1016, '\0'));
  e2e::write_file(other + "/ACTIVITY.LOG", kOtherLog);
  const RunResult run = test_support::run_command(
      {"env", std::string("LD_PRELOAD=") + FAIL_WRITE_LIB,
       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", "FAIL_RENAME_MATCH=ACTIVITY.LOG",
       VOSTREL_BIN, "--quiet", "--archive", night.archive},
      other);
  EXPECT_EQ(run.status, 3) << run.err;
  return other;
}

// This board's night, counted by the rules of vostrel(1): one call at 2400 bps at hour 10 on a
// Tuesday, logged off normally.
std::string one_night_counted(const Night&) {
  StatsRecord r;
  r.total_calls = 1;
  r.calls_2400 = 1;
  r.logoff_normal = 1;
  r.calls_by_hour[10] = 1;
  r.calls_by_weekday[1] = 1;
  return encode_record(r);
}

std::vector<Row> second_board_rows() {
  return {
      {.name = "another board's run cut short in the same archive does not stop this board's",
       .before = [](Night& night) { cut_short_other_board(night); },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .status = 0,
       .says = "'s, not this board's (",
       .history = one_night_counted},
      {.name = "a log another board counted is counted before",
       .before =
           [](Night& night) {
             cut_short_other_board(night);
             e2e::write_file(night.board + "/ACTIVITY.LOG", kOtherLog);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = "Cannot archive ACTIVITY.LOG: its bytes were counted before, as "},
  };
}

TEST(BetweenNights, ASecondBoardInTheSameArchive) {
  for (const Row& row : second_board_rows()) run_row(row);

  // The line names both boards; the other board's run is left as it was, for its own run.
  Night night;
  const std::string other = cut_short_other_board(night);
  std::string run_dir;
  for (const auto& entry : fs::directory_iterator(night.archive))
    run_dir = night.archive + "/" + entry.path().filename().string();
  const std::string manifest = e2e::read_file(run_dir + "/MANIFEST");
  const std::string other_history = e2e::read_file(other + "/vostrel.hst");
  const RunResult run = night.run({"VOSTREL", "--quiet", "--archive", "ARCHIVE"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "the --archive run of " + run_dir + " was cut short, but it is the board " +
                         other + "'s, not this board's (" + night.board +
                         "): it is left for that board's own --archive run\n");
  EXPECT_EQ(e2e::read_file(run_dir + "/MANIFEST"), manifest);
  EXPECT_EQ(e2e::read_file(other + "/ACTIVITY.LOG"), kOtherLog);
  EXPECT_EQ(e2e::read_file(other + "/vostrel.hst"), other_history);
  EXPECT_TRUE(fs::exists(other + "/vostrel.arc"));
  // That board's own run settles it.
  const RunResult own =
      test_support::run_command({VOSTREL_BIN, "--quiet", "--archive", night.archive}, other);
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.err, "Finished the --archive run of " + run_dir +
                         ", cut short after it saved the history: moved 1 log into it\n");
  EXPECT_EQ(e2e::read_file(run_dir + "/ACTIVITY.LOG"), kOtherLog);
  EXPECT_EQ(e2e::read_file(other + "/vostrel.hst"), other_history);
  EXPECT_FALSE(fs::exists(other + "/vostrel.arc"));
}

}  // namespace
}  // namespace vostrel
