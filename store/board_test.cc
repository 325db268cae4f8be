/*
 * Runs Board against real files: apart from the table of log names, each test plants entries in a
 * temporary directory, opens the board there and checks what it found or the line it refused with.
 * Refusals are compared whole, so a change of wording fails here. A Board keeps its lock until it
 * is destroyed, which is why a test that opens the same directory again ends the earlier Board's
 * scope first, unless the clash of locks is what it tests.
 */
#include "store/board.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/sha256.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

TEST(IsActivityLogNameTest, Names) {
  struct Case {
    const char* name;
    bool matches;
  };
  // The extension decides most of the near misses: "activity.12" has two characters and matches,
  // "activity.1234" has four, "activity." has none, and "activity.a.b" holds a second dot. A path
  // is no match either, even when its last part would be one.
  const Case cases[] = {
      {"ACTIVITY.LOG", true},  {"Activity.1", true},   {"activity", true},
      {"activity.12", true},   {"aCtIvItY.x_Z", true}, {"activity.1234", false},
      {"activity.a.b", false}, {"activity.", false},   {"xactivity.1", false},
      {".activity", false},    {"activit", false},     {"activityx", false},
      {"activity..", false},   {"activity_1", false},  {"", false},
      {"../activity", false},  {"x/activity", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_activity_log_name(c.name), c.matches) << c.name;
}

TEST(Board, KeepsOnlyRegularLogsInByteOrder) {
  TempDir dir;
  for (const char* name : {"activity.b", "ACTIVITY.LOG", "activity", "Activity.1", "activity.1234",
                           "activity.a.b", "xactivity.1", ".activity", "readme.txt"}) {
    dir.write(name, "x\n");
  }
  // The name passes as a log name, with an extension of three letters, so only the file type can
  // keep it out.
  ASSERT_EQ(mkdir(dir.file("activity.dir").c_str(), 0755), 0);
  // A FIFO must be skipped without being opened: opening it would block the search.
  ASSERT_EQ(mkfifo(dir.file("activity.fif").c_str(), 0644), 0);
  // A link is judged by its target but listed under its own name: this one leads to a regular file
  // and is kept, while the dangling one below is dropped.
  ASSERT_EQ(symlink("readme.txt", dir.file("activity.lnk").c_str()), 0);
  ASSERT_EQ(symlink("missing.txt", dir.file("activity.dng").c_str()), 0);

  Board board;
  std::string err;
  ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err)) << err;
  // Capitals sort before small letters in byte order: "ACTIVITY.LOG" comes before "Activity.1"
  // because 'C' (0x43) is less than 'c' (0x63), and "activity" comes before the longer names it
  // begins.
  const std::vector<std::string> expected = {"ACTIVITY.LOG", "Activity.1", "activity", "activity.b",
                                             "activity.lnk"};
  EXPECT_EQ(board.log_names(), expected);
}

TEST(Board, FindsItsFilesInAnyLetterCaseAndRefusesTwoSpellings) {
  TempDir dir;
  dir.write("VOSTREL.CFG", "Board\nSTATS.BBS\n");
  dir.write("Vostrel.Hst", std::string(1016, '\1'));
  std::string err;
  {
    // This Board must be gone before the next one opens, or the second open would be refused for
    // the lock and not for the two spellings.
    Board board;
    ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err)) << err;
    EXPECT_EQ(board.config_name(), "VOSTREL.CFG");
    EXPECT_EQ(board.history_name(), "Vostrel.Hst");
  }
  // An empty file is enough, as the names alone cause the refusal. The test needs a file system
  // that tells letter cases apart; on another, this write would land in Vostrel.Hst.
  dir.write("vostrel.hst", "");
  Board again;
  EXPECT_FALSE(again.open(dir.path(), Locking::kTake, &err));
  EXPECT_EQ(err,
            "vostrel.hst and Vostrel.Hst both stand for vostrel.hst; rename or remove all but one");
}

TEST(Board, ADirectoryThatCannotBeOpenedOrIsLockedIsRefused) {
  TempDir dir;
  Board missing;
  std::string err;
  EXPECT_FALSE(missing.open(dir.file("none"), Locking::kTake, &err));
  EXPECT_EQ(err,
            "Cannot open the board directory " + dir.file("none") + ": No such file or directory");

  // Stays alive to the end of the test, so that both Boards below meet a held lock. All three are
  // in one process, so the lock has to conflict between two opens of the same process; a classic
  // fcntl record lock, owned by the process, would let the second one in.
  Board first;
  ASSERT_TRUE(first.open(dir.path(), Locking::kTake, &err)) << err;
  Board second;
  EXPECT_FALSE(second.open(dir.path(), Locking::kTake, &err));
  EXPECT_EQ(err, kHistoryInUse);
  // Only tried: the board is read all the same, and the refusal kept for the check to show.
  Board tried;
  ASSERT_TRUE(tried.open(dir.path(), Locking::kTry, &err)) << err;
  EXPECT_EQ(tried.in_use(), kHistoryInUse);
}

TEST(Board, AMissingHistoryIsAFirstRunAndAnyOtherFailureIsRefused) {
  TempDir dir;
  dir.write("vostrel.cfg", "Board\n");
  {
    Board board;
    std::string err;
    ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err)) << err;
    HistoryFile history;
    ASSERT_TRUE(board.read_history(&history, &err)) << err;
    EXPECT_FALSE(history.present);
  }
  // The rest of the record stays zero, so total_calls reads as 7 from its first byte alone. That
  // is also why the short file of 3 bytes below gives 7: the bytes past its end count as zeros.
  std::string image(1016, '\0');
  image[0] = 7;  // total_calls
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool ok;
    std::string err;
  };
  // The order matters: the cases share one directory, and each plant clears away what the one
  // before it left, the directory with rmdir and the file and the FIFO with unlink.
  const Case cases[] = {
      {"a whole record", [&] { dir.write("vostrel.hst", image); }, true, ""},
      {"a short file", [&] { dir.write("vostrel.hst", image.substr(0, 3)); }, true, ""},
      {"a directory",
       [&] {
         unlink(dir.file("vostrel.hst").c_str());
         mkdir(dir.file("vostrel.hst").c_str(), 0755);
       },
       false, "Cannot read input file vostrel.hst: a directory, not a file"},
      {"a FIFO",
       [&] {
         rmdir(dir.file("vostrel.hst").c_str());
         mkfifo(dir.file("vostrel.hst").c_str(), 0644);
       },
       false, "Cannot read input file vostrel.hst: not a regular file"},
      {"far too large",
       [&] {
         unlink(dir.file("vostrel.hst").c_str());
         dir.write("vostrel.hst", std::string(kHistoryLimit + 1, '\0'));
       },
       false, "Cannot read input file vostrel.hst: more than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    Board board;
    std::string err;
    // Opening succeeds even with a directory or a FIFO under the history's name: open() only finds
    // the name, and read_history() judges what stands there.
    ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err)) << err;
    HistoryFile history;
    alarm(10);  // a FIFO opened for reading would wait for a writer that never comes
    EXPECT_EQ(board.read_history(&history, &err), c.ok);
    alarm(0);
    EXPECT_EQ(err, c.err);
    if (c.ok) {
      EXPECT_EQ(history.record.total_calls, 7);
    }
  }
}

// While the marker of an --archive run cut short stands, only the --archive run into its DIR
// takes the board; the check only notes it; a marker that is not one a run wrote refuses
// every run and is never followed.
TEST(Board, AMarkerOfARunCutShortLetsOnlyTheRunIntoItsArchiveTakeTheBoard) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("archive").c_str(), 0755), 0);
  // A second path to the same directory, to show that the archive is recognised by what it is and
  // not by how its path is spelled.
  ASSERT_EQ(symlink("archive", dir.file("same").c_str()), 0);
  const std::string archive = dir.file("archive");
  const std::string refusal = "VOSTREL.ARC: the --archive run of " + archive +
                              "/2026-12-24 was cut short and is not settled; vostrel --archive " +
                              archive +
                              " settles it, and nothing else writes vostrel.hst until then";
  dir.write("VOSTREL.ARC", format_marker({archive, "2026-12-24"}));
  std::string err;
  // An ordinary run, which settles nothing, then a relative and an absolute path to some other
  // directory: each gets the same refusal.
  for (const std::string& settling : {std::string(), std::string("other"), dir.file("other")}) {
    Board board;
    EXPECT_FALSE(board.open(dir.path(), Locking::kTake, &err, settling)) << settling;
    EXPECT_EQ(err, refusal);
  }
  for (const std::string& settling : {archive, archive + "/", dir.file("same")}) {
    Board board;
    ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err, settling)) << err;
    ASSERT_NE(board.marker(), nullptr);
    EXPECT_EQ(board.marker()->run, "2026-12-24");
    // For the run that settles it, the marker is still there to read but is no longer a refusal.
    EXPECT_EQ(board.unsettled(), "");
  }
  {
    Board tried;
    ASSERT_TRUE(tried.open(dir.path(), Locking::kTry, &err)) << err;
    EXPECT_EQ(tried.unsettled(), refusal);
    // The report may not be written over it.
    std::string what;
    EXPECT_TRUE(tried.is_own_file("VOSTREL.ARC", &what));
    EXPECT_EQ(what, "the board's marker VOSTREL.ARC");
  }
  // The cases below plant the marker as vostrel.arc; with VOSTREL.ARC still there, the board would
  // be refused for two spellings instead.
  ASSERT_EQ(unlink(dir.file("VOSTREL.ARC").c_str()), 0);

  const std::string damaged = " is not the marker of a vostrel --archive run (";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string why;
  };
  const Case cases[] = {
      {"a link to a marker",
       [&] {
         dir.write("elsewhere", format_marker({archive, "2026-12-24"}));
         symlink("elsewhere", dir.file("vostrel.arc").c_str());
       },
       "a symbolic link"},
      {"a directory", [&] { mkdir(dir.file("vostrel.arc").c_str(), 0755); },
       "a directory, not a file"},
      {"a FIFO", [&] { mkfifo(dir.file("vostrel.arc").c_str(), 0644); }, "not a regular file"},
      {"too large", [&] { dir.write("vostrel.arc", std::string(kMarkerLimit + 1, '#')); },
       "more than 16384 bytes"},
      {"damaged", [&] { dir.write("vostrel.arc", "archive\t/x\n"); },
       "line 1: not the first line of a marker (# vostrel --archive run not settled 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Removes the link itself, not the file it leads to, and an empty directory or a FIFO as well.
    // In the first case there is nothing to remove.
    std::filesystem::remove(dir.file("vostrel.arc"), ignored);
    c.plant();
    const std::string line = "vostrel.arc" + damaged + c.why +
                             "): remove it, then run vostrel --archive with the archive "
                             "directory (see vostrel(1), A run cut short)";
    Board board;
    alarm(10);  // a FIFO opened for reading would wait for a writer that never comes
    // Even the right archive directory does not help here: a marker that cannot be read names no
    // archive to compare it with.
    EXPECT_FALSE(board.open(dir.path(), Locking::kTake, &err, archive));
    alarm(0);
    EXPECT_EQ(err, line);
    EXPECT_EQ(board.marker(), nullptr);
  }
  // The link's target still holds its marker, so nothing was written or removed through the link.
  EXPECT_EQ(test_support::read_file(dir.file("elsewhere")), format_marker({archive, "2026-12-24"}));
}

TEST(Board, WritesAndRemovesItsMarkerInPlace) {
  TempDir dir;
  std::string err;
  Board board;
  ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err)) << err;
  ASSERT_TRUE(board.write_marker({"/a", "2026-12-24"}, &err)) << err;
  ASSERT_TRUE(board.write_marker({"/a", "2026-12-24.2"}, &err)) << err;
  // The second write replaced the first, and no hidden name was left behind by either.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"vostrel.arc"});
  EXPECT_EQ(dir.read("vostrel.arc"), format_marker({"/a", "2026-12-24.2"}));
  // Left by a write killed midway; a name it does not make stays.
  dir.write(".vostrel.arc.a1b2c3", "# vostrel --archive");
  dir.write(".vostrel.arc.notes", "the sysop's");
  ASSERT_TRUE(board.remove_marker(&err)) << err;
  ASSERT_TRUE(board.remove_marker(&err)) << err;  // none there: nothing to do
  EXPECT_EQ(dir.names(), std::vector<std::string>{".vostrel.arc.notes"});
}

// Written by root (a nightly job in root's crontab, with root's tight umask), the marker is the
// board's user's, who must read it to be told which run settles it.
TEST(Board, TheMarkerIsTheBoardsUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempDir dir;
  // Gives the board an owner other than root, so that a marker left as root's would show.
  ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  std::string err;
  Board board;
  ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err)) << err;
  const mode_t umask_before = umask(077);
  const bool written = board.write_marker({"/a", "2026-12-24"}, &err);
  // Put back before the assertion, which would leave the function on failure and pass the tight
  // umask on to later tests.
  umask(umask_before);
  ASSERT_TRUE(written) << err;
  struct stat info;
  ASSERT_EQ(stat(dir.file("vostrel.arc").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

TEST(Board, KnowsItsOwnFilesByWhatTheyAreAndByTheNamesTheyWouldHave) {
  TempDir dir;
  dir.write("VOSTREL.CFG", "Board\n");
  dir.write("ACTIVITY.001", "x\n");
  ASSERT_EQ(mkdir(dir.file("display").c_str(), 0755), 0);
  // The target is read from the link's own directory, display, so it reaches the board's log one
  // level up.
  ASSERT_EQ(symlink("../ACTIVITY.001", dir.file("display/STATS.BBS").c_str()), 0);
  Board board;
  std::string err;
  ASSERT_TRUE(board.open(dir.path(), Locking::kTake, &err)) << err;
  test_support::InDirectory in(dir.path());
  // A file that exists is known by what it is, even through a link from outside the board's
  // directory. One that does not exist is known by its name, and only in that directory:
  // "display/vostrel.hst" is free to be written.
  const struct {
    const char* path;
    bool own;
    const char* what;
  } cases[] = {
      {"VOSTREL.CFG", true, "the board's configuration VOSTREL.CFG"},
      {"ACTIVITY.001", true, "the board's log ACTIVITY.001"},
      {"display/STATS.BBS", true, "the board's log ACTIVITY.001"},
      // Not there yet, but a run would read or save it under that name.
      {"vostrel.hst", true, "the board's history vostrel.hst"},
      {"./Activity.Log", true, "a log of the board, Activity.Log"},
      {"STATS.BBS", false, ""},
      {"display/vostrel.hst", false, ""},
  };
  for (const auto& c : cases) {
    std::string what;
    EXPECT_EQ(board.is_own_file(c.path, &what), c.own) << c.path;
    EXPECT_EQ(what, c.what) << c.path;
  }
}

}  // namespace
}  // namespace vostrel
