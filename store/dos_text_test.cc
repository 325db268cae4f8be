/*
 * Checks the stripping rules on strings, the reading of files with its refusals and messages, and
 * the splitting into lines. File cases work in a temporary directory, and an alarm guards the ones
 * that open a FIFO.
 */
#include "store/dos_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;
TEST(DosTextTest, DropsCarriageReturnsAndStopsAtCtrlZ) {
  struct Case {
    std::string raw;
    std::string text;
  };
  // "keep\x1A" and "drop" are separate literals because a hex escape would swallow the d as a
  // further digit. The strings with a NUL carry explicit lengths, as they would otherwise end at
  // it.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "ab"},
      {"\r\r\r", ""},
      {"keep\x1A"
       "drop\r\n",
       "keep"},
      {std::string("n\0l\r\n", 5), std::string("n\0l\n", 4)},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_text(c.raw), c.text) << c.raw;
}

TEST(DosTextTest, ReadsRegularFilesOnly) {
  TempDir dir;
  dir.write("cfg", "Board\r\nLine 2\r\n\x1Arest");
  std::string text = "untouched";
  // SIZE_MAX leaves the size limit out of play.
  ASSERT_TRUE(read_dos_text(dir.file("cfg"), SIZE_MAX, &text));
  EXPECT_EQ(text, "Board\nLine 2\n");

  ASSERT_EQ(mkdir(dir.file("a_dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("a_fifo").c_str(), 0644), 0);
  alarm(10);  // a FIFO must be refused, not waited on
  for (const char* name : {"missing", "a_dir", "a_fifo"}) {
    std::string other;
    EXPECT_FALSE(read_dos_text(dir.file(name), SIZE_MAX, &other)) << name;
  }
  alarm(0);
}

TEST(DosTextTest, SaysWhyAFileCannotBeRead) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("a_dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("a_fifo").c_str(), 0644), 0);
  // The expected texts are built at run time because they contain the path of the temporary
  // directory.
  const struct {
    const char* name;
    std::string why;
  } cases[] = {
      {"missing", "cannot open " + dir.file("missing") + ": No such file or directory"},
      {"a_dir", dir.file("a_dir") + " is not a regular file"},
      {"a_fifo", dir.file("a_fifo") + " is not a regular file"},
  };
  // Ends the process after ten seconds should opening the FIFO block.
  alarm(10);
  for (const auto& c : cases) {
    std::string text;
    std::string why;
    EXPECT_FALSE(read_dos_text(dir.file(c.name), SIZE_MAX, &text, &why)) << c.name;
    EXPECT_EQ(why, c.why);
  }
  alarm(0);
}

TEST(DosTextTest, TextLinesAsTheConfigurationCountsThem) {
  using Lines = std::vector<std::string_view>;
  // An empty text has no line, while a lone newline has one empty line.
  EXPECT_EQ(text_lines(""), Lines{});
  EXPECT_EQ(text_lines("\n"), Lines{""});
  EXPECT_EQ(text_lines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(text_lines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(text_lines("\n\n"), (Lines{"", ""}));
}

}  // namespace
}  // namespace vostrel
