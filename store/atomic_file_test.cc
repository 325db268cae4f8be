/*
 * Tests whole-file saves on real files in a temporary directory: replace_file in one call,
 * PreparedFile in steps, and probe_output, which foretells what a save will do. Small helpers make
 * each call with fixed words and turn its error line back into a Saved, so tests compare an
 * outcome and an errno. A PreparedFile goes through prepare and commit, or through start, append,
 * finish and commit; a regular target changes at commit, while a device takes streamed pieces as
 * they come. Directory listings are checked beside the contents, so a temporary left behind fails
 * a test as wrong bytes would.
 */
#include "store/atomic_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// lstat looks at the entry itself, so a dangling link counts as a link, and a missing name does
// not.
bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Links are followed here, unlike in is_link. A file that cannot be examined gives 07777, which no
// test expects, so a missing file fails the comparison instead of passing as some plausible mode.
mode_t permissions(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// A save's line read back as what it says: which failure, and the errno it names. The words
// are the test's own, so that each part of the line shows.
enum class Outcome { kOk, kCannotOpen, kWriteFailed };
// The error is 0 after a success, a positive errno after a failure whose reason was recognised,
// and -1 when the line could not be read.
struct Saved {
  Outcome outcome = Outcome::kOk;
  int error = 0;
};

// said() cuts a line at its first ": ", so neither word may contain that pair, and the two must
// differ for the outcomes to be told apart.
const SaveWords kWords{"open", "write", true};

// On success the text is ignored. On failure "open: No such file or directory" splits into "open"
// and the reason, and comes back as kCannotOpen with ENOENT.
Saved said(bool ok, const std::string& err) {
  if (ok) return Saved{};
  const size_t colon = err.find(": ");
  EXPECT_NE(colon, std::string::npos) << err;
  // EXPECT_NE records a failure but carries on. Without this return, colon + 2 would wrap round
  // from npos to 1 and the rest would read nonsense.
  if (colon == std::string::npos) return Saved{Outcome::kCannotOpen, -1};
  const std::string words = err.substr(0, colon);
  const std::string why = err.substr(colon + 2);
  EXPECT_TRUE(words == "open" || words == "write") << err;
  Saved saved{words == "open" ? Outcome::kCannotOpen : Outcome::kWriteFailed, -1};
  // strerror has no inverse, so each number from 1 to 255 is tried until its text equals the
  // reason. The loop stops at the first match, and an unknown reason leaves -1 for the check below
  // to report.
  for (int error = 1; error < 256 && saved.error < 0; ++error)
    if (why == std::strerror(error)) saved.error = error;
  EXPECT_GT(saved.error, 0) << err;
  return saved;
}

// The defaults are the plain save: devices refused, links followed. Tests of the other modes name
// them explicitly.
Saved replace(const std::string& path, std::string_view bytes, Devices devices = Devices::kRefuse,
              Links links = Links::kFollow) {
  std::string err;
  const bool ok = replace_file(path, bytes, kWords, &err, devices, links);
  return said(ok, err);
}

// Success here means the bytes are ready, not that the target has changed; that waits for
// commit().
Saved prepare(PreparedFile* file, const std::string& path, std::string_view bytes,
              Devices devices = Devices::kRefuse) {
  std::string err;
  const bool ok = file->prepare(path, bytes, kWords, &err, devices);
  return said(ok, err);
}

// The words are handed over once, here. append, finish and commit take none, yet their errors are
// read back with the same words, so the file has to carry them from this call on.
Saved start(PreparedFile* file, const std::string& path, Devices devices, Links links) {
  std::string err;
  const bool ok = file->start(path, kWords, &err, devices, links);
  return said(ok, err);
}

Saved append(PreparedFile* file, std::string_view bytes) {
  std::string err;
  const bool ok = file->append(bytes, &err);
  return said(ok, err);
}

Saved finish(PreparedFile* file) {
  std::string err;
  const bool ok = file->finish(&err);
  return said(ok, err);
}

Saved commit(PreparedFile* file) {
  std::string err;
  const bool ok = file->commit(&err);
  return said(ok, err);
}

// The second text is shorter than the first on purpose: bytes written over the old file without
// cutting it would read "2ndst contents".
TEST(ReplaceFileTest, CreatesAndReplacesWholeFiles) {
  TempDir dir;
  ASSERT_EQ(replace(dir.file("f"), "first contents").outcome, Outcome::kOk);
  EXPECT_EQ(dir.read("f"), "first contents");
  ASSERT_EQ(replace(dir.file("f"), "2nd").outcome, Outcome::kOk);
  EXPECT_EQ(dir.read("f"), "2nd");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}

TEST(ReplaceFileTest, WritesThroughSymbolicLinks) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it points at
    bool target_exists;
  };
  const Case cases[] = {
      {"one link", {{"hst", "real"}}, true},
      {"chain of links", {{"hst", "middle"}, {"middle", "sub/real"}}, true},
      {"dangling link", {{"hst", "real"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    for (const auto& [link, to] : c.links)
      ASSERT_EQ(symlink(to.c_str(), dir.file(link).c_str()), 0);
    // The last pair names the real file: the chain hst, middle, sub/real gives "sub/real".
    // Relative links resolve from the directory that holds them, and these all stand at the top of
    // dir, so the same text also serves as a name within dir.
    std::string final_target = c.links.back().second;
    if (c.target_exists) dir.write(final_target, "old");

    ASSERT_EQ(replace(dir.file("hst"), "new bytes").outcome, Outcome::kOk);
    // Renaming a new file onto the name "hst" would turn the link into a regular file, and the
    // contents read through it would still look right. Hence each link is checked as well as the
    // bytes.
    for (const auto& link : c.links) EXPECT_TRUE(is_link(dir.file(link.first)));
    EXPECT_EQ(dir.read(final_target), "new bytes");
    EXPECT_EQ(dir.read("hst"), "new bytes");
  }
}

TEST(ReplaceFileTest, KeepsPermissionBitsOfAnExistingFile) {
  TempDir dir;
  dir.write("f", "old");
  ASSERT_EQ(chmod(dir.file("f").c_str(), 0640), 0);
  ASSERT_EQ(replace(dir.file("f"), "new").outcome, Outcome::kOk);
  EXPECT_EQ(permissions(dir.file("f")), mode_t{0640});
}

TEST(ReplaceFileTest, NewFileGetsTheUmaskedDefault) {
  TempDir dir;
  // The expected mode below follows from this mask: 0666 without the bits of 027 is 0640.
  mode_t previous = umask(027);
  Saved result = replace(dir.file("f"), "new");
  // Put back before the first ASSERT, which returns from the test when it fails and would leave
  // the mask set for the tests that follow in this process.
  umask(previous);
  ASSERT_EQ(result.outcome, Outcome::kOk);
  EXPECT_EQ(permissions(dir.file("f")), mode_t{0640});
}

TEST(ReplaceFileTest, CannotOpenCases) {
  struct Case {
    const char* name;
    std::string target;
    int error;
  };
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("a_dir").c_str(), 0755), 0);
  dir.write("a_dir/inside", "keep");
  ASSERT_EQ(symlink("no_such_dir/real", dir.file("lost_link").c_str()), 0);
  // Each of the two links names the other, so following either comes to no end and the system
  // gives ELOOP.
  ASSERT_EQ(symlink("loop_b", dir.file("loop_a").c_str()), 0);
  ASSERT_EQ(symlink("loop_a", dir.file("loop_b").c_str()), 0);
  const Case cases[] = {
      {"target is a directory", dir.file("a_dir"), EISDIR},
      {"directory does not exist", dir.file("no_such_dir/f"), ENOENT},
      {"dangling link into a missing directory", dir.file("lost_link"), ENOENT},
      {"links that lead round in a circle", dir.file("loop_a"), ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Saved result = replace(c.target, "bytes");
    EXPECT_EQ(result.outcome, Outcome::kCannotOpen);
    EXPECT_EQ(result.error, c.error);
  }
  EXPECT_EQ(dir.read("a_dir/inside"), "keep");
  // The unchanged list shows that a refused save leaves no temporary, does not create the missing
  // directory and does not remove the links.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a_dir", "loop_a", "loop_b", "lost_link"}));
}

TEST(ReplaceFileTest, UnwritableFileOrDirectoryCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempDir dir;
  dir.write("readonly", "old");
  // A rename asks for write permission on the directory, not on the file it replaces, so it alone
  // would overwrite this file. The refusal therefore needs a check of the file's own mode.
  ASSERT_EQ(chmod(dir.file("readonly").c_str(), 0444), 0);
  Saved result = replace(dir.file("readonly"), "new");
  EXPECT_EQ(result.outcome, Outcome::kCannotOpen);
  EXPECT_EQ(result.error, EACCES);
  EXPECT_EQ(dir.read("readonly"), "old");

  ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
  dir.write("locked/f", "old");
  // The reverse case: the file is writable, but its directory takes no new entries, so no
  // temporary can be made beside it.
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
  result = replace(dir.file("locked/f"), "new");
  EXPECT_EQ(result.outcome, Outcome::kCannotOpen);
  EXPECT_EQ(result.error, EACCES);
  EXPECT_EQ(dir.read("locked/f"), "old");
}

TEST(ReplaceFileTest, FailedWriteRemovesTheTemporaryAndKeepsTheTarget) {
  TempDir dir;
  const std::string old(300, 'o');
  dir.write("f", old);
  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  // The size limit is set in a child because it applies to the whole process, and a lowered hard
  // limit cannot be raised again without privilege.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A 1016-byte file cannot be written when files may grow to 512 bytes.
    close(result_pipe[0]);
    // By default this signal kills the process that outgrows the limit. Ignored, it lets the write
    // fail with EFBIG, which the save can then report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Up to 512 of the 1016 bytes fit, so the save can fail with a partly filled temporary, which
    // it then has to remove.
    Saved r = replace(dir.file("f"), std::string(1016, 'n'));
    int report[2] = {static_cast<int>(r.outcome), r.error};
    ssize_t written = write(result_pipe[1], report, sizeof report);
    // _exit ends the child on the spot. Returning from here would run the destructor of dir and
    // then the remaining tests a second time, in the child.
    _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  // The parent gives up its own write end first; otherwise the read below would wait for ever if
  // the child died without reporting, as the pipe would never reach its end.
  close(result_pipe[1]);
  int report[2] = {-1, -1};
  ssize_t got = read(result_pipe[0], report, sizeof report);
  close(result_pipe[0]);
  int status = 0;
  // The child is waited for before the report is checked, so a short report does not leave it
  // unreaped.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
  EXPECT_EQ(report[0], static_cast<int>(Outcome::kWriteFailed));
  EXPECT_EQ(report[1], EFBIG);
  EXPECT_EQ(dir.read("f"), old);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}

TEST(ReplaceFileTest, ASaveSweepsTheTemporariesOfKilledRuns) {
  TempDir dir;
  dir.write("vostrel.hst", "old");
  // A temporary's name is a dot, the target's name, another dot and six hex digits. The files kept
  // below each miss one part of that: "bak" is too short, "0a1b2g" ends in a letter that is no hex
  // digit, and STATS.BBS is another target.
  dir.write(".vostrel.hst.0a1b2c", "left by a killed run");
  dir.write(".vostrel.hst.ffffff", "and another");
  // Not temporaries of this file: kept.
  dir.write(".vostrel.hst.bak", "a sysop's copy");
  dir.write(".vostrel.hst.0a1b2g", "not hex");
  dir.write(".STATS.BBS.0a1b2c", "another file's");
  ASSERT_EQ(replace(dir.file("vostrel.hst"), "new").outcome, Outcome::kOk);
  // The listing below comes after both the save and this direct sweep, so it holds for the two
  // together: the neighbours must survive each of them.
  remove_leftover_temporaries(dir.file("vostrel.hst"));
  EXPECT_EQ(dir.read("vostrel.hst"), "new");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{".STATS.BBS.0a1b2c", ".vostrel.hst.0a1b2g",
                                                   ".vostrel.hst.bak", "vostrel.hst"}));
}

TEST(ReplaceFileTest, ADeviceIsWrittenNotReplacedWhenAsked) {
  TempDir dir;
  ASSERT_EQ(symlink("/dev/null", dir.file("STATS.BBS").c_str()), 0);
  // The link is followed to the device and the device is then refused, so being reached through a
  // link makes no difference to the Devices setting.
  EXPECT_EQ(replace(dir.file("STATS.BBS"), "report").outcome, Outcome::kCannotOpen);
  EXPECT_EQ(replace(dir.file("STATS.BBS"), "report", Devices::kWrite).outcome, Outcome::kOk);
  EXPECT_EQ(replace("/dev/null", "report", Devices::kWrite).outcome, Outcome::kOk);
  // A device that refuses the bytes is a failed write, as on a full disk.
  const Saved full = replace("/dev/full", "report", Devices::kWrite);
  EXPECT_EQ(full.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(full.error, ENOSPC);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // Run as root, a save that renamed its temporary into place would have put a regular file where
  // the device stood.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(is_link(dir.file("STATS.BBS")));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"STATS.BBS"});
}

TEST(PreparedFileTest, TargetIsUntouchedUntilCommit) {
  TempDir dir;
  dir.write("f", "old");
  PreparedFile file;
  ASSERT_EQ(prepare(&file, dir.file("f"), "new").outcome, Outcome::kOk);
  EXPECT_TRUE(file.prepared());
  EXPECT_EQ(dir.read("f"), "old");
  // The new bytes wait, flushed, in one temporary beside the target.
  const std::vector<std::string> names = dir.names();
  ASSERT_EQ(names.size(), 2u);
  // rfind with position 0 tests for a prefix. The temporary comes first in the list because '.'
  // sorts before 'f'.
  EXPECT_EQ(names[0].rfind(".f.", 0), 0u) << names[0];
  EXPECT_EQ(dir.read(names[0]), "new");
  ASSERT_EQ(commit(&file).outcome, Outcome::kOk);
  // A committed file has nothing pending any more, so it no longer counts as prepared.
  EXPECT_FALSE(file.prepared());
  EXPECT_EQ(dir.read("f"), "new");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}

TEST(PreparedFileTest, AnUncommittedReplacementLeavesNothingBehind) {
  TempDir dir;
  dir.write("f", "old");
  {
    PreparedFile file;
    ASSERT_EQ(prepare(&file, dir.file("f"), "new").outcome, Outcome::kOk);
    // Proves that a temporary existed inside the block; without this, the listing after it would
    // also pass if prepare had made none.
    ASSERT_EQ(dir.names().size(), 2u);
  }
  EXPECT_EQ(dir.read("f"), "old");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
  // A device is written only at commit.
  {
    PreparedFile device;
    // /dev/full refuses every byte with ENOSPC, so a successful prepare shows that nothing has
    // been sent to the device yet.
    ASSERT_EQ(prepare(&device, "/dev/full", "report", Devices::kWrite).outcome, Outcome::kOk);
  }
  PreparedFile device;
  ASSERT_EQ(prepare(&device, "/dev/full", "report", Devices::kWrite).outcome, Outcome::kOk);
  EXPECT_EQ(commit(&device).outcome, Outcome::kWriteFailed);
}

TEST(ProbeOutputTest, DecidesAsTheSaveDoes) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("a_dir").c_str(), 0755), 0);
  dir.write("plain", "old");
  dir.write("readonly", "old");
  ASSERT_EQ(chmod(dir.file("readonly").c_str(), 0444), 0);
  ASSERT_EQ(symlink("no_such_dir/real", dir.file("lost_link").c_str()), 0);
  // This link dangles too, but the directory it leads into exists, so the save can create the file
  // at its end. That sets it apart from lost_link.
  ASSERT_EQ(symlink("a_dir/made", dir.file("new_link").c_str()), 0);
  ASSERT_EQ(symlink("loop_b", dir.file("loop_a").c_str()), 0);
  ASSERT_EQ(symlink("loop_a", dir.file("loop_b").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    Devices devices;
    OutputState state;
    // Where the save would write, or was stopped, after following links: lost_link gives the path
    // under no_such_dir. For links in a circle there is no such end, and the path stays as it was
    // given.
    std::string target;
  };
  const Case cases[] = {
      {"a new file", dir.file("new"), Devices::kRefuse, OutputState::kWritable, dir.file("new")},
      {"a file to replace", dir.file("plain"), Devices::kRefuse, OutputState::kWritable,
       dir.file("plain")},
      // Made read-only by the sysop: kept, whoever runs.
      {"a file without write bits", dir.file("readonly"), Devices::kRefuse,
       OutputState::kFileNotWritable, dir.file("readonly")},
      {"a directory", dir.file("a_dir"), Devices::kRefuse, OutputState::kNotAFile,
       dir.file("a_dir")},
      {"no name", dir.file("a_dir/"), Devices::kRefuse, OutputState::kNoName, dir.file("a_dir/")},
      {"a missing directory", dir.file("no_such_dir/f"), Devices::kRefuse,
       OutputState::kNoDirectory, dir.file("no_such_dir/f")},
      {"a dangling link into a missing directory", dir.file("lost_link"), Devices::kRefuse,
       OutputState::kNoDirectory, dir.path() + "/no_such_dir/real"},
      {"a dangling link the save completes", dir.file("new_link"), Devices::kRefuse,
       OutputState::kWritable, dir.path() + "/a_dir/made"},
      {"links in a circle", dir.file("loop_a"), Devices::kRefuse, OutputState::kUnresolved,
       dir.file("loop_a")},
      {"a device, written", "/dev/null", Devices::kWrite, OutputState::kDevice, "/dev/null"},
      {"a device, refused", "/dev/null", Devices::kRefuse, OutputState::kNotAFile, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The probe has to come before the save, which changes what it looks at: "new" and
    // "a_dir/made" do not exist until replace() creates them.
    const OutputProbe probe = probe_output(c.path, c.devices);
    EXPECT_EQ(probe.state, c.state);
    EXPECT_EQ(probe.target, c.target);
    // The save says the same, and writes exactly where the probe said.
    const Saved saved = replace(c.path, "new", c.devices);
    // writable() must be true for kDevice as well as kWritable, since the save to /dev/null
    // succeeds under Devices::kWrite.
    EXPECT_EQ(saved.outcome == Outcome::kOk, probe.writable());
    // The device is left out because /dev/null gives no bytes back to compare.
    if (c.state == OutputState::kWritable) {
      EXPECT_EQ(test_support::read_file(c.target), "new");
    }
  }
  EXPECT_EQ(dir.read("readonly"), "old");
}

TEST(PreparedFileTest, TheNewFileKeepsModeOwnerAndGroup) {
  TempDir dir;
  dir.write("f", "old");
  ASSERT_EQ(chmod(dir.file("f").c_str(), 0640), 0);
  // As root the file may belong to anyone (the board's user); otherwise to the caller.
  const bool root = geteuid() == 0;
  // A replacement is a new file and would by default belong to whoever runs the save. As root, an
  // owner other than the caller makes it visible that ownership was carried over; without root the
  // two are the same.
  const uid_t owner = root ? 65534 : geteuid();
  const gid_t group = root ? 65534 : getegid();
  if (root) {
    ASSERT_EQ(chown(dir.file("f").c_str(), owner, group), 0);
  }
  ASSERT_EQ(replace(dir.file("f"), "new").outcome, Outcome::kOk);
  struct stat st;
  ASSERT_EQ(stat(dir.file("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode_t{0640});
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(dir.read("f"), "new");
}

TEST(PreparedFileTest, ANewFileOfRootTakesTheOwnerAndGroupOfItsDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give files to another user";
  for (const Links links : {Links::kFollow, Links::kReplaceEntry}) {
    TempDir dir;
    const std::string board = dir.file("board");
    ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
    // Owner and group are different numbers, so mixing them up, or setting just one of them,
    // shows.
    ASSERT_EQ(chown(board.c_str(), 65534, 65533), 0);
    ASSERT_EQ(replace(board + "/STATS.BBS", "new", Devices::kRefuse, links).outcome, Outcome::kOk);
    struct stat st;
    ASSERT_EQ(stat((board + "/STATS.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65533u);
  }
}

// --- Links::kReplaceEntry: the name is replaced, whatever link stands there --------------

bool is_regular(const std::string& path) {
  struct stat st;
  // lstat keeps a link to a regular file from passing as one, which is what the tests below have
  // to tell apart.
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(ReplaceEntryTest, ALinkUnderTheNameIsReplacedAndWhatItPointsAtIsUntouched) {
  struct Case {
    const char* name;
    std::string link_to;  // what "web/page" is a link to; empty: no link
    Devices devices;
  };
  const Case cases[] = {
      {"a link to a file outside", "../outside/secret", Devices::kRefuse},
      {"a link to a file, absolute", "ABSOLUTE/outside/secret", Devices::kRefuse},
      {"a link to a link to a file", "../outside/to-secret", Devices::kRefuse},
      {"a link to a directory", "../outside", Devices::kRefuse},
      {"a dangling link", "../outside/new", Devices::kRefuse},
      {"a link in a circle", "page", Devices::kRefuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("web").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("outside").c_str(), 0755), 0);
    dir.write("outside/secret", "the sysop's own");
    ASSERT_EQ(symlink("secret", dir.file("outside/to-secret").c_str()), 0);
    std::string to = c.link_to;
    if (to.rfind("ABSOLUTE", 0) == 0) to = dir.path() + to.substr(8);
    ASSERT_EQ(symlink(to.c_str(), dir.file("web/page").c_str()), 0);

    ASSERT_EQ(replace(dir.file("web/page"), "new page", c.devices, Links::kReplaceEntry).outcome,
              Outcome::kOk);
    EXPECT_TRUE(is_regular(dir.file("web/page")));
    EXPECT_EQ(dir.read("web/page"), "new page");
    EXPECT_EQ(dir.read("outside/secret"), "the sysop's own");
    EXPECT_TRUE(is_link(dir.file("outside/to-secret")));
    // The -A option lists dot names too, so a temporary made beside the link's target would show.
    // For the dangling case it also proves that "outside/new" was not created.
    EXPECT_EQ(test_support::run_command({"ls", "-A", "outside"}, dir.path()).out,
              "secret\nto-secret\n");
    EXPECT_EQ(test_support::run_command({"ls", "-A", "web"}, dir.path()).out, "page\n");
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A link to a device, a FIFO or a descriptor of the process is neither written through nor
// replaced: /dev/stdout is such a link, and replacing it as root would break the system.
TEST(ReplaceEntryTest, ALinkToADeviceOrADescriptorIsRefusedAndStays) {
  for (const std::string to : {"/dev/null", "/dev/stdout", "/proc/self/fd/1", "../outside/fifo"}) {
    SCOPED_TRACE(to);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("web").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("outside").c_str(), 0755), 0);
    // Nobody reads from this FIFO, so a save that opened it for writing in the ordinary blocking
    // way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.file("outside/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(to.c_str(), dir.file("web/page").c_str()), 0);
    // Devices::kWrite is passed on purpose: even when devices may be written, one reached through
    // a link under kReplaceEntry is refused.
    EXPECT_EQ(
        replace(dir.file("web/page"), "new page", Devices::kWrite, Links::kReplaceEntry).outcome,
        Outcome::kCannotOpen);
    EXPECT_TRUE(is_link(dir.file("web/page")));
    EXPECT_EQ(test_support::run_command({"ls", "-A", "outside"}, dir.path()).out, "fifo\n");
    EXPECT_EQ(test_support::run_command({"ls", "-A", "web"}, dir.path()).out, "page\n");
  }
}

TEST(ReplaceEntryTest, TheNewFileOfALinkHasANewFilesBitsAFileKeepsItsOwn) {
  TempDir dir;
  dir.write("target", "old");
  // An unusual mode, so that bits copied from the link's target cannot be mistaken for the
  // default: a new file under umask 022 gets 0644, from 0666 without 022.
  ASSERT_EQ(chmod(dir.file("target").c_str(), 0604), 0);
  ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
  dir.write("file", "old");
  ASSERT_EQ(chmod(dir.file("file").c_str(), 0640), 0);
  const mode_t previous = umask(022);
  const Saved link = replace(dir.file("link"), "new", Devices::kRefuse, Links::kReplaceEntry);
  const Saved file = replace(dir.file("file"), "new", Devices::kRefuse, Links::kReplaceEntry);
  umask(previous);
  ASSERT_EQ(link.outcome, Outcome::kOk);
  ASSERT_EQ(file.outcome, Outcome::kOk);
  EXPECT_EQ(permissions(dir.file("link")), mode_t{0644});
  EXPECT_EQ(permissions(dir.file("target")), mode_t{0604});
  EXPECT_EQ(permissions(dir.file("file")), mode_t{0640});
  EXPECT_EQ(dir.read("target"), "old");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"file", "link", "target"}));
}

TEST(ReplaceEntryTest, TheDirectoryIsFollowedTheNameIsNot) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  // The link stands in the directory part of the path. kReplaceEntry spares just the last name
  // from being followed, so "web/page" still ends up in "real".
  ASSERT_EQ(symlink("real", dir.file("web").c_str()), 0);
  ASSERT_EQ(replace(dir.file("web/page"), "new", Devices::kRefuse, Links::kReplaceEntry).outcome,
            Outcome::kOk);
  EXPECT_TRUE(is_regular(dir.file("real/page")));
  EXPECT_EQ(dir.read("real/page"), "new");
}

TEST(ReplaceEntryTest, RefusedAsTheFollowingSaveRefuses) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("a_dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  dir.write("readonly", "old");
  ASSERT_EQ(chmod(dir.file("readonly").c_str(), 0444), 0);
  // Used below as if it were a directory. The system's own word for that is ENOTDIR, but the save
  // is expected to treat it like a missing directory and report ENOENT.
  dir.write("a_file", "old");
  struct Case {
    const char* name;
    std::string path;
    Devices devices;
    OutputState state;
    int error;
  };
  const Case cases[] = {
      {"a directory", dir.file("a_dir"), Devices::kRefuse, OutputState::kNotAFile, EISDIR},
      // Refused at once: nothing waits for a reader.
      {"a FIFO", dir.file("fifo"), Devices::kWrite, OutputState::kNotAFile, EINVAL},
      {"a file without write bits", dir.file("readonly"), Devices::kRefuse,
       OutputState::kFileNotWritable, EACCES},
      {"no name", dir.file("a_dir/"), Devices::kRefuse, OutputState::kNoName, ENOENT},
      {"a missing directory", dir.file("none/page"), Devices::kRefuse, OutputState::kNoDirectory,
       ENOENT},
      {"a file for a directory", dir.file("a_file/page"), Devices::kRefuse,
       OutputState::kNoDirectory, ENOENT},
      {"a device, refused", "/dev/null", Devices::kRefuse, OutputState::kNotAFile, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputProbe probe = probe_output(c.path, c.devices, Links::kReplaceEntry);
    EXPECT_EQ(probe.state, c.state);
    // Under kReplaceEntry the target is the path as given, even for "a_dir/", which has no last
    // name.
    EXPECT_EQ(probe.target, c.path);
    const Saved saved = replace(c.path, "new", c.devices, Links::kReplaceEntry);
    EXPECT_EQ(saved.outcome, Outcome::kCannotOpen);
    EXPECT_EQ(saved.error, c.error);
  }
  EXPECT_EQ(dir.read("readonly"), "old");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a_dir", "a_file", "fifo", "readonly"}));
  // The listing above covers the top level alone; this shows that the refused save to "a_dir/"
  // left nothing inside the directory either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("a_dir")));
}

TEST(ReplaceEntryTest, ADeviceUnderTheNameItselfIsWritten) {
  // The device is the named entry itself, not something a link leads to, which is why it is
  // written here while links to devices are refused.
  const OutputProbe probe = probe_output("/dev/null", Devices::kWrite, Links::kReplaceEntry);
  EXPECT_EQ(probe.state, OutputState::kDevice);
  EXPECT_EQ(replace("/dev/null", "page", Devices::kWrite, Links::kReplaceEntry).outcome,
            Outcome::kOk);
  const Saved full = replace("/dev/full", "page", Devices::kWrite, Links::kReplaceEntry);
  EXPECT_EQ(full.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(full.error, ENOSPC);
}

TEST(ReplaceEntryTest, TheWorkStaysInTheDirectoryFirstOpened) {
  // Between the start and the rename the directory is moved away and a link to elsewhere put
  // in its place, and the name becomes a link: the page still lands in the directory first
  // opened, as a file of its own, and nothing elsewhere changes.
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("web").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("outside").c_str(), 0755), 0);
  dir.write("outside/page", "the sysop's own");
  dir.write("web/page", "yesterday");
  PreparedFile file;
  // From here on the file must work through the directory it has opened, not through the path,
  // because the path is about to mean something else.
  ASSERT_EQ(start(&file, dir.file("web/page"), Devices::kRefuse, Links::kReplaceEntry).outcome,
            Outcome::kOk);
  ASSERT_EQ(append(&file, "new ").outcome, Outcome::kOk);
  // An open directory stays the same directory after a rename, so the work goes on in what is now
  // called "moved".
  ASSERT_EQ(std::rename(dir.file("web").c_str(), dir.file("moved").c_str()), 0);
  ASSERT_EQ(symlink("outside", dir.file("web").c_str()), 0);
  ASSERT_EQ(unlink(dir.file("moved/page").c_str()), 0);
  // Had commit gone by path, "web/page" would now lead to "outside/page"; had it followed the last
  // name, this link would lead there as well. Either way the file outside would change.
  ASSERT_EQ(symlink("../outside/page", dir.file("moved/page").c_str()), 0);
  ASSERT_EQ(append(&file, "page").outcome, Outcome::kOk);
  ASSERT_EQ(finish(&file).outcome, Outcome::kOk);
  ASSERT_EQ(commit(&file).outcome, Outcome::kOk);
  EXPECT_TRUE(is_regular(dir.file("moved/page")));
  EXPECT_EQ(dir.read("moved/page"), "new page");
  EXPECT_EQ(dir.read("outside/page"), "the sysop's own");
  EXPECT_EQ(test_support::run_command({"ls", "-A", "moved"}, dir.path()).out, "page\n");
  EXPECT_EQ(test_support::run_command({"ls", "-A", "outside"}, dir.path()).out, "page\n");
}

// --- Written as the bytes are made ------------------------------------------------------

TEST(StreamedFileTest, PiecesMakeTheFileAtCommitAndNothingBefore) {
  for (const Links links : {Links::kFollow, Links::kReplaceEntry}) {
    SCOPED_TRACE(links == Links::kFollow ? "links followed" : "entry replaced");
    TempDir dir;
    dir.write("f", "old");
    ASSERT_EQ(chmod(dir.file("f").c_str(), 0640), 0);
    {
      PreparedFile file;
      ASSERT_EQ(start(&file, dir.file("f"), Devices::kRefuse, links).outcome, Outcome::kOk);
      ASSERT_EQ(append(&file, "one, ").outcome, Outcome::kOk);
      ASSERT_EQ(append(&file, "two").outcome, Outcome::kOk);
      ASSERT_EQ(finish(&file).outcome, Outcome::kOk);
      // finish() completes the new bytes without showing them: the old contents stay under the
      // name until commit().
      EXPECT_EQ(dir.read("f"), "old");
      ASSERT_EQ(dir.names().size(), 2u);
      ASSERT_EQ(commit(&file).outcome, Outcome::kOk);
    }
    EXPECT_EQ(dir.read("f"), "one, two");
    EXPECT_EQ(permissions(dir.file("f")), mode_t{0640});
    EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
    // Abandoned before the commit: nothing of it is left.
    {
      // This file is dropped after one append, without finish(), so the destructor has to clean up
      // a temporary still being written.
      PreparedFile file;
      ASSERT_EQ(start(&file, dir.file("f"), Devices::kRefuse, links).outcome, Outcome::kOk);
      ASSERT_EQ(append(&file, "three").outcome, Outcome::kOk);
    }
    EXPECT_EQ(dir.read("f"), "one, two");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
  }
}

TEST(StreamedFileTest, AFailedPieceRemovesTheTemporaryAndEndsTheFile) {
  TempDir dir;
  dir.write("f", "old");
  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second piece takes the file past the 512 bytes it may grow to.
    close(result_pipe[0]);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    PreparedFile file;
    Saved r = start(&file, dir.file("f"), Devices::kRefuse, Links::kReplaceEntry);
    if (r.outcome == Outcome::kOk) r = append(&file, std::string(400, 'n'));
    // The first 400 bytes fit; this piece would bring the file to 800, so at most 112 more can go
    // in before EFBIG.
    if (r.outcome == Outcome::kOk) r = append(&file, std::string(400, 'n'));
    // Asked again after the failure, to show that a small piece cannot bring the file back to
    // life.
    const Saved after = append(&file, "more");
    // Entries in braces are evaluated from left to right, so commit() runs last, after both
    // appends. Its entry is 1 if the commit succeeds; the parent expects 0, as a file with a
    // failed piece must not replace the target.
    int report[4] = {static_cast<int>(r.outcome), r.error, static_cast<int>(after.outcome),
                     commit(&file).outcome == Outcome::kOk};
    ssize_t written = write(result_pipe[1], report, sizeof report);
    _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  close(result_pipe[1]);
  int report[4] = {-1, -1, -1, -1};
  ssize_t got = read(result_pipe[0], report, sizeof report);
  close(result_pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
  EXPECT_EQ(report[0], static_cast<int>(Outcome::kWriteFailed));
  EXPECT_EQ(report[1], EFBIG);
  EXPECT_EQ(report[2], static_cast<int>(Outcome::kCannotOpen));
  EXPECT_EQ(report[3], 0);
  EXPECT_EQ(dir.read("f"), "old");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}

TEST(StreamedFileTest, ADeviceIsWrittenAsThePiecesCome) {
  for (const Links links : {Links::kFollow, Links::kReplaceEntry}) {
    PreparedFile null;
    ASSERT_EQ(start(&null, "/dev/null", Devices::kWrite, links).outcome, Outcome::kOk);
    EXPECT_EQ(append(&null, "page").outcome, Outcome::kOk);
    EXPECT_EQ(finish(&null).outcome, Outcome::kOk);
    EXPECT_EQ(commit(&null).outcome, Outcome::kOk);
    PreparedFile full;
    ASSERT_EQ(start(&full, "/dev/full", Devices::kWrite, links).outcome, Outcome::kOk);
    // The refusal comes at append(), because a started device is written directly. With prepare()
    // the same device accepts the call and fails at commit().
    const Saved refused = append(&full, "page");
    EXPECT_EQ(refused.outcome, Outcome::kWriteFailed);
    EXPECT_EQ(refused.error, ENOSPC);
  }
}

}  // namespace
}  // namespace vostrel
