/*
 * Fills temporary directories with differently cased names and checks what find_board_file makes
 * of them: the name given back, the success flag and the exact error line. A small helper bundles
 * these three results, so that a lookup through it starts from empty strings.
 */
#include "store/board_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

struct Lookup {
  bool ok;
  std::string found;
  std::string err;
};

Lookup look_up(const TempDir& dir, const std::string& name) {
  Lookup lookup{false, "", ""};
  lookup.ok = find_board_file(dir.path(), name, &lookup.found, &lookup.err);
  return lookup;
}

TEST(FindBoardFile, NoMatchGivesTheNameItself) {
  TempDir dir;
  dir.write("vostrel.cfg", "x");  // another board file is no match for the history
  dir.write("vostrel.hst.bak", "x");
  const Lookup lookup = look_up(dir, "vostrel.hst");
  EXPECT_TRUE(lookup.ok);
  EXPECT_EQ(lookup.found, "vostrel.hst");
  EXPECT_EQ(lookup.err, "");
}

TEST(FindBoardFile, OneMatchInAnyCaseIsUsed) {
  for (const std::string stored : {"VOSTREL.HST", "Vostrel.Hst", "vostrel.HST"}) {
    TempDir dir;
    dir.write(stored, "x");
    // A file of another name must not count as a second match and turn the lookup into a refusal.
    dir.write("ACTIVITY.001", "x");
    const Lookup lookup = look_up(dir, "vostrel.hst");
    EXPECT_TRUE(lookup.ok) << stored;
    EXPECT_EQ(lookup.found, stored);
  }
}

TEST(FindBoardFile, ADanglingLinkOfTheNameIsTheFile) {
  TempDir dir;
  // The target does not exist, so the entry has to be matched by its listed name, without
  // following the link.
  ASSERT_EQ(symlink("missing/history", dir.file("Vostrel.Hst").c_str()), 0);
  const Lookup lookup = look_up(dir, "vostrel.hst");
  EXPECT_TRUE(lookup.ok);
  EXPECT_EQ(lookup.found, "Vostrel.Hst");
}

TEST(FindBoardFile, TwoOrMoreMatchesAreRefusedByName) {
  struct Case {
    std::vector<std::string> stored;
    std::string err;
  };
  // The expected order comes from the sort, not from the directory: in bytes a capital O precedes
  // a small o, so VOSTREL.HST comes before Vostrel.hst.
  const Case cases[] = {
      {{"Vostrel.hst", "VOSTREL.HST"},
       "VOSTREL.HST and Vostrel.hst both stand for vostrel.hst; rename or remove all but one"},
      // The exact name does not win: an empty history from a first try beside the real one
      // from DOS must not hide it. It is named first.
      {{"VOSTREL.HST", "vostrel.hst"},
       "vostrel.hst and VOSTREL.HST both stand for vostrel.hst; rename or remove all but one"},
      {{"vostrel.hst", "Vostrel.hst", "VOSTREL.HST"},
       "vostrel.hst, VOSTREL.HST and Vostrel.hst all stand for vostrel.hst; rename or remove all "
       "but one"},
      {{"vostrel.HST", "Vostrel.hst", "VOSTREL.HST"},
       "VOSTREL.HST, Vostrel.hst and vostrel.HST all stand for vostrel.hst; rename or remove "
       "all but one"},
  };
  for (const Case& c : cases) {
    // A fresh directory per case keeps the names of one case from counting as matches in the next.
    TempDir dir;
    for (const std::string& name : c.stored) dir.write(name, "x");
    const Lookup lookup = look_up(dir, "vostrel.hst");
    EXPECT_FALSE(lookup.ok);
    EXPECT_EQ(lookup.err, c.err);
  }
}

TEST(FindBoardFile, ADirectoryThatCannotBeListedGivesTheName) {
  std::string found;
  std::string err;
  EXPECT_TRUE(find_board_file("/nonexistent/board", "vostrel.cfg", &found, &err));
  // found starts empty, so this also shows that the name is stored even when opendir fails.
  EXPECT_EQ(found, "vostrel.cfg");
}

}  // namespace
}  // namespace vostrel
