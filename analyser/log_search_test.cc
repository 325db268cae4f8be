/*
 * Checks the log name rule on plain strings, then the directory listing and the first-then-next
 * walk on real entries in a scratch directory. The fixture is built anew for each test, so every
 * test creates the entries it needs before it searches. Expected lists are written out in full,
 * which pins both the selection and the order.
 */
#include "analyser/log_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

TEST(IsActivityLogNameTest, Names) {
  struct Case {
    const char* name;
    bool matches;
  };
  // The refusals cover each check in turn: "activit" is too short, "activityx" and "activity_1"
  // lack the dot after the stem, "activity." has an empty extension and "activity.." has a dot as
  // its extension.
  const Case cases[] = {
      {"ACTIVITY.LOG", true},  {"Activity.1", true},   {"activity", true},
      {"activity.12", true},   {"aCtIvItY.x_Z", true}, {"activity.1234", false},
      {"activity.a.b", false}, {"activity.", false},   {"xactivity.1", false},
      {".activity", false},    {"activit", false},     {"activityx", false},
      {"activity..", false},   {"activity_1", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_activity_log_name(c.name), c.matches) << c.name;
}

class ListActivityLogsTest : public ::testing::Test {
 protected:
  void touch(const std::string& name) { scratch_.write(name, "x\n"); }
  std::string path(const std::string& name) const { return scratch_.file(name); }

  test_support::TempDir scratch_;
  // Bound from scratch_, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string& dir_ = scratch_.path();
};

TEST_F(ListActivityLogsTest, KeepsOnlyRegularLogsInByteOrder) {
  for (const char* name : {"activity.b", "ACTIVITY.LOG", "activity", "Activity.1", "activity.1234",
                           "activity.a.b", "xactivity.1", ".activity", "readme.txt"}) {
    touch(name);
  }
  ASSERT_EQ(mkdir(path("activity.dir").c_str(), 0755), 0);
  // A FIFO must be skipped without being opened: opening it would block the search.
  ASSERT_EQ(mkfifo(path("activity.fif").c_str(), 0644), 0);
  // The name tested is the link's own while the file type is the target's, so a link to readme.txt
  // is listed.
  ASSERT_EQ(symlink("readme.txt", path("activity.lnk").c_str()), 0);
  ASSERT_EQ(symlink("missing.txt", path("activity.dng").c_str()), 0);

  // Capitals sort before small letters in byte order, and a name sorts before a longer one that it
  // begins.
  const std::vector<std::string> expected = {"ACTIVITY.LOG", "Activity.1", "activity", "activity.b",
                                             "activity.lnk"};
  EXPECT_EQ(list_activity_logs(dir_), expected);
}

TEST_F(ListActivityLogsTest, EmptyOrMissingDirectoryFindsNothing) {
  EXPECT_TRUE(list_activity_logs(dir_).empty());
  EXPECT_TRUE(list_activity_logs(dir_ + "/nowhere").empty());
}

TEST_F(ListActivityLogsTest, SearchWalksTheListOnceToTheEnd) {
  // Created in reverse order, so that creation order alone cannot give the expected result.
  touch("activity.2");
  touch("activity.1");
  LogSearch search;
  ASSERT_TRUE(search.find_first(dir_));
  EXPECT_EQ(search.name(), "activity.1");
  ASSERT_TRUE(search.find_next());
  EXPECT_EQ(search.name(), "activity.2");
  EXPECT_FALSE(search.find_next());
  EXPECT_FALSE(search.find_next());
}

TEST_F(ListActivityLogsTest, SearchOfCurrentDirectory) {
  touch("activity.cur");
  LogSearch search;
  {
    test_support::InDirectory in(dir_);
    ASSERT_TRUE(search.find_first());
  }
  EXPECT_EQ(search.name(), "activity.cur");
  EXPECT_FALSE(search.find_next());
}

TEST_F(ListActivityLogsTest, SearchWithNothingFound) {
  touch("activity.a.b");
  LogSearch search;
  EXPECT_FALSE(search.find_first(dir_));
  // With no names, index 0 is already past the end; name() must not be called in this state.
  EXPECT_FALSE(search.find_next());
}

}  // namespace
}  // namespace vostrel
