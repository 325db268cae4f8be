/*
 * Pins the marker's exact text, the phrase and line number for each kind of damage, and the
 * wording of the refusal. The texts are compared whole, apart from one prefix, so a change of
 * format or message in the code must be made here too. Everything works on strings in memory and
 * touches no marker on disk.
 */
#include "store/archive_marker.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

TEST(ArchiveMarkerTest, ReadsBackWhatItWrites) {
  // The dot in the run name matters: a plain name may contain dots, and only "." and ".." as the
  // whole name are refused.
  const ArchiveMarker marker{"/home/bbs/board/archive", "2026-12-24.2"};
  const std::string text = format_marker(marker);
  EXPECT_EQ(text,
            "# vostrel --archive run not settled 1\n"
            "archive\t/home/bbs/board/archive\n"
            "run\t2026-12-24.2\n");
  ArchiveMarker read;
  std::string err;
  // The fields mean nothing after a failed parse, so the test stops here and prints the parser's
  // reason.
  ASSERT_TRUE(parse_marker(text, &read, &err)) << err;
  EXPECT_EQ(read.archive, marker.archive);
  EXPECT_EQ(read.run, marker.run);
}

TEST(ArchiveMarkerTest, AnythingElseIsDamaged) {
  const std::string head = "# vostrel --archive run not settled 1\n";
  struct Case {
    std::string text;
    const char* err;
  };
  // Each text breaks one rule, and the expected line shows where reading stopped. A missing final
  // newline is reported before any line is looked at; an unknown key and a repeated one share a
  // message.
  const Case cases[] = {
      {"", "line 1: the marker does not end with a whole line"},
      {head + "archive\t/a\nrun\tx", "line 3: the marker does not end with a whole line"},
      {"# vostrel --archive run not settled 2\narchive\t/a\nrun\tx\n",
       "line 1: not the first line of a marker (# vostrel --archive run not settled 1)"},
      {head + "archive\tarchive\nrun\tx\n",
       "line 2: an archive directory that is not an absolute path"},
      {head + "archive\t/a\nrun\t../x\n", "line 3: a run directory that is not a plain name"},
      {head + "archive\t/a\nrun\t..\n", "line 3: a run directory that is not a plain name"},
      {head + "archive\t/a\narchive\t/b\nrun\tx\n",
       "line 3: not a line of a marker, or one given twice"},
      {head + "archive /a\nrun\tx\n", "line 2: not a line of a key, a tab and a value"},
      {head + "archive\t/a\x1b[2J\nrun\tx\n", "line 2: not a line of a key, a tab and a value"},
      {head + "archive\t\nrun\tx\n", "line 2: not a line of a key, a tab and a value"},
      {head + "history\tvostrel.hst\n", "line 2: not a line of a marker, or one given twice"},
      {head + "archive\t/a\n", "line 2: the marker lacks the archive or the run line"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so no reason left by the case before can match.
    ArchiveMarker marker;
    std::string err;
    EXPECT_FALSE(parse_marker(c.text, &marker, &err)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
  }
}

// The second check cuts the message at 50 characters, just after the run's name: 34 for the words
// before the path, 6 for "/arch/" and 10 for the date.
TEST(ArchiveMarkerTest, TheRefusalNamesTheRunAndTheArchiveRunThatSettlesIt) {
  EXPECT_EQ(unsettled_line({"/home/bbs/board/archive", "2026-12-24"}, "VOSTREL.ARC", "VOSTREL.HST"),
            "VOSTREL.ARC: the --archive run of /home/bbs/board/archive/2026-12-24 was cut short "
            "and is not settled; vostrel --archive /home/bbs/board/archive settles it, and "
            "nothing else writes VOSTREL.HST until then");
  // A directory given with its slash is shown as given, the run after it.
  EXPECT_EQ(unsettled_line({"/arch/", "2026-12-24"}, "vostrel.arc", "vostrel.hst").substr(0, 50),
            "vostrel.arc: the --archive run of /arch/2026-12-24");
}

}  // namespace
}  // namespace vostrel
