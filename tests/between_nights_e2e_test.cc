// Between two nights: what a sysop does by hand between two nightly runs (a plain run after a
// run cut short, an old import, a grown copy of a log, a run as root, a mistyped archive, a
// second board in the same archive). Each row sets up a board, does what the sysop did, then
// runs the night's command; what must hold for every row: the history's bytes are the row's
// (as before the command, unless the row says what they become), the status is the row's,
// standard error holds exactly one line with the row's words (none when the row expects
// none), and when the command is vostrel, `vostrel --check` with the same archive said it
// first: the same line and status 1 for a refusal, "A run would succeed." for a run that does.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/paths.h"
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
  const RunResult run =
      night.run({"env", std::string("LD_PRELOAD=") + FAIL_WRITE_LIB,
                 "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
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
  std::string input = "";                             // standard input of the command
  std::function<void(const Night&)> after = nullptr;  // what else holds once the command ran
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
  if (row.after) row.after(night);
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

// --- An old export ----------------------------------------------------------------------

// The night's log is one call: an export made before it holds none.
void export_then_night(Night& night) {
  ASSERT_EQ(night.run({"VOSTEDIT", "--export", "old.json"}).status, 0);
  const RunResult counted = night.run({"VOSTREL", "--quiet", "--archive", "ARCHIVE"});
  ASSERT_EQ(counted.status, 0) << counted.err;
  ASSERT_FALSE(fs::exists(night.board + "/ACTIVITY.LOG"));  // in the archive
}

std::vector<Row> import_rows() {
  std::string history_before_the_night(1016, '\0');
  // calls_by_hour[10] at 892 + 4 * 10: 20.
  std::string edited = history_before_the_night;
  edited[932] = 20;
  return {
      {.name = "an export made before a night is refused after it: it would undo the night",
       .before = export_then_night,
       .command = {"VOSTEDIT", "--import", "old.json"},
       .says = "vostedit: old.json: the history has changed since this was exported: a run "
               "counted since? export again and repeat the change, or restore it with vostedit "
               "--restore old.json"},
      {.name = "the same export restored on purpose is the history before the night again",
       .before = export_then_night,
       .command = {"VOSTEDIT", "--restore", "old.json"},
       .status = 0,
       .says = "vostedit: restored the history from old.json: total calls 1 before, total calls "
               "0 now",
       .history = [history_before_the_night](const Night&) { return history_before_the_night; }},
      {.name = "an export edited with jq and imported with no night between is taken",
       .command = {"bash", "-o", "pipefail", "-c",
                   std::string(VOSTEDIT_BIN) + " --export | jq '.calls_by_hour[10] = 20' | " +
                       VOSTEDIT_BIN + " --import -"},
       .status = 0,
       .history = [edited](const Night&) { return edited; }},
      {.name = "an export of another board is refused",
       .before =
           [](Night& night) {
             const std::string other = night.root.file("other");
             fs::create_directory(other);
             e2e::write_file(other + "/vostrel.cfg", kThreeProtocolConfig);
             e2e::write_file(other + "/vostrel.hst", std::string(1016, '\x01'));
             const RunResult exported = test_support::run_command(
                 {VOSTEDIT_BIN, "--export", night.board + "/other.json"}, other);
             ASSERT_EQ(exported.status, 0) << exported.err;
           },
       .command = {"VOSTEDIT", "--import", "other.json"},
       .says = "vostedit: other.json: this was exported from another board, "},
  };
}

TEST(BetweenNights, AnOldExport) {
  for (const Row& row : import_rows()) run_row(row);
}

// --- A run as root, then the board's user ---------------------------------------------------

// The second night's log: one more call.
constexpr char kSecondLog[] =
    "11:05 Wed, 02 Mar 94  CALLER TWO (Othertown) at 9600 bps on node 2\r\n"
    "11:20 CALLER TWO logged off NORMALLY  Time Logged: 15 min\r\n";

// The history a fresh board makes of these logs in one plain run: what any number of nights
// that each counted some of them, once, must come to.
std::string counted_at_once(const std::vector<std::string>& logs) {
  TempDir other;
  other.write("vostrel.cfg", kThreeProtocolConfig);
  other.write("vostrel.hst", std::string(1016, '\0'));
  for (size_t i = 0; i < logs.size(); ++i)
    other.write("ACTIVITY.00" + std::to_string(i + 1), logs[i]);
  const RunResult run = test_support::run_command({VOSTREL_BIN, "--quiet"}, other.path());
  EXPECT_EQ(run.status, 0) << run.err;
  return other.read("vostrel.hst");
}

// Root's command with root's usual umask in sudo, 077: what it makes is no one else's to read.
std::vector<std::string> as_root_with_umask_077(const std::vector<std::string>& argv) {
  std::vector<std::string> command{"sh", "-c", "umask 077 && exec \"$0\" \"$@\""};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

// The night's log the board wrote since, as the board's user.
void board_writes(const Night& night, const char* log) {
  e2e::write_file(night.board + "/ACTIVITY.LOG", log);
  ASSERT_EQ(lchown((night.board + "/ACTIVITY.LOG").c_str(), 65534, 65534), 0);
}

void archive_run(const Night& night, bool as_root) {
  const std::vector<std::string> argv{"VOSTREL", "--quiet", "--archive", "ARCHIVE"};
  const RunResult run = night.run(as_root ? as_root_with_umask_077(argv) : argv, !as_root);
  ASSERT_EQ(run.status, 0) << run.err;
}

struct stat status_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Every entry under the board is the board user's; the archive's and the report's modes are
// these, each run directory has the archive's and the files a run made in it the same less the
// execute bits.
void expect_the_board_users(const Night& night, mode_t archive_mode, mode_t report_mode) {
  std::vector<std::string> entries{night.board};
  for (const auto& entry : fs::recursive_directory_iterator(night.board))
    entries.push_back(entry.path().string());
  for (const std::string& path : entries) {
    const struct stat info = status_of(path);
    EXPECT_EQ(info.st_uid, 65534u) << path;
    EXPECT_EQ(info.st_gid, 65534u) << path;
  }
  EXPECT_EQ(status_of(night.board + "/STATS.BBS").st_mode & 07777, report_mode);
  EXPECT_EQ(status_of(night.archive).st_mode & 07777, archive_mode);
  int runs = 0;
  for (const auto& run : fs::directory_iterator(night.archive)) {
    ++runs;
    const std::string dir = run.path().string();
    EXPECT_EQ(status_of(dir).st_mode & 07777, archive_mode) << dir;
    for (const char* made : {"MANIFEST", "vostrel.hst"})
      EXPECT_EQ(status_of(dir + "/" + made).st_mode & 07777, archive_mode & 0666) << dir << made;
  }
  EXPECT_EQ(runs, 2) << "root's run and the board user's";
}

// Everything under the archive as root left it.
void expect_roots_archive(const Night& night) {
  for (const auto& entry : fs::recursive_directory_iterator(night.archive))
    EXPECT_EQ(status_of(entry.path().string()).st_uid, 0u) << entry.path();
}

// An archive as an older version's run as root left it: all of it root's, its run directory
// mode.
void archive_left_to_root(const Night& night, fs::perms run_mode) {
  night.give_to_board_user();
  archive_run(night, false);
  ASSERT_EQ(lchown(night.archive.c_str(), 0, 0), 0);
  for (const auto& entry : fs::recursive_directory_iterator(night.archive)) {
    ASSERT_EQ(lchown(entry.path().c_str(), 0, 0), 0);
    if (entry.is_directory()) fs::permissions(entry.path(), run_mode);
  }
  board_writes(night, kSecondLog);
}

std::string user_name(uid_t uid) {
  const struct passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const struct group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::vector<Row> owner_rows() {
  // The words that name the owner and the mending command, the board user's names from the
  // system's own database; the path follows them.
  static const std::string kArchiveIsRoots = "(it belongs to root, the run to " + user_name(65534) +
                                             ": sudo chown -R " + user_name(65534) + ":" +
                                             group_name(65534) + " ";
  static const std::string kFileIsRoots = "(it belongs to root, the run to " + user_name(65534) +
                                          ": sudo chown " + user_name(65534) + ":" +
                                          group_name(65534) + " ";
  static const std::string kRunDirectoryUnreadable = "Permission denied " + kArchiveIsRoots;
  static const std::string kArchiveUnwritable = "is not writable " + kArchiveIsRoots;
  static const std::string kReportIsRoots = "Cannot open output file :STATS.BBS " + kFileIsRoots;
  static const std::string kHistoryIsRoots =
      "Cannot read input file vostrel.hst: Permission denied " + kFileIsRoots;
  const mode_t mask = umask(0);
  umask(mask);
  return {
      {.name = "root's --archive run makes the archive, the board's user runs the next night",
       .before =
           [](Night& night) {
             night.give_to_board_user();
             archive_run(night, true);
             board_writes(night, kSecondLog);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .status = 0,
       .history =
           [](const Night&) {
             return counted_at_once({kLog, kSecondLog});
           },
       .as_board_user = true,
       .after =
           [](const Night& night) {
             // The archive and the report as a new directory and file of root's run under
             // umask 077 get them.
             expect_the_board_users(night, 0700, 0600);
           }},
      {.name = "root's --archive run in the archive the board's user made, with its mode",
       .before =
           [](Night& night) {
             fs::create_directory(night.archive);
             fs::permissions(night.archive,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
             night.give_to_board_user();
             archive_run(night, true);
             board_writes(night, kSecondLog);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .status = 0,
       .history =
           [](const Night&) {
             return counted_at_once({kLog, kSecondLog});
           },
       .as_board_user = true,
       .after = [](const Night& night) { expect_the_board_users(night, 0750, 0600); }},
      {.name = "an archive an older root run left, its run directory root's alone",
       .before = [](Night& night) { archive_left_to_root(night, fs::perms::owner_all); },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = kRunDirectoryUnreadable.c_str(),
       .as_board_user = true,
       .after = expect_roots_archive},
      {.name = "an archive an older root run left, readable by all",
       .before =
           [](Night& night) {
             archive_left_to_root(night, fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = kArchiveUnwritable.c_str(),
       .as_board_user = true,
       .after = expect_roots_archive},
      {.name = "an older root run cut short, its directory root's",
       .before =
           [](Night& night) {
             night.give_to_board_user();
             cut_short_archive_run(night);
             for (const auto& entry : fs::recursive_directory_iterator(night.archive))
               ASSERT_EQ(lchown(entry.path().c_str(), 0, 0), 0);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = kRunDirectoryUnreadable.c_str(),
       .as_board_user = true,
       .after = expect_roots_archive},
      {.name = "root's plain run makes the report the board user's, and keeps the history's",
       .before =
           [](Night& night) {
             fs::permissions(night.board + "/vostrel.hst", fs::perms::owner_read |
                                                               fs::perms::owner_write |
                                                               fs::perms::group_read);
             night.give_to_board_user();
           },
       .command = {"VOSTREL", "--quiet"},
       .status = 0,
       .history = [](const Night&) { return counted_at_once({kLog}); },
       .after =
           [mask](const Night& night) {
             for (const char* name : {"STATS.BBS", "vostrel.hst"}) {
               const struct stat info = status_of(night.board + "/" + name);
               EXPECT_EQ(info.st_uid, 65534u) << name;
               EXPECT_EQ(info.st_gid, 65534u) << name;
             }
             EXPECT_EQ(status_of(night.board + "/vostrel.hst").st_mode & 07777, 0640u);
             EXPECT_EQ(status_of(night.board + "/STATS.BBS").st_mode & 07777, 0666 & ~mask);
           }},
      {.name = "a report an older root run made",
       .before =
           [](Night& night) {
             night.give_to_board_user();
             e2e::write_file(night.board + "/STATS.BBS", "old report\r\n");
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = kReportIsRoots.c_str(),
       .as_board_user = true},
      {.name = "a history an older root run made, for root alone",
       .before =
           [](Night& night) {
             night.give_to_board_user();
             ASSERT_EQ(lchown((night.board + "/vostrel.hst").c_str(), 0, 0), 0);
             fs::permissions(night.board + "/vostrel.hst",
                             fs::perms::owner_read | fs::perms::owner_write);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = kHistoryIsRoots.c_str(),
       .as_board_user = true},
  };
}

TEST(BetweenNights, ARootRunThenTheBoardsUser) {
  ASSERT_EQ(geteuid(), 0u) << "the rows give the board to another user";
  for (const Row& row : owner_rows()) run_row(row);
}

// The whole line, with the archive the command gives: the real path, whatever the run was
// given (here the relative one).
TEST(BetweenNights, TheOwnersLineMendsTheWholeArchive) {
  Night night;
  archive_left_to_root(night, fs::perms::owner_all);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  const std::string run_directory = fs::directory_iterator(night.archive)->path().string();
  const RunResult run = night.run({"VOSTREL", "--quiet", "--archive", "archive"}, true);
  const std::string user = user_name(65534);
  EXPECT_EQ(
      run.err,
      e2e::on_board(night.board, "Cannot read archive/" + base_of(run_directory) +
                                     ": Permission denied (it belongs to root, the run to " + user +
                                     ": sudo chown -R " + user + ":" + group_name(65534) + " " +
                                     fs::canonical(night.archive).string() + " mends it)\n"));
  EXPECT_EQ(run.status, 1);
}

// --- Copies of a counted log -------------------------------------------------------------

// A night of n calls, some 125 bytes each, the first at 20:05; caller names the callers.
std::string night_of(int calls, const char* caller, int first_minute = 5) {
  std::string log;
  for (int i = 0; i < calls; ++i) {
    char lines[256];
    std::snprintf(lines, sizeof lines,
                  "20:%02d Tue, 01 Mar 94  %s %d (Anytown) at 2400 bps on node 1\r\n"
                  "20:%02d %s %d logged off NORMALLY  Time Logged: 5 min\r\n",
                  first_minute + i * 6, caller, i, first_minute + i * 6 + 5, caller, i);
    log += lines;
  }
  return log;
}

// Eight calls, more than a head (512 bytes); its first ten lines are one too.
const std::string kLongNight = night_of(8, "CALLER");
std::string first_lines(const std::string& log, int lines) {
  size_t end = 0;
  for (int i = 0; i < lines; ++i) end = log.find('\n', end) + 1;
  return log.substr(0, end);
}

// The history of a board like the Night's after one plain run on each of logs in turn.
std::string counted_separately(const std::vector<std::string>& logs) {
  Night other;
  for (const std::string& log : logs) {
    e2e::write_file(other.board + "/ACTIVITY.LOG", log);
    const RunResult run = other.run({"VOSTREL", "--quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  return other.history();
}

// The night before: kLongNight counted and archived by the nightly command.
void archived_night(const Night& night) {
  e2e::write_file(night.board + "/ACTIVITY.LOG", kLongNight);
  const RunResult run = night.run({"VOSTREL", "--quiet", "--archive", "ARCHIVE"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(fs::exists(night.board + "/ACTIVITY.LOG"));
}

// A call after the night's last.
const std::string kAnotherCall =
    "23:10 Tue, 01 Mar 94  LATE CALLER (Anytown) at 2400 bps on node 1\r\n"
    "23:20 LATE CALLER logged off NORMALLY  Time Logged: 10 min\r\n";

std::vector<Row> copy_rows() {
  return {
      {.name = "a grown copy of the archived log put back as ACTIVITY.LOG is refused",
       .before =
           [](Night& night) {
             archived_night(night);
             e2e::write_file(night.board + "/ACTIVITY.LOG", kLongNight + kAnotherCall);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = "/ACTIVITY.LOG, counted before (a grown copy of it): counting it would count "
               "those calls twice; nothing counted"},
      {.name = "a grown copy of a short archived log (its head is all of it) is refused",
       .before =
           [](Night& night) {
             const RunResult run = night.run({"VOSTREL", "--quiet", "--archive", "ARCHIVE"});
             ASSERT_EQ(run.status, 0) << run.err;
             e2e::write_file(night.board + "/ACTIVITY.LOG", kLog + kAnotherCall);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = "/ACTIVITY.LOG, counted before (a grown copy of it): counting it would count "
               "those calls twice; nothing counted"},
      {.name = "a beginning of the archived log (a mid-day backup) is refused",
       .before =
           [](Night& night) {
             archived_night(night);
             e2e::write_file(night.board + "/ACTIVITY.LOG", first_lines(kLongNight, 10));
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = "/ACTIVITY.LOG, counted before: counting it would count those calls twice; "
               "nothing counted"},
      {.name = "a new log that shares only its first line with the archived one is counted",
       .before =
           [](Night& night) {
             archived_night(night);
             e2e::write_file(night.board + "/ACTIVITY.LOG",
                             first_lines(kLongNight, 1) + night_of(7, "OTHER", 8));
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .status = 0,
       .says = "",
       .history =
           [](const Night&) {
             return counted_separately(
                 {kLongNight, first_lines(kLongNight, 1) + night_of(7, "OTHER", 8)});
           }},
      {.name = "two identical logs in a plain run are both counted, with a warning",
       .before = [](Night& night) { e2e::write_file(night.board + "/ACTIVITY.003", kLog); },
       .command = {"VOSTREL", "--quiet"},
       .status = 0,
       .says = "warning: ACTIVITY.LOG has the same bytes as ACTIVITY.003: the calls they share "
               "are counted twice; move one of them away",
       .history =
           [](const Night&) {
             return counted_separately({kLog, kLog});
           }},
      {.name = "a mid-day backup beside its log in a plain run is counted, with a warning",
       .before =
           [](Night& night) {
             e2e::write_file(night.board + "/ACTIVITY.001", first_lines(kLongNight, 10));
             e2e::write_file(night.board + "/ACTIVITY.LOG", kLongNight);
           },
       .command = {"VOSTREL", "--quiet"},
       .status = 0,
       .says = "warning: ACTIVITY.LOG begins with the bytes of ACTIVITY.001 (a grown copy of "
               "it): the calls they share are counted twice; move one of them away",
       .history =
           [](const Night&) {
             return counted_separately({first_lines(kLongNight, 10), kLongNight});
           }},
      {.name = "a short log read after the log that grew from it in a plain run: a warning",
       .before =
           [](Night& night) {
             e2e::write_file(night.board + "/ACTIVITY.001", kLog + kAnotherCall);
             e2e::write_file(night.board + "/ACTIVITY.LOG", kLog);
           },
       .command = {"VOSTREL", "--quiet"},
       .status = 0,
       .says = "warning: ACTIVITY.LOG is the beginning of ACTIVITY.001: the calls they share are "
               "counted twice; move one of them away",
       .history =
           [](const Night&) {
             return counted_separately({kLog + kAnotherCall, kLog});
           }},
      {.name = "a mid-day backup beside its log in an --archive run is refused",
       .before =
           [](Night& night) {
             e2e::write_file(night.board + "/ACTIVITY.001", first_lines(kLongNight, 10));
             e2e::write_file(night.board + "/ACTIVITY.LOG", kLongNight);
           },
       .command = {"VOSTREL", "--quiet", "--archive", "ARCHIVE"},
       .says = "Cannot archive ACTIVITY.LOG: it begins with the bytes of ACTIVITY.001 (a grown "
               "copy of it): counting both would count the calls they share twice; move one of "
               "them away; nothing counted"},
  };
}

TEST(BetweenNights, CopiesOfACountedLog) {
  ASSERT_GT(first_lines(kLongNight, 10).size(), 512u) << "the beginning must hold a head";
  ASSERT_LT(first_lines(kLongNight, 1).size(), 512u);
  for (const Row& row : copy_rows()) run_row(row);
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
  EXPECT_EQ(check.err, e2e::on_board(night.board, line));
  EXPECT_TRUE(check.out.ends_with("A run would fail with the message on standard error.\n"));
  EXPECT_EQ(night.run({"VOSTREL", "--quiet"}).err, e2e::on_board(night.board, line));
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
  EXPECT_EQ(run.err, e2e::on_board(night.board, "the --archive run of " + run_dir +
                                                    " was cut short, but it is the board " + other +
                                                    "'s, not this board's (" + night.board +
                                                    "): it is left for that board's own "
                                                    "--archive run\n"));
  EXPECT_EQ(e2e::read_file(run_dir + "/MANIFEST"), manifest);
  EXPECT_EQ(e2e::read_file(other + "/ACTIVITY.LOG"), kOtherLog);
  EXPECT_EQ(e2e::read_file(other + "/vostrel.hst"), other_history);
  EXPECT_TRUE(fs::exists(other + "/vostrel.arc"));
  // That board's own run settles it.
  const RunResult own =
      test_support::run_command({VOSTREL_BIN, "--quiet", "--archive", night.archive}, other);
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.err, e2e::on_board(other, "Finished the --archive run of " + run_dir +
                                              ", cut short after it saved the history: moved 1 "
                                              "log into it\n"));
  EXPECT_EQ(e2e::read_file(run_dir + "/ACTIVITY.LOG"), kOtherLog);
  EXPECT_EQ(e2e::read_file(other + "/vostrel.hst"), other_history);
  EXPECT_FALSE(fs::exists(other + "/vostrel.arc"));
}

}  // namespace
}  // namespace vostrel
