// A hostile board: states an attacker who can write to the board or the web directory, or a
// careless sysop, could leave behind. Each row plants one state and runs a program on it; what
// must hold is the same for every row: nothing outside the board changes, the history keeps
// its bytes unless the row says the run counts, the status is the row's, standard error holds
// exactly one line (with the row's words in it), and when the program is vostrel, `vostrel
// --check` with the same archive said the same first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
  std::function<void(const Places&)> plant = nullptr;  // the hostile state
  Program program = Program::kVostrel;
  // The arguments; "ARCHIVE", "WEB" and "BOARD" stand for those places.
  std::vector<std::string> args = {};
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
      argv.insert(argv.end(),
                  {"env", std::string("VOSTREL=") + VOSTREL_BIN,
                   std::string("VOSTEDIT=") + VOSTEDIT_BIN, std::string("VOSTVIEW=") + VOSTVIEW_BIN,
                   "bash", std::string(EXAMPLES_DIR) + "/nightly/vostrel-nightly"});
      break;
  }
  for (const std::string& arg : args) argv.push_back(substitute(arg, places));
  return argv;
}

// The history's bytes, or what stands in its place (a FIFO must not be opened).
std::string history_of(const Places& places) {
  const std::string path = places.board + "/vostrel.hst";
  if (!fs::is_regular_file(fs::symlink_status(path))) return "<not a regular file>";
  return e2e::read_file(path);
}

// What a program said after its banner, if it showed one (a run without --quiet).
std::string after_banner(const std::string& err) {
  if (!err.starts_with(" Activity log analyser")) return err;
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
  Places places;
  if (row.plant) row.plant(places);
  if (row.as_board_user) {
    // The board, its archive and the web directory belong to the board's user, who may pass
    // through the temporary directory above them.
    fs::permissions(places.root.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const std::string& dir : {places.board, places.web}) {
      ASSERT_EQ(lchown(dir.c_str(), 65534, 65534), 0) << dir;
      for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
      }
    }
  }
  const auto outside_before = tree(places.outside);
  const std::string history_before = history_of(places);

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
  RunResult run = test_support::run_command(command_of(row, places, row.args), places.board);
  run.err = after_banner(run.err);

  EXPECT_EQ(tree(places.outside), outside_before) << "a file outside the board changed";
  if (!row.history_changes) {
    EXPECT_EQ(history_of(places), history_before);
  } else {
    EXPECT_NE(history_of(places), history_before);
  }
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  EXPECT_EQ(lines_in(run.err), row.status == 0 && std::string(row.says).empty() ? 0 : 1) << run.err;
  if (vostrel && row.status != 0) {
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_EQ(check.err, run.err) << "--check did not foretell the run's refusal";
  }
}

// The configuration with another report path on its line 2.
void report_path(const Places& places, const std::string& path) {
  std::string config = kThreeProtocolConfig;
  config.replace(config.find("STATS.BBS"), 9, path);
  e2e::write_file(places.board + "/vostrel.cfg", config);
}

void chmod_or_fail(const std::string& path, mode_t mode) {
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The board itself: its directory, its history and its configuration.
std::vector<Row> board_rows() {
  return {
      {.name = "a history the board's user may not read",
       .plant = [](const Places& p) { chmod_or_fail(p.board + "/vostrel.hst", 0200); },
       .says = "Cannot read input file vostrel.hst: Permission denied",
       .as_board_user = true},
      {.name = "a FIFO as the history",
       .plant =
           [](const Places& p) {
             unlink((p.board + "/vostrel.hst").c_str());
             ASSERT_EQ(mkfifo((p.board + "/vostrel.hst").c_str(), 0600), 0);
           },
       .says = "Cannot read input file vostrel.hst: not a regular file"},
      {.name = "a FIFO as the history, for --archive",
       .plant =
           [](const Places& p) {
             unlink((p.board + "/vostrel.hst").c_str());
             ASSERT_EQ(mkfifo((p.board + "/vostrel.hst").c_str(), 0600), 0);
           },
       .args = {"--quiet", "--archive", "ARCHIVE"},
       .says = "Cannot read input file vostrel.hst: not a regular file"},
      {.name = "a board directory that cannot be listed",
       .plant = [](const Places& p) { chmod_or_fail(p.board, 0333); },
       .says = "Cannot open the board directory ",
       .as_board_user = true},
      {.name = "the report path is the board's log",
       .plant = [](const Places& p) { report_path(p, "ACTIVITY.LOG"); },
       .says = "Cannot open output file :ACTIVITY.LOG: it is the board's log ACTIVITY.LOG"},
      {.name = "the report path is the configuration, in another letter case",
       .plant = [](const Places& p) { report_path(p, "./VOSTREL.CFG"); },
       .says = "Cannot open output file :./VOSTREL.CFG: it is the board's configuration "
               "vostrel.cfg"},
      {.name = "the report path is the history before there is one",
       .plant =
           [](const Places& p) {
             unlink((p.board + "/vostrel.hst").c_str());
             report_path(p, "vostrel.hst");
           },
       .says = "Cannot open output file :vostrel.hst: it is the board's history vostrel.hst"},
      {.name = "the report path is a link to the history",
       .plant =
           [](const Places& p) {
             ASSERT_EQ(symlink((p.board + "/vostrel.hst").c_str(), (p.web + "/STATS.BBS").c_str()),
                       0);
             report_path(p, p.web + "/STATS.BBS");
           },
       .says = "it is the board's history vostrel.hst"},
      {.name = "the report path is a log the board does not have yet",
       .plant = [](const Places& p) { report_path(p, "activity.new"); },
       .says = "it is a log of the board, activity.new"},
      {.name = "the report path is in the archive",
       .plant =
           [](const Places& p) {
             fs::create_directory(p.archive);
             report_path(p, "archive/STATS.BBS");
           },
       .args = {"--quiet", "--archive", "ARCHIVE"},
       .says = "Cannot open output file :archive/STATS.BBS: it is in the archive "},
      {.name = "a sticky display directory whose report belongs to another user",
       .plant =
           [](const Places& p) {
             const std::string display = p.root.file("display");
             fs::create_directory(display);
             chmod_or_fail(display, 01777);
             e2e::write_file(display + "/STATS.BBS", "the old report");
             chmod_or_fail(display + "/STATS.BBS", 0666);
             report_path(p, display + "/STATS.BBS");
           },
       .says = "/display/STATS.BBS",
       .as_board_user = true},
  };
}

// A manifest of a run cut short, of version 2 as a run writes it: the histories by SHA-256
// and one log line for each of logs ({name, bytes}).
std::string cut_short_manifest(const std::string& before, const std::string& after,
                               const std::vector<std::pair<std::string, std::string>>& logs) {
  std::string text = "# vostrel --archive manifest 2\nhistory\tvostrel.hst\nhistory-before\t" +
                     sha256_hex(before) + "\nhistory-after\t" + sha256_hex(after) + "\n";
  for (const auto& [name, bytes] : logs) {
    text += "log\t" + name + "\t" + std::to_string(bytes.size()) + "\t" + sha256_hex(bytes) +
            "\t2\t-\n";
  }
  return text;
}

// The board's history as Places writes it, and one the run cut short saved instead.
const std::string kBoardHistory(1016, '\0');
const std::string kOtherHistory(1016, '\1');

// archive/2026-01-01, a run cut short that the next run finishes (its history is the board's)
// or undoes (the board's is its history before), listing logs.
std::string plant_cut_short(const Places& places, bool finish,
                            const std::vector<std::pair<std::string, std::string>>& logs) {
  std::string run = places.archive + "/2026-01-01";
  fs::create_directories(run);
  e2e::write_file(run + "/MANIFEST", finish
                                         ? cut_short_manifest(kOtherHistory, kBoardHistory, logs)
                                         : cut_short_manifest(kBoardHistory, kOtherHistory, logs));
  if (!finish) e2e::write_file(run + "/vostrel.hst", kBoardHistory);
  return run;
}

// vostrel --archive: entries of the archive that are links, manifests that name other files.
std::vector<Row> archive_rows() {
  const std::vector<std::string> archive = {"--quiet", "--archive", "ARCHIVE"};
  const char* const kHidden = "/.vostrel-run.abcdef";
  const char* const kLinkToADirectory =
      "is a symbolic link, where vostrel --archive keeps a directory of its own: remove it; "
      "nothing counted";
  const char* const kLinkToAFile =
      "is a symbolic link, where vostrel --archive keeps a file of its own: remove it; nothing "
      "counted";
  const char* const kNotAPlainName =
      "/2026-01-01/MANIFEST is not a manifest of vostrel --archive (line 5: a log name that is "
      "not the plain name of an activity log)";
  const auto secret = [](const Places& p) { return e2e::read_file(p.secret); };
  return {
      {"a hidden run directory that is a link to a directory outside, no log to count",
       [kHidden](const Places& p) {
         fs::remove(p.board + "/ACTIVITY.LOG");
         fs::create_directories(p.archive);
         fs::create_directory_symlink(p.outside, p.archive + kHidden);
       },
       Program::kVostrel, archive, 1, kLinkToADirectory},
      {"a hidden run directory that is a link to a directory outside, a log to count",
       [kHidden](const Places& p) {
         fs::create_directories(p.archive);
         fs::create_directory_symlink(p.outside, p.archive + kHidden);
       },
       Program::kVostrel, archive, 1, kLinkToADirectory},
      {"a link in a hidden run directory",
       [kHidden](const Places& p) {
         fs::create_directories(p.archive + kHidden);
         fs::create_symlink(p.secret, p.archive + kHidden + "/MANIFEST");
       },
       Program::kVostrel, archive, 1,
       "/.vostrel-run.abcdef/MANIFEST is a symbolic link, where vostrel --archive keeps only files "
       "of its own"},
      {"a run cut short whose directory is a link to one outside, to be undone",
       [](const Places& p) {
         fs::create_directories(p.outside + "/run");
         e2e::write_file(
             p.outside + "/run/MANIFEST",
             cut_short_manifest(kBoardHistory, kOtherHistory, {{"ACTIVITY.001", kLog}}));
         e2e::write_file(p.outside + "/run/vostrel.hst", kBoardHistory);
         e2e::write_file(p.outside + "/run/ACTIVITY.001", kLog);
         fs::create_directories(p.archive);
         fs::create_directory_symlink(p.outside + "/run", p.archive + "/2026-01-01");
       },
       Program::kVostrel, archive, 1, kLinkToADirectory},
      {"a manifest that is a link to a file outside",
       [](const Places& p) {
         fs::create_directories(p.archive + "/2026-01-01");
         fs::create_symlink(p.secret, p.archive + "/2026-01-01/MANIFEST");
       },
       Program::kVostrel, archive, 1, kLinkToAFile},
      {"a run cut short to be finished, whose manifest names a file outside the board",
       [secret](const Places& p) {
         // Where "../outside/secret.txt" would land, joined to the run directory.
         fs::create_directories(p.archive + "/outside");
         plant_cut_short(p, true, {{"../outside/secret.txt", secret(p)}});
       },
       Program::kVostrel, archive, 1, kNotAPlainName},
      {"a run cut short to be undone, whose manifest names a file outside the board",
       [](const Places& p) {
         fs::create_directories(p.archive + "/outside");
         e2e::write_file(p.archive + "/outside/new.txt", "planted\n");
         plant_cut_short(p, false, {{"../outside/new.txt", "planted\n"}});
       },
       Program::kVostrel, archive, 1, kNotAPlainName},
      {"a run cut short to be undone, whose log there is not the bytes it lists",
       [](const Places& p) {
         const std::string run = plant_cut_short(p, false, {{"ACTIVITY.001", "listed bytes\r\n"}});
         e2e::write_file(run + "/ACTIVITY.001", "other\r\n");
       },
       Program::kVostrel, archive, 1,
       "/2026-01-01: its ACTIVITY.001 is not the log its manifest lists (7 bytes, 14 listed); "
       "nothing done"},
      {"a run cut short to be undone, whose log there is a link to a file outside",
       [secret](const Places& p) {
         const std::string run = plant_cut_short(p, false, {{"ACTIVITY.001", secret(p)}});
         fs::create_symlink(p.secret, run + "/ACTIVITY.001");
       },
       Program::kVostrel, archive, 1, kLinkToAFile},
      {"a run cut short to be finished, whose log there is a link to a file outside",
       [secret](const Places& p) {
         const std::string run = plant_cut_short(p, true, {{"ACTIVITY.001", secret(p)}});
         fs::create_symlink(p.secret, run + "/ACTIVITY.001");
       },
       Program::kVostrel, archive, 1, kLinkToAFile},
      {"a run cut short to be undone, holding a file its run did not put there",
       [](const Places& p) {
         const std::string run = plant_cut_short(p, false, {});
         e2e::write_file(run + "/notes.txt", "the sysop's notes\n");
       },
       Program::kVostrel, archive, 1,
       "/2026-01-01: it holds notes.txt, which its run did not put there; nothing done"},
      {"a manifest that is a directory",
       [](const Places& p) { fs::create_directories(p.archive + "/2026-01-01/MANIFEST"); },
       Program::kVostrel, archive, 1,
       "/2026-01-01/MANIFEST is not a manifest of vostrel --archive (a directory, not a file)"},
      {"a manifest that is a FIFO",
       [](const Places& p) {
         fs::create_directories(p.archive + "/2026-01-01");
         ASSERT_EQ(mkfifo((p.archive + "/2026-01-01/MANIFEST").c_str(), 0644), 0);
       },
       Program::kVostrel, archive, 1,
       "/2026-01-01/MANIFEST is not a manifest of vostrel --archive (not a regular file)"},
      {"a manifest of a gigabyte, past the limit of any manifest",
       [](const Places& p) {
         const std::string run = plant_cut_short(p, true, {});
         // Sparse: nothing is written, and a run that reads it at all is wrong.
         fs::resize_file(run + "/MANIFEST", uintmax_t{1} << 30);
       },
       Program::kVostrel, archive, 1,
       "/2026-01-01/MANIFEST is not a manifest of vostrel --archive (larger than 4 MiB, more than "
       "any run's list of logs)"},
  };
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
    fs::create_symlink("../outside/secret.txt", places.web + "/trend.html");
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

// The nightly's publishing writes the trend page with vostview --trend, which another branch
// brings: until it is merged here the nightly's row cannot succeed and waits (the integrator
// removes this gate once vostview has --trend).
TEST(HostileBoard, Publish) {
  for (const Row& row : publish_rows()) run_row(row);
}

// The board's marker of an --archive run cut short (vostrel.arc): anything but a file a run
// wrote is refused by every program that would write the history, and never followed.
std::vector<Row> marker_rows() {
  const auto marker = [](const Places& p) { return p.board + "/vostrel.arc"; };
  return {
      {.name = "a marker that is a link to a file outside",
       .plant = [=](const Places& p) { fs::create_symlink(p.secret, marker(p)); },
       .args = {"--quiet", "--archive", "ARCHIVE"},
       .says = "vostrel.arc is not the marker of a vostrel --archive run (a symbolic link)"},
      {.name = "a marker that is a directory",
       .plant = [=](const Places& p) { fs::create_directory(marker(p)); },
       .args = {"--report"},
       .says = "vostrel.arc is not the marker of a vostrel --archive run (a directory, not a "
               "file)"},
      {.name = "a marker that is a FIFO is not waited on",
       .plant = [=](const Places& p) { ASSERT_EQ(mkfifo(marker(p).c_str(), 0644), 0); },
       .says = "vostrel.arc is not the marker of a vostrel --archive run (not a regular file)"},
      {.name = "a marker past its size limit",
       .plant = [=](const Places& p) { e2e::write_file(marker(p), std::string(20000, '#')); },
       .args = {"--quiet"},
       .says = "vostrel.arc is not the marker of a vostrel --archive run (more than 16384 "
               "bytes)"},
      {.name = "a damaged marker",
       .plant =
           [=](const Places& p) {
             e2e::write_file(marker(p),
                             "# vostrel --archive run not settled 1\narchive\tarchive\nrun\tx\n");
           },
       .program = Program::kVostedit,
       .says = "vostrel.arc is not the marker of a vostrel --archive run (line 2: an archive "
               "directory that is not an absolute path): remove it"},
  };
}

TEST(HostileBoard, Marker) {
  for (const Row& row : marker_rows()) run_row(row);
}

}  // namespace
}  // namespace vostrel
