/*
 * Checks the lock against a second holder, either another object in this process or a forked
 * child. Each acquire opens the directory anew, so the two flocks compete even within one process.
 * The child passes its answer back as its exit status, and each test has its own TempDir.
 */
#include "store/history_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// Whether a separate process could take the lock on directory right now.
bool other_process_can_lock(const std::string& directory) {
  pid_t pid = fork();
  if (pid == 0) {
    HistoryLock lock;
    std::string err;
    // _exit skips the exit handlers and stdio buffers copied from the parent; the kernel drops the
    // child's lock as it ends.
    _exit(lock.acquire(&err, directory) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HistoryLock, SecondRunIsRefusedWhileTheFirstHoldsIt) {
  TempDir dir;
  {
    HistoryLock first;
    std::string err;
    ASSERT_TRUE(first.acquire(&err, dir.path()));
    EXPECT_FALSE(other_process_can_lock(dir.path()));
  }
  // first went out of scope above, which closed its descriptor.
  EXPECT_TRUE(other_process_can_lock(dir.path()));
}

TEST(HistoryLock, RefusalSaysWhy) {
  TempDir dir;
  HistoryLock first;
  HistoryLock second;  // a lock of its own, as another run's would be
  std::string err;
  ASSERT_TRUE(first.acquire(&err, dir.path()));
  EXPECT_FALSE(second.acquire(&err, dir.path()));
  EXPECT_EQ(err,
            "vostrel.hst is in use by another vostrel or vostedit run; try again when it has "
            "ended");
}

TEST(HistoryLock, SurvivesTheHistoryBeingReplaced) {
  TempDir dir;
  HistoryLock first;
  std::string err;
  ASSERT_TRUE(first.acquire(&err, dir.path()));
  std::string hst = dir.path() + "/vostrel.hst";
  FILE* f = fopen((hst + ".new").c_str(), "w");
  ASSERT_NE(nullptr, f);
  fclose(f);
  ASSERT_EQ(0, rename((hst + ".new").c_str(), hst.c_str()));
  EXPECT_FALSE(other_process_can_lock(dir.path()));
}

}  // namespace
}  // namespace vostrel
