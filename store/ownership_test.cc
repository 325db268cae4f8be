/*
 * Checks the wording and the quoting on fixed strings, then the ownership calls on real files. The
 * last two tests must run as root, since they give files to other ids, and they stop at once
 * otherwise. Ids such as 65534 are used as plain numbers, so no account has to exist for them.
 */
#include "store/ownership.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

TEST(OwnershipTest, TheNoteNamesTheOwnerAndTheCommandThatMendsIt) {
  EXPECT_EQ(owner_note_words("root", "bbs", "bbs", "/home/bbs/board/archive", true),
            " (it belongs to root, the run to bbs: sudo chown -R bbs:bbs /home/bbs/board/archive "
            "mends it)");
  EXPECT_EQ(owner_note_words("root", "nobody", "nogroup", "/b/STATS.BBS", false),
            " (it belongs to root, the run to nobody: sudo chown nobody:nogroup /b/STATS.BBS "
            "mends it)");
}

TEST(OwnershipTest, APathTheShellWouldSplitIsQuoted) {
  const struct {
    const char* text;
    const char* word;
  } cases[] = {
      {"/home/bbs/board/archive", "/home/bbs/board/archive"},
      {"bbs:bbs", "bbs:bbs"},
      {"/srv/my board", "'/srv/my board'"},
      {"/srv/it's", "'/srv/it'\\''s'"},
      {"/srv/$HOME;rm", "'/srv/$HOME;rm'"},
      {"/srv/a\nb", "'/srv/a?b'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_word(c.text), c.word) << c.text;
}

TEST(OwnershipTest, NoNoteForRoot) {
  ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
  // Root is never refused for who owns a file, so nothing of the kind is said for it.
  TempDir dir;
  dir.write("f", "");
  ASSERT_EQ(chown(dir.file("f").c_str(), 65534, 65534), 0);
  // The owner may read and others may not, which is the state that earns an ordinary user a note.
  ASSERT_EQ(chmod(dir.file("f").c_str(), 0600), 0);
  EXPECT_EQ(access_note(AT_FDCWD, dir.file("f"), R_OK, dir.file("f"), false), "");
}

TEST(OwnershipTest, RootGivesWhatItMadeToTheOwnerOfAnother) {
  ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
  TempDir dir;
  dir.write("like", "");
  // Owner and group differ, so swapping the two would show.
  ASSERT_EQ(chown(dir.file("like").c_str(), 65534, 65533), 0);
  struct stat like;
  ASSERT_EQ(stat(dir.file("like").c_str(), &like), 0);
  // O_EXCL makes sure the file is new and starts out as root's, so the ids checked below can only
  // come from give_owner_of.
  const int fd = open(dir.file("made").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(give_owner_of(fd, like));
  close(fd);
  struct stat made;
  ASSERT_EQ(stat(dir.file("made").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, 65534u);
  EXPECT_EQ(made.st_gid, 65533u);
}

}  // namespace
}  // namespace vostrel
