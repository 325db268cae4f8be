/*
 * Runs saves against real files, links and devices, then reads the disk back: the bytes at the
 * target, its mode and owner, and the names left in the directory, where a stray temporary would
 * show. Saves mostly go through replace_file, which prepares and commits in one go; two tests hold
 * a PreparedFile themselves to look at the disk between the steps. The probe test gives the same
 * path to probe_output and then to replace_file, so that the two cannot drift apart. Permission
 * bits bind root differently, so tests whose setup or outcome depends on that ask geteuid() first.
 */
#include "store/atomic_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// lstat looks at the name itself; stat would follow the link and describe the file behind it, so
// S_ISLNK could not hold. A missing name counts as no link.
bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t permissions(const std::string& path) {
  struct stat st;
  // A file that cannot be examined yields a value that differs from the 0640 the callers expect,
  // so a missing file fails their comparison.
  if (stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

TEST(ReplaceFileTest, CreatesAndReplacesWholeFiles) {
  TempDir dir;
  ASSERT_EQ(replace_file(dir.file("f"), "first contents").outcome, WriteOutcome::kOk);
  EXPECT_EQ(dir.read("f"), "first contents");
  // The second text is shorter on purpose: written over the first in place without truncation, it
  // would read back as "2ndst contents".
  ASSERT_EQ(replace_file(dir.file("f"), "2nd").outcome, WriteOutcome::kOk);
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
    // Made for each case, though only the chain leads into it: a save creates no directories.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    for (const auto& [link, to] : c.links)
      ASSERT_EQ(symlink(to.c_str(), dir.file(link).c_str()), 0);
    // A relative link counts from the directory that holds it. The links all sit at the top of
    // dir, so the last one's text also serves as a name under dir: hst to middle to sub/real gives
    // "sub/real".
    std::string final_target = c.links.back().second;
    if (c.target_exists) dir.write(final_target, "old");

    ASSERT_EQ(replace_file(dir.file("hst"), "new bytes").outcome, WriteOutcome::kOk);
    // Renaming the temporary over "hst" itself would turn the link into a regular file, and the
    // real file would keep its old bytes.
    for (const auto& link : c.links) EXPECT_TRUE(is_link(dir.file(link.first)));
    EXPECT_EQ(dir.read(final_target), "new bytes");
    EXPECT_EQ(dir.read("hst"), "new bytes");
  }
}

TEST(ReplaceFileTest, KeepsPermissionBitsOfAnExistingFile) {
  TempDir dir;
  dir.write("f", "old");
  // The temporary is created with 0666 less the umask, which under a umask of 022 gives 0644; 0640
  // then comes only from the fchmod in prepare().
  ASSERT_EQ(chmod(dir.file("f").c_str(), 0640), 0);
  ASSERT_EQ(replace_file(dir.file("f"), "new").outcome, WriteOutcome::kOk);
  EXPECT_EQ(permissions(dir.file("f")), mode_t{0640});
}

TEST(ReplaceFileTest, NewFileGetsTheUmaskedDefault) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before the first assertion, which
  // could leave the test early. Here 0666 without the bits of 027 leaves 0640.
  mode_t previous = umask(027);
  WriteResult result = replace_file(dir.file("f"), "new");
  umask(previous);
  ASSERT_EQ(result.outcome, WriteOutcome::kOk);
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
  // Resolving this link succeeds and yields no_such_dir/real; the ENOENT comes from the later look
  // at the target's directory. The loop below fails earlier, while links are still being followed,
  // once the hop limit is used up.
  ASSERT_EQ(symlink("no_such_dir/real", dir.file("lost_link").c_str()), 0);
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
    WriteResult result = replace_file(c.target, "bytes");
    EXPECT_EQ(result.outcome, WriteOutcome::kCannotOpen);
    EXPECT_EQ(result.error, c.error);
  }
  EXPECT_EQ(dir.read("a_dir/inside"), "keep");
  // A refusal comes before create_temporary is reached, so the directory holds just what the setup
  // made.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a_dir", "loop_a", "loop_b", "lost_link"}));
}

TEST(ReplaceFileTest, UnwritableFileOrDirectoryCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempDir dir;
  dir.write("readonly", "old");
  // The directory stays writable, so a rename over this file would succeed; it is the access()
  // check on the file itself that refuses.
  ASSERT_EQ(chmod(dir.file("readonly").c_str(), 0444), 0);
  WriteResult result = replace_file(dir.file("readonly"), "new");
  EXPECT_EQ(result.outcome, WriteOutcome::kCannotOpen);
  EXPECT_EQ(result.error, EACCES);
  EXPECT_EQ(dir.read("readonly"), "old");

  ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
  dir.write("locked/f", "old");
  // The reverse case: the file may be written, but its directory takes no new names, so no
  // temporary could be made beside it.
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
  result = replace_file(dir.file("locked/f"), "new");
  EXPECT_EQ(result.outcome, WriteOutcome::kCannotOpen);
  EXPECT_EQ(result.error, EACCES);
  EXPECT_EQ(dir.read("locked/f"), "old");
}

TEST(ReplaceFileTest, FailedWriteRemovesTheTemporaryAndKeepsTheTarget) {
  TempDir dir;
  const std::string old(300, 'o');
  dir.write("f", old);
  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  // The size limit is set in a child because a lowered hard limit would otherwise bind the rest of
  // the test run.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A 1016-byte file cannot be written when files may grow to 512 bytes.
    close(result_pipe[0]);
    // Growing a file past the limit raises SIGXFSZ, which kills the process by default; with the
    // signal ignored, write() fails with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    WriteResult r = replace_file(dir.file("f"), std::string(1016, 'n'));
    int report[2] = {static_cast<int>(r.outcome), r.error};
    ssize_t written = write(result_pipe[1], report, sizeof report);
    // _exit skips destructors and exit handlers, so the child's copy of dir is not torn down while
    // the parent still needs the files, and the child runs no further tests.
    _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  // With the parent's write end closed, a child that dies without reporting makes read() return 0
  // rather than block for good.
  close(result_pipe[1]);
  int report[2] = {-1, -1};
  ssize_t got = read(result_pipe[0], report, sizeof report);
  close(result_pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
  EXPECT_EQ(report[0], static_cast<int>(WriteOutcome::kWriteFailed));
  EXPECT_EQ(report[1], EFBIG);
  EXPECT_EQ(dir.read("f"), old);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}

TEST(ReplaceFileTest, ASaveSweepsTheTemporariesOfKilledRuns) {
  TempDir dir;
  dir.write("vostrel.hst", "old");
  dir.write(".vostrel.hst.0a1b2c", "left by a killed run");
  dir.write(".vostrel.hst.ffffff", "and another");
  // Not temporaries of this file: kept.
  dir.write(".vostrel.hst.bak", "a sysop's copy");
  dir.write(".vostrel.hst.0a1b2g", "not hex");
  dir.write(".STATS.BBS.0a1b2c", "another file's");
  ASSERT_EQ(replace_file(dir.file("vostrel.hst"), "new").outcome, WriteOutcome::kOk);
  // The sweep is a call of its own, not part of replace_file. It wants the stem ".vostrel.hst."
  // and exactly six lowercase hex digits, 19 characters in all: "bak" is too short and "0a1b2g"
  // ends in a letter that is not hex.
  remove_leftover_temporaries(dir.file("vostrel.hst"));
  EXPECT_EQ(dir.read("vostrel.hst"), "new");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{".STATS.BBS.0a1b2c", ".vostrel.hst.0a1b2g",
                                                   ".vostrel.hst.bak", "vostrel.hst"}));
}

TEST(ReplaceFileTest, ADeviceIsWrittenNotReplacedWhenAsked) {
  TempDir dir;
  ASSERT_EQ(symlink("/dev/null", dir.file("STATS.BBS").c_str()), 0);
  EXPECT_EQ(replace_file(dir.file("STATS.BBS"), "report").outcome, WriteOutcome::kCannotOpen);
  EXPECT_EQ(replace_file(dir.file("STATS.BBS"), "report", Devices::kWrite).outcome,
            WriteOutcome::kOk);
  EXPECT_EQ(replace_file("/dev/null", "report", Devices::kWrite).outcome, WriteOutcome::kOk);
  // A device that refuses the bytes is a failed write, as on a full disk.
  const WriteResult full = replace_file("/dev/full", "report", Devices::kWrite);
  EXPECT_EQ(full.outcome, WriteOutcome::kWriteFailed);
  EXPECT_EQ(full.error, ENOSPC);
  // Run as root, a rename over /dev/null would leave a regular file there for the whole system, so
  // the node's type is checked as well as the result.
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(is_link(dir.file("STATS.BBS")));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"STATS.BBS"});
}

TEST(PreparedFileTest, TargetIsUntouchedUntilCommit) {
  TempDir dir;
  dir.write("f", "old");
  PreparedFile file;
  ASSERT_EQ(file.prepare(dir.file("f"), "new").outcome, WriteOutcome::kOk);
  EXPECT_TRUE(file.prepared());
  EXPECT_EQ(dir.read("f"), "old");
  // The new bytes wait, flushed, in one temporary beside the target.
  const std::vector<std::string> names = dir.names();
  ASSERT_EQ(names.size(), 2u);
  // Relies on names() listing ".f." and its suffix ahead of "f".
  EXPECT_EQ(names[0].rfind(".f.", 0), 0u) << names[0];
  EXPECT_EQ(dir.read(names[0]), "new");
  ASSERT_EQ(file.commit().outcome, WriteOutcome::kOk);
  EXPECT_FALSE(file.prepared());
  EXPECT_EQ(dir.read("f"), "new");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}

TEST(PreparedFileTest, AnUncommittedReplacementLeavesNothingBehind) {
  TempDir dir;
  dir.write("f", "old");
  {
    // The inner scope ends without a commit, so the destructor's discard() unlinks the temporary.
    PreparedFile file;
    ASSERT_EQ(file.prepare(dir.file("f"), "new").outcome, WriteOutcome::kOk);
    ASSERT_EQ(dir.names().size(), 2u);
  }
  EXPECT_EQ(dir.read("f"), "old");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
  // A device is written only at commit.
  {
    PreparedFile device;
    ASSERT_EQ(device.prepare("/dev/full", "report", Devices::kWrite).outcome, WriteOutcome::kOk);
  }
  PreparedFile device;
  // For a device, prepare() only keeps a copy of the bytes, so it succeeds even on /dev/full; the
  // refusal shows when commit() writes them.
  ASSERT_EQ(device.prepare("/dev/full", "report", Devices::kWrite).outcome, WriteOutcome::kOk);
  EXPECT_EQ(device.commit().outcome, WriteOutcome::kWriteFailed);
}

TEST(ProbeOutputTest, DecidesAsTheSaveDoes) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("a_dir").c_str(), 0755), 0);
  dir.write("plain", "old");
  dir.write("readonly", "old");
  // An ordinary caller is stopped by access(), root by the test for a file without any write bit;
  // both end in kFileNotWritable.
  ASSERT_EQ(chmod(dir.file("readonly").c_str(), 0444), 0);
  ASSERT_EQ(symlink("no_such_dir/real", dir.file("lost_link").c_str()), 0);
  ASSERT_EQ(symlink("a_dir/made", dir.file("new_link").c_str()), 0);
  ASSERT_EQ(symlink("loop_b", dir.file("loop_a").c_str()), 0);
  ASSERT_EQ(symlink("loop_a", dir.file("loop_b").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    Devices devices;
    OutputState state;
    std::string target;
  };
  // The target column holds the path after links are followed. Where following fails, as in the
  // circle, the probe falls back to the path it was given.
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
    const OutputProbe probe = probe_output(c.path, c.devices);
    EXPECT_EQ(probe.state, c.state);
    EXPECT_EQ(probe.target, c.target);
    // The save says the same, and writes exactly where the probe said.
    const WriteResult saved = replace_file(c.path, "new", c.devices);
    // Compared in both directions: a path the probe refuses must fail to save, and one it accepts,
    // device included, must save.
    EXPECT_EQ(saved.outcome == WriteOutcome::kOk, probe.writable());
    // Devices are left out because /dev/null gives nothing back. Reading c.target rather than
    // c.path shows that the bytes landed where the probe said.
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
  const uid_t owner = root ? 65534 : geteuid();
  const gid_t group = root ? 65534 : getegid();
  if (root) {
    ASSERT_EQ(chown(dir.file("f").c_str(), owner, group), 0);
  }
  ASSERT_EQ(replace_file(dir.file("f"), "new").outcome, WriteOutcome::kOk);
  struct stat st;
  ASSERT_EQ(stat(dir.file("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode_t{0640});
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(dir.read("f"), "new");
}

}  // namespace
}  // namespace vostrel
