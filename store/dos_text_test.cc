#include "store/dos_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "store/scratch_dir_test_util.h"

namespace vostrel {
namespace {

using testing_util::ScratchDir;
using Pieces = std::vector<std::string>;

// Every piece the reader delivers for the given file contents.
Pieces read_pieces(const std::string& contents, bool* failed = nullptr) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  int fd = fileno(file);
  if (write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()) ||
      lseek(fd, 0, SEEK_SET) != 0)
    throw std::runtime_error("cannot fill the file");
  Pieces pieces;
  LineReader reader(fd);
  std::string_view piece;
  while (reader.next(piece)) pieces.emplace_back(piece);
  if (failed != nullptr) *failed = reader.failed();
  std::fclose(file);
  return pieces;
}

std::string x(size_t n) {
  return std::string(n, 'x');
}

TEST(LineReaderTest, Pieces) {
  struct Case {
    const char* name;
    std::string contents;
    Pieces expected;
  };
  const Case cases[] = {
      {"bare newlines", "one\ntwo\n", {"one\n", "two\n"}},
      {"CR LF line ends", "one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"CR inside a line", "ab\rcd\r\r\n", {"abcd\n"}},
      {"Ctrl-Z ends the file", "one\ntwo\x1Athree\n", {"one\n", "two"}},
      {"Ctrl-Z first",
       "\x1A"
       "one\n",
       {}},
      {"empty file", "", {}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"no final newline", "one\nlast", {"one\n", "last"}},
      {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
      {"98 characters and the newline fit", x(98) + "\n", {x(98) + "\n"}},
      {"99 characters: the newline comes alone", x(99) + "\n", {x(99), "\n"}},
      {"100 characters", x(100) + "\n", {x(99), "x\n"}},
      {"150 characters", x(150) + "\n", {x(99), x(51) + "\n"}},
      {"199 characters", x(199) + "\n", {x(99), x(99), "x\n"}},
      {"198 characters", x(198) + "\n", {x(99), x(99), "\n"}},
      {"CR does not count toward the 99", x(98) + "\r" + "y\r\nz\n", {x(98) + "y", "\n", "z\n"}},
      {"long last line without newline", x(120), {x(99), x(21)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = true;
    EXPECT_EQ(read_pieces(c.contents, &failed), c.expected);
    EXPECT_FALSE(failed);
  }
}

TEST(LineReaderTest, LinesAcrossManyBlocks) {
  // Over a megabyte of CR LF lines, so lines and CR LF pairs straddle the reads.
  std::string contents;
  Pieces expected;
  char line[32];
  for (int i = 0; i < 70000; ++i) {
    std::snprintf(line, sizeof line, "line %06d of the log", i);
    contents += line;
    contents += "\r\n";
    expected.push_back(std::string(line) + "\n");
  }
  EXPECT_EQ(read_pieces(contents), expected);
}

TEST(LineReaderTest, ReadErrorIsReported) {
  ScratchDir dir;
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  LineReader reader(fd);
  std::string_view piece;
  EXPECT_FALSE(reader.next(piece));
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), EISDIR);
  close(fd);
}

TEST(DosTextTest, DropsCarriageReturnsAndStopsAtCtrlZ) {
  struct Case {
    std::string raw;
    std::string text;
  };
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
  ScratchDir dir;
  dir.write("cfg", "Board\r\nLine 2\r\n\x1Arest");
  std::string text = "untouched";
  ASSERT_TRUE(read_dos_text(dir.file("cfg"), text));
  EXPECT_EQ(text, "Board\nLine 2\n");

  ASSERT_EQ(mkdir(dir.file("a_dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("a_fifo").c_str(), 0644), 0);
  alarm(10);  // a FIFO must be refused, not waited on
  for (const char* name : {"missing", "a_dir", "a_fifo"}) {
    std::string other;
    EXPECT_FALSE(read_dos_text(dir.file(name), other)) << name;
  }
  alarm(0);
}

}  // namespace
}  // namespace vostrel
