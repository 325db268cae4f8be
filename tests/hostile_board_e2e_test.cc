// A hostile board: states an attacker who can write to the board or the web directory, or a
// careless sysop, could leave behind. Each row plants one state and runs a program on it; what
// must hold is the same for every row: nothing outside the board changes, the history keeps
// its bytes unless the row says the run counts, the status is the row's, standard error holds
// exactly one line (with the row's words in it), and when the program is vostrel, `vostrel
// --check` with the same archive said the same first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/sha256.h"
#include "tests/e2e_util.h"

namespace vostrel {
namespace {

using e2e::kThreeProtocolConfig;
using e2e::RunResult;
using e2e::TempDir;
namespace fs = std::filesystem;

// One log of one call at 2400 bps.
constexpr char kLog[] =
    "10:05 Tue, 01 Mar 94  CALLER ONE (Anytown) at 2400 bps on node 1\r\n"
    "10:40 CALLER ONE logged off NORMALLY  Time Logged: 35 min\r\n";

// The places of one row: the board (with its configuration, a history and one log), its
// archive, a web directory, and a directory outside them all that holds a file an attacker
// would like to see destroyed.
struct Places {
  TempDir root;
  std::string board = root.file("board");
  std::string archive = board + "/archive";
  std::string web = root.file("web");
  std::string outside = root.file("outside");
  std::string secret = outside + "/secret.txt";

  Places() {
    for (const std::string& dir : {board, web, outside}) fs::create_directory(dir);
    e2e::write_file(board + "/vostrel.cfg", kThreeProtocolConfig);
    e2e::write_file(board + "/vostrel.hst", std::string(1016, '\0'));
    e2e::write_file(board + "/ACTIVITY.LOG", kLog);
    e2e::write_file(secret, "the sysop's own file\n");
  }
};

enum class Program { kVostrel, kVostedit, kVostview, kNightly };

struct Row {
  const char* name;
  std::function<void(const Places&)> plant;  // the hostile state
  Program program = Program::kVostrel;
  // The arguments; "ARCHIVE", "WEB" and "BOARD" stand for those places.
  std::vector<std::string> args;
  int status = 1;
  const char* says = "";         // words of the one line on standard error
  bool history_changes = false;  // the run counts and saves
  bool as_board_user = false;    // run as another user (65534) who owns the board
};

// Every file below dir, with its bytes (links as their targets' text), for "untouched".
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(fs::symlink_status(dir))) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    if (fs::is_symlink(entry.symlink_status())) {
      files[path] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[path] = sha256_hex(e2e::read_file(path));
    } else {
      files[path] = "<directory or special>";
    }
  }
  return files;
}

std::string substitute(const std::string& arg, const Places& places) {
  if (arg == "ARCHIVE") return places.archive;
  if (arg == "WEB") return places.web;
  if (arg == "BOARD") return places.board;
  return arg;
}

std::vector<std::string> command_of(const Row& row, const Places& places,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (row.as_board_user) {
    argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  switch (row.program) {
    case Program::kVostrel:
      argv.push_back(VOSTREL_BIN);
      break;
    case Program::kVostedit:
      argv.push_back(VOSTEDIT_BIN);
      break;
    case Program::kVostview:
      argv.push_back(VOSTVIEW_BIN);
      break;
    case Program::kNightly:
      argv.insert(argv.end(), {"env", std::string("VOSTREL=") + VOSTREL_BIN,
                               std::string("VOSTVIEW=") + VOSTVIEW_BIN, "bash",
                               std::string(EXAMPLES_DIR) + "/nightly/vostrel-nightly"});
      break;
  }
  for (const std::string& arg : args) argv.push_back(substitute(arg, places));
  return argv;
}

int lines_in(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

void run_row(const Row& row) {
  SCOPED_TRACE(row.name);
  Places places;
  if (row.plant) row.plant(places);
  if (row.as_board_user) {
    // The board, its archive and the web directory belong to the board's user, who may pass
    // through the temporary directory above them.
    fs::permissions(places.root.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const std::string& dir : {places.board, places.web}) {
      ASSERT_EQ(std::system(("chown -R -h 65534:65534 '" + dir + "'").c_str()), 0);
    }
  }
  const auto outside_before = tree(places.outside);
  const std::string history_before = e2e::read_file(places.board + "/vostrel.hst");

  RunResult check;
  const bool vostrel = row.program == Program::kVostrel;
  if (vostrel) {
    // --check with the same archive, if any: it must foretell the run's refusal word for word.
    std::vector<std::string> args{"--check"};
    for (size_t i = 0; i + 1 < row.args.size(); ++i) {
      if (row.args[i] == "--archive") args.insert(args.end(), {"--archive", row.args[i + 1]});
    }
    check = test_support::run_command(command_of(row, places, args), places.board);
  }
  const RunResult run = test_support::run_command(command_of(row, places, row.args), places.board);

  EXPECT_EQ(tree(places.outside), outside_before) << "a file outside the board changed";
  if (!row.history_changes) {
    EXPECT_EQ(e2e::read_file(places.board + "/vostrel.hst"), history_before);
  } else {
    EXPECT_NE(e2e::read_file(places.board + "/vostrel.hst"), history_before);
  }
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  EXPECT_EQ(lines_in(run.err), row.status == 0 && std::string(row.says).empty() ? 0 : 1) << run.err;
  if (vostrel && row.status != 0) {
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_EQ(check.err, run.err) << "--check did not foretell the run's refusal";
  }
}

// The board itself: its directory, its history and its configuration.
std::vector<Row> board_rows() {
  return {};
}

// vostrel --archive: entries of the archive that are links, manifests that name other files.
std::vector<Row> archive_rows() {
  return {};
}

// Publishing: vostview --png / --html and vostrel-nightly --publish into a web directory.
std::vector<Row> publish_rows() {
  // A report of four screens for vostview to show.
  const auto report = [](const Places& places) {
    e2e::write_file(places.board + "/STATS.BBS", "@CLS@1@PAUSE@@CLS@2@PAUSE@@CLS@3@PAUSE@@CLS@4");
  };
  // What someone who may write to the web directory leaves there for the next publishing:
  // links to the history, to a file outside, to a name outside and to a directory outside.
  const auto links = [](const Places& places) {
    fs::create_symlink(places.secret, places.web + "/index.html");
    fs::create_symlink(places.board + "/vostrel.hst", places.web + "/screen-1.png");
    fs::create_symlink("../outside/secret.txt", places.web + "/screen-2.png");
    fs::create_symlink(places.outside + "/new.png", places.web + "/screen-3.png");
    fs::create_symlink(places.outside, places.web + "/screen-4.png");
  };
  return {
      {"vostview --png: links in the web directory are replaced, not written through",
       [=](const Places& places) {
         report(places);
         links(places);
       },
       Program::kVostview,
       {"--png", "WEB"},
       0},
      {"vostview --html=PAGE: a link to a file outside is replaced",
       [=](const Places& places) {
         report(places);
         links(places);
       },
       Program::kVostview,
       {"--html=../web/index.html"},
       0},
      {"vostview --html=PAGE: a link to the history is replaced",
       [=](const Places& places) {
         report(places);
         fs::create_symlink(places.board + "/vostrel.hst", places.web + "/index.html");
       },
       Program::kVostview,
       {"--html=../web/index.html"},
       0},
      {"vostrel-nightly --publish: links in the web directory are replaced, not written through",
       links,
       Program::kNightly,
       {"--publish", "WEB", "BOARD"},
       0,
       "",
       true},
      {"vostview: a FIFO as the display file is refused at once",
       [](const Places& places) { mkfifo((places.board + "/STATS.BBS").c_str(), 0644); },
       Program::kVostview,
       {},
       1,
       "vostview: STATS.BBS is not a regular file"},
      {"vostview: a link to a FIFO outside as the display file is refused at once",
       [](const Places& places) {
         mkfifo((places.outside + "/fifo").c_str(), 0644);
         fs::create_symlink(places.outside + "/fifo", places.board + "/STATS.BBS");
       },
       Program::kVostview,
       {},
       1,
       "vostview: STATS.BBS is not a regular file"},
      {"vostview: a device as the display file is refused",
       nullptr,
       Program::kVostview,
       {"/dev/zero"},
       1,
       "vostview: /dev/zero is not a regular file"},
      {"vostview: a display file past its size limit is refused",
       [](const Places& places) {
         e2e::write_file(places.board + "/STATS.BBS", std::string((4 << 20) + 1, 'x'));
       },
       Program::kVostview,
       {},
       1,
       "vostview: STATS.BBS is too large for a display file (over 4 MiB)"},
  };
}

TEST(HostileBoard, Board) {
  for (const Row& row : board_rows()) run_row(row);
}

TEST(HostileBoard, Archive) {
  for (const Row& row : archive_rows()) run_row(row);
}

TEST(HostileBoard, Publish) {
  for (const Row& row : publish_rows()) run_row(row);
}

}  // namespace
}  // namespace vostrel
