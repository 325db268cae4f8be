/*
 * Checks the manifest functions on strings and structs alone: no test makes a directory or reads a
 * file. Run-directory names come first, then manifests written, read back and refused with the
 * exact error and line number, then the choice made for an incomplete run and the sentences shown
 * to the sysop. The manifest tests share four digests, one two-log manifest built by two_logs()
 * and its expected text kTwoLogs. The tests keep no state between them, so they can run in any
 * order; the shared constants must stay in order, since kTwoLogs is built from the digests above
 * it.
 */
#include "store/archive_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel {
namespace {

// Digests in form only: 64 lowercase hex digits, the one shape the parser takes for a SHA-256.
// They differ from each other so that a test notices when two fields are swapped.
const std::string kA(64, 'a');
const std::string kB(64, 'b');
const std::string kC(64, 'c');
const std::string kD = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(RunDirectoryTest, TheDateOfTheClock) {
  Timestamp when;
  when.year = 2026;
  when.month = 12;
  when.day = 4;
  // Month and day are padded to two digits and the year to four (999 becomes 0999). Without the
  // padding parse_run_directory_name would not know the name again, as it refuses a one-digit
  // month.
  EXPECT_EQ(run_date(when), "2026-12-04");
  when.year = 999;
  when.month = 1;
  when.day = 31;
  EXPECT_EQ(run_date(when), "0999-01-31");
}

TEST(RunDirectoryTest, NamesThatAreRunDirectories) {
  struct Case {
    const char* name;
    bool is_run;
    const char* date;
    int sequence;
  };
  const Case cases[] = {
      {"2026-12-24", true, "2026-12-24", 1},
      {"2026-12-24.2", true, "2026-12-24", 2},
      {"2026-12-24.17", true, "2026-12-24", 17},
      {"2026-12-24.1", false, "", 0},  // the first run has no number
      {"2026-12-24.0", false, "", 0},
      {"2026-12-24.02", false, "", 0},
      {"2026-12-24.", false, "", 0},
      {"2026-12-24.x", false, "", 0},
      {"2026-12-24-2", false, "", 0},
      {"2026-1-24", false, "", 0},
      {"20261224", false, "", 0},
      {".vostrel-run.abcdef", false, "", 0},
      {"MANIFEST", false, "", 0},
      {"", false, "", 0},
  };
  // Both results start at values no case expects, so a name that is accepted without its date or
  // sequence being set fails. For a refused name only the return value is checked; what is then
  // left in date and sequence is not laid down here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string date = "unset";
    int sequence = -1;
    EXPECT_EQ(parse_run_directory_name(c.name, &date, &sequence), c.is_run);
    if (c.is_run) {
      EXPECT_EQ(date, c.date);
      EXPECT_EQ(sequence, c.sequence);
    }
  }
}

TEST(RunDirectoryTest, ANewRunTakesTheNextFreeNameOfItsDay) {
  struct Case {
    std::vector<std::string> taken;
    const char* next;
  };
  // The sequences must be compared as numbers: with .10 and .9 taken the answer is .11, where a
  // comparison as text would find .9 the highest and offer .10, which is in use. Gaps below the
  // highest stay unused, so .3 alone gives .4 although the bare date is free. Only a taken .999999
  // turns the search round to the lowest free name.
  const Case cases[] = {
      {{}, "2026-12-24"},
      {{"2026-12-23", "2026-12-23.2", "notes.txt"}, "2026-12-24"},
      {{"2026-12-24"}, "2026-12-24.2"},
      {{"2026-12-24", "2026-12-24.2"}, "2026-12-24.3"},
      // One more than the highest, so that the order of the names is the order of the runs even
      // when an earlier directory of the day was removed by hand.
      {{"2026-12-24.4", "2026-12-24"}, "2026-12-24.5"},
      {{"2026-12-24.3"}, "2026-12-24.4"},
      {{"2026-12-24.10", "2026-12-24.9", "2026-12-24"}, "2026-12-24.11"},
      // A plain file of the name takes it as well.
      {{"2026-12-24.x", "2026-12-25"}, "2026-12-24"},
      // Past the last number of the day, the lowest free one: the day is never blocked.
      {{"2026-12-24.999999"}, "2026-12-24"},
      {{"2026-12-24", "2026-12-24.999999", "2026-12-24.3"}, "2026-12-24.2"},
      {{"2026-12-24", "2026-12-24.2", "2026-12-24.999999"}, "2026-12-24.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    EXPECT_EQ(next_run_directory_name("2026-12-24", c.taken), c.next);
  }
}

TEST(RunDirectoryTest, ADayWithEveryNumberTakenHasNoName) {
  std::vector<std::string> taken = {"2026-12-24"};
  // With the bare date this makes 999999 names, all that a day has. A search that went through the
  // whole list for each candidate would need some 10^11 comparisons or more here, so the test also
  // keeps the lookup from becoming quadratic.
  for (int sequence = 2; sequence <= 999999; ++sequence)
    taken.push_back("2026-12-24." + std::to_string(sequence));
  EXPECT_EQ(next_run_directory_name("2026-12-24", taken), "");
  // Index 0 is the bare date, sequence 1, so sequence n stands at index n - 1 and index 4 is .5.
  // The freed name must be found although .999999 is still taken.
  taken.erase(taken.begin() + 4);  // 2026-12-24.5
  EXPECT_EQ(next_run_directory_name("2026-12-24", taken), "2026-12-24.5");
}

TEST(RunDirectoryTest, RunsAreOrderedByDateThenNumber) {
  // The pair .2 and .10 is the one that plain string order gets wrong, since "1" sorts before "2".
  const char* in_order[] = {"2025-01-31", "2025-02-01", "2025-02-01.2", "2025-02-01.10",
                            "2026-01-01"};
  for (size_t i = 0; i < std::size(in_order); ++i) {
    // Every pair is compared in both directions, and each name with itself. That last must be
    // false: the order is strict, as a sort needs it to be.
    for (size_t j = 0; j < std::size(in_order); ++j) {
      EXPECT_EQ(run_directory_before(in_order[i], in_order[j]), i < j)
          << in_order[i] << " " << in_order[j];
    }
  }
}

// The manifest that several tests start from and then change in one or two fields. It is returned
// by value, so a change in one test never reaches another. Any edit here must be made in kTwoLogs
// too.
Manifest two_logs() {
  Manifest m;
  m.board = "/home/bbs/board";
  m.history_name = "vostrel.hst";
  m.history_before = kA;
  m.history_after = kB;
  // The values follow the order of the fields in ManifestLog: name, size, SHA-256, lines, Ctrl-Z
  // offset, archived size, head. The two -1 mean that no Ctrl-Z ended the log and that it did not
  // grow; a field added in the middle of the struct would shift the rest.
  m.logs.push_back(ManifestLog{"ACTIVITY.001", 1234, kC, 57, -1, -1, kD});
  m.logs.push_back(ManifestLog{"activity.log", 0, kD, 0, -1, -1, kD});
  return m;
}

// The exact text of two_logs(), with a tab between columns. A Ctrl-Z offset of -1 is written as
// "-", and an archived size of -1 leaves no trace at all. An empty log is listed like any other,
// with size 0 and 0 lines.
const std::string kTwoLogs =
    "# vostrel --archive manifest 3\n"
    "board\t/home/bbs/board\n"
    "history\tvostrel.hst\n"
    "history-before\t" +
    kA +
    "\n"
    "history-after\t" +
    kB +
    "\n"
    "# log\tname\tsize\tsha256\tlines\tctrl-z\thead\n"
    "log\tACTIVITY.001\t1234\t" +
    kC + "\t57\t-\t" + kD +
    "\n"
    "log\tactivity.log\t0\t" +
    kD + "\t0\t-\t" + kD + "\n";

TEST(ManifestTest, OneLogALine) {
  EXPECT_EQ(format_manifest(two_logs()), kTwoLogs);
  // The second half covers the other form of each optional value: an empty history_before is
  // written as the word "none", a Ctrl-Z offset as its number, and complete as a last line of its
  // own.
  Manifest m = two_logs();
  m.history_before = "";
  m.logs[0].ctrl_z_at = 900;
  m.logs.pop_back();
  m.complete = true;
  m.logs[0].head = kA;
  EXPECT_EQ(format_manifest(m),
            "# vostrel --archive manifest 3\n"
            "board\t/home/bbs/board\n"
            "history\tvostrel.hst\n"
            "history-before\tnone\n"
            "history-after\t" +
                kB +
                "\n"
                "# log\tname\tsize\tsha256\tlines\tctrl-z\thead\n"
                "log\tACTIVITY.001\t1234\t" +
                kC + "\t57\t900\t" + kA +
                "\n"
                "complete\n");
}

TEST(ManifestTest, ReadsBackWhatItWrites) {
  // Each copy carries other edge values through writing and reading: a finished run, a run with no
  // history before it and no logs, and one with blanks in the names. A Ctrl-Z at offset 0 must
  // come back as 0 and not as -1, so the writer has to test for -1 and not for zero. The archived
  // size is not compared in this test.
  Manifest variants[4] = {two_logs(), two_logs(), two_logs(), two_logs()};
  variants[1].complete = true;
  variants[2].history_before = "";
  variants[2].logs.clear();
  variants[3].logs[1].ctrl_z_at = 0;
  variants[3].logs[0].name = "ACTIVITY.A B";  // a blank in a name is a character like others
  variants[3].history_name = "VOSTREL.HST";
  variants[3].logs[1].head = kA;
  variants[1].logs[0].head = "";  // listed by an older vostrel's run, finished by this one
  variants[3].board = "/srv/bbs/a board";
  for (const Manifest& m : variants) {
    Manifest read;
    std::string err;
    ASSERT_TRUE(parse_manifest(format_manifest(m), &read, &err)) << err;
    EXPECT_EQ(read.board, m.board);
    EXPECT_EQ(read.history_name, m.history_name);
    EXPECT_EQ(read.history_before, m.history_before);
    EXPECT_EQ(read.history_after, m.history_after);
    EXPECT_EQ(read.complete, m.complete);
    // The loop below indexes read.logs by the size of m.logs, so a difference in length must end
    // the test here.
    ASSERT_EQ(read.logs.size(), m.logs.size());
    for (size_t i = 0; i < m.logs.size(); ++i) {
      EXPECT_EQ(read.logs[i].name, m.logs[i].name);
      EXPECT_EQ(read.logs[i].size, m.logs[i].size);
      EXPECT_EQ(read.logs[i].sha256, m.logs[i].sha256);
      EXPECT_EQ(read.logs[i].lines, m.logs[i].lines);
      EXPECT_EQ(read.logs[i].ctrl_z_at, m.logs[i].ctrl_z_at);
      EXPECT_EQ(read.logs[i].head, m.logs[i].head);
    }
  }
}

TEST(ManifestTest, AHandWrittenManifestIsRead) {
  // The text differs from what format_manifest writes in ways the parser allows: history-after
  // stands before history-before, there is a blank line, and the "# log" line of column names is
  // absent.
  const std::string text = "# vostrel --archive manifest 2\nhistory\tVOSTREL.HST\nhistory-after\t" +
                           kB + "\nhistory-before\tnone\n\nlog\tACTIVITY.LOG\t10\t" + kC +
                           "\t3\t7\ncomplete\n";
  Manifest m;
  std::string err;
  ASSERT_TRUE(parse_manifest(text, &m, &err)) << err;
  EXPECT_EQ(m.history_name, "VOSTREL.HST");
  EXPECT_EQ(m.history_before, "");
  EXPECT_EQ(m.history_after, kB);
  ASSERT_EQ(m.logs.size(), 1u);
  EXPECT_EQ(m.logs[0].name, "ACTIVITY.LOG");
  EXPECT_EQ(m.logs[0].size, 10);
  EXPECT_EQ(m.logs[0].lines, 3);
  EXPECT_EQ(m.logs[0].ctrl_z_at, 7);
  EXPECT_TRUE(m.complete);
}

TEST(ManifestTest, AnythingElseIsNotAManifest) {
  const std::string head =
      "# vostrel --archive manifest 2\nhistory\tvostrel.hst\nhistory-before\tnone\n"
      "history-after\t" +
      kB + "\n";
  struct Case {
    std::string text;
    const char* err;
  };
  // A log line with too few columns is "not a line of a manifest", while the right number of
  // columns with a bad value gets the message that lists the columns. Sizes are plain decimal: a
  // sign or a leading zero is refused. What is lacking shows only at the end of the text, so that
  // error carries the number of the last line, 3 for a text of three lines.
  const Case cases[] = {
      {"", "line 1: the manifest does not end with a whole line"},
      {head + "log\tACTIVITY.LOG\t10\t" + kC + "\t3\t-",
       "line 5: the manifest does not end with a whole line"},
      {"# vostrel --archive manifest 2\nhistory\tvostrel.hst\nhistory-after\t" + kB + "\n",
       "line 3: the manifest lacks the history, history-before or history-after line"},
      {head + "log\tACTIVITY.LOG\t10\t" + kC + "\t3\n", "line 5: not a line of a manifest"},
      {head + "log\tACTIVITY.LOG\t-10\t" + kC + "\t3\t-\n",
       "line 5: not a log line of name, size, SHA-256, lines and Ctrl-Z"},
      {head + "log\tACTIVITY.LOG\t010\t" + kC + "\t3\t-\n",
       "line 5: not a log line of name, size, SHA-256, lines and Ctrl-Z"},
      {head + "log\tACTIVITY.LOG\t10\t" + kC.substr(1) + "\t3\t-\n",
       "line 5: not a log line of name, size, SHA-256, lines and Ctrl-Z"},
      {head + "log\t\t10\t" + kC + "\t3\t-\n",
       "line 5: not a log line of name, size, SHA-256, lines and Ctrl-Z"},
      {head + "log\tACTIVITY.LOG\t10\t" + kC + "\t3\tnone\n",
       "line 5: not a log line of name, size, SHA-256, lines and Ctrl-Z"},
      {head + "complete\nlog\tACTIVITY.LOG\t10\t" + kC + "\t3\t-\n",
       "line 6: a line after \"complete\""},
      {head + "Complete\n", "line 5: not a line of a manifest"},
      {"# vostrel --archive manifest 2\nhistory\tvostrel.hst\nhistory-before\t" + kB.substr(2) +
           "\nhistory-after\t" + kB + "\n",
       "line 3: not a line of a manifest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Manifest m;
    std::string err;
    EXPECT_FALSE(parse_manifest(c.text, &m, &err));
    EXPECT_EQ(err, c.err);
  }
}

TEST(ManifestTest, NamesWithAControlByteCannotBeListed) {
  EXPECT_TRUE(manifest_can_name("ACTIVITY.LOG"));
  // A byte above 0x7f is not a control byte and passes, so names in an 8-bit character set can be
  // listed. DEL, 0x7f, counts as a control byte with those below the blank.
  EXPECT_TRUE(manifest_can_name("activity.\xe9t"));
  EXPECT_FALSE(manifest_can_name(""));
  EXPECT_FALSE(manifest_can_name("ACTIVITY.\t1"));
  EXPECT_FALSE(manifest_can_name("ACTIVITY.\n1"));
  EXPECT_FALSE(manifest_can_name("ACTIVITY.\x7f"));
}

TEST(ManifestTest, ALogNameIsThePlainNameOfAnActivityLog) {
  struct Case {
    const char* name;
    bool listed;
  };
  // Letter case does not matter, and the extension may be missing. A second extension or one of
  // four characters is refused, as is a slash anywhere, even where the last part alone would pass.
  const Case cases[] = {
      {"ACTIVITY.LOG", true},
      {"activity", true},
      {"Activity.1", true},
      {"ACTIVITY.A B", true},
      {"activity.\xe9t", true},
      {"../secret.txt", false},
      {"ACTIVITY.a/b", false},
      {"activity./", false},
      {"/ACTIVITY.LOG", false},
      {"sub/ACTIVITY", false},
      {".", false},
      {"..", false},
      {"notes.txt", false},
      {"ACTIVITY.OLD.1", false},
      {"ACTIVITY.LOGS", false},
      {"ACTIVITY.\x01", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_manifest_log_name(c.name), c.listed);
    // And a manifest that lists it is read, or refused as damaged.
    std::string text = std::string(kManifestVersionLine) +
                       "\nhistory\tvostrel.hst\nhistory-before\tnone\nhistory-after\t" + kB;
    text += std::string("\nlog\t") + c.name + "\t10\t";
    text += kC;
    text += "\t3\t-\t";
    text += kD;
    text += "\nboard\t/home/bbs/board\n";
    Manifest m;
    std::string err;
    EXPECT_EQ(parse_manifest(text, &m, &err), c.listed) << err;
    // Names that manifest_can_name refuses, here the empty one and the one with byte 0x01, are
    // only checked to be refused; the message below belongs to names that could stand on the line
    // but are no activity log's.
    if (!c.listed && manifest_can_name(c.name)) {
      EXPECT_EQ(err, "line 5: a log name that is not the plain name of an activity log");
    }
  }
}

TEST(ManifestTest, TheFirstLineSaysTheVersion) {
  const std::string body = "history\tvostrel.hst\nhistory-before\tnone\nhistory-after\t" + kB +
                           "\nlog\tACTIVITY.LOG\t10\t" + kC + "\t3\t-";
  // Version 3 lists a log's head after its Ctrl-Z; versions 1 and 2 did not.
  const std::string with_head = body + "\t" + kD + "\n";
  const std::string without_head = body + "\n";
  struct Case {
    std::string first;
    // A reference and not a copy, because the check of the head below compares its address with
    // that of with_head to learn which body the case used. With a copy the addresses would never
    // match and the version 3 case would fail.
    const std::string& body;
    const char* err;  // "" when it is read
  };
  const std::string kV3 = "# vostrel --archive manifest 3\nboard\t/home/bbs/board";
  const Case cases[] = {
      {kV3, with_head, ""},
      {"# vostrel --archive manifest 2", without_head, ""},
      // As every earlier vostrel wrote it.
      {"# vostrel --archive: what one run counted (see vostrel(1))", without_head, ""},
      // From version 3 on a manifest names its board.
      {"# vostrel --archive manifest 3", with_head, "line 5: the manifest lacks the board line"},
      {kV3, without_head, "line 6: not a line of a manifest"},
      {"# vostrel --archive manifest 2", with_head, "line 5: not a line of a manifest"},
      {"# vostrel --archive manifest 4", with_head,
       "line 1: a manifest of another version than 1, 2 or 3, which this vostrel does not read"},
      {"# vostrel --archive manifest 3.0", with_head,
       "line 1: a manifest of another version than 1, 2 or 3, which this vostrel does not read"},
      {"# vostrel --archive manifest", with_head,
       "line 1: not the first line of a manifest (# vostrel --archive manifest 3)"},
      {"# some other file", with_head,
       "line 1: not the first line of a manifest (# vostrel --archive manifest 3)"},
      {"history\tvostrel.hst", with_head,
       "line 1: not the first line of a manifest (# vostrel --archive manifest 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Manifest m;
    std::string err;
    // The text in err decides what is expected: an empty one means the manifest is read, and then
    // err must still be empty after the call.
    EXPECT_EQ(parse_manifest(c.first + "\n" + c.body, &m, &err), std::string(c.err).empty());
    EXPECT_EQ(err, c.err);
    // An older manifest's log is known again only as an exact copy: it has no head.
    if (err.empty()) {
      EXPECT_EQ(m.logs.at(0).head, &c.body == &with_head ? kD : "");
    }
  }
  // The version line has 30 characters and its newline is the 31st, so this compares the whole
  // first line, and the writer cannot move to another version unnoticed.
  EXPECT_EQ(format_manifest(two_logs()).substr(0, 31), "# vostrel --archive manifest 3\n");
}

TEST(ManifestTest, AHeadIsASha256) {
  const std::string head = std::string(kManifestVersionLine) +
                           "\nhistory\tvostrel.hst\nhistory-before\tnone\nhistory-after\t" + kB +
                           "\nlog\tACTIVITY.LOG\t10\t" + kC + "\t3\t-\t";
  // In order: nothing, two dashes where one is the mark for no head, 63 digits, 65 digits, and 64
  // digits in upper case.
  for (const std::string& bad :
       {std::string(""), std::string("--"), kD.substr(1), kD + "0", std::string(64, 'A')}) {
    SCOPED_TRACE(bad);
    Manifest m;
    std::string err;
    EXPECT_FALSE(parse_manifest(head + bad + "\n", &m, &err));
    EXPECT_EQ(err, "line 5: not a log line of name, size, SHA-256, lines, Ctrl-Z and head");
  }
  // A log of an older manifest, its run cut short and finished by this vostrel: no head.
  Manifest m;
  std::string err;
  ASSERT_TRUE(parse_manifest(head + "-\nboard\t/home/bbs/board\n", &m, &err)) << err;
  EXPECT_EQ(m.logs.at(0).head, "");
  // Searching for the newline with "log" finds the log line and not the column names, which begin
  // with "# ". The + 1 drops that newline, and the rest runs to the end of the text, so the check
  // also proves that nothing follows the log line.
  EXPECT_EQ(format_manifest(m).substr(format_manifest(m).find("\nlog\t") + 1),
            "log\tACTIVITY.LOG\t10\t" + kC + "\t3\t-\t-\n");
}

// The board line: the board's absolute directory, once, from version 3 on; read back as the
// board of the manifest, and none in a manifest of version 1 or 2.
TEST(ManifestTest, TheBoardLineNamesItsBoard) {
  // The same lines as in rest below but without the head column, as version 2 has them; a log line
  // with the wrong number of columns for its version would be refused before the board mattered.
  const std::string rest2 = "history\tvostrel.hst\nhistory-before\tnone\nhistory-after\t" + kB +
                            "\nlog\tACTIVITY.LOG\t10\t" + kC + "\t3\t-\n";
  const std::string rest = "history\tvostrel.hst\nhistory-before\tnone\nhistory-after\t" + kB +
                           "\nlog\tACTIVITY.LOG\t10\t" + kC + "\t3\t-\t" + kD + "\n";
  const std::string v3 = "# vostrel --archive manifest 3\n";
  struct Case {
    std::string text;
    const char* board;  // null when it is refused
    const char* err;
  };
  // A board must be an absolute path without control bytes. A tab inside it is refused as well,
  // since it would split the line into a third column, and a second board line is refused rather
  // than replacing the first.
  const Case cases[] = {
      {v3 + "board\t/home/bbs/board\n" + rest, "/home/bbs/board", ""},
      {v3 + rest + "board\t/srv/bbs\n", "/srv/bbs", ""},  // anywhere among the lines
      {"# vostrel --archive manifest 2\n" + rest2, "", ""},
      {"# vostrel --archive manifest 2\nboard\t/home/bbs/board\n" + rest2, nullptr,
       "line 2: not a line of a manifest"},
      {v3 + "board\thome/bbs/board\n" + rest, nullptr, "line 2: not a line of a manifest"},
      {v3 + "board\t\n" + rest, nullptr, "line 2: not a line of a manifest"},
      {v3 + "board\t/a\x1b[2J\n" + rest, nullptr, "line 2: not a line of a manifest"},
      {v3 + "board\t/a\tb\n" + rest, nullptr, "line 2: not a line of a manifest"},
      {v3 + "board\t/a\nboard\t/b\n" + rest, nullptr, "line 3: not a line of a manifest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Manifest m;
    std::string err;
    EXPECT_EQ(parse_manifest(c.text, &m, &err), c.board != nullptr);
    EXPECT_EQ(err, c.err);
    if (c.board != nullptr) {
      EXPECT_EQ(m.board, c.board);
    }
  }
}

TEST(ManifestTest, ALogThatGrewAfterItWasCountedIsMarked) {
  Manifest m = two_logs();
  m.logs[0].archived_size = 1300;  // 66 bytes more than the 1234 counted
  m.complete = true;
  const std::string text = format_manifest(m);
  // The grown line stands after all the log lines and before "complete". The parser looks its name
  // up among the logs read so far, and takes nothing after "complete".
  EXPECT_EQ(text, kTwoLogs + "grown\tACTIVITY.001\t1300\ncomplete\n");
  Manifest read;
  std::string err;
  ASSERT_TRUE(parse_manifest(text, &read, &err)) << err;
  EXPECT_EQ(read.logs[0].archived_size, 1300);
  EXPECT_EQ(read.logs[1].archived_size, -1);

  const std::string log = "log\tACTIVITY.LOG\t10\t" + kC + "\t3\t-\n";
  const std::string v1 = std::string(kManifestHeaderV1) +
                         "\nhistory\tvostrel.hst\nhistory-before\tnone\nhistory-after\t" + kB +
                         "\n";
  // Everything from the first newline of v1 on, under the header of version 2: the two differ in
  // the first line only, so a different result for the same grown line comes from the version.
  const std::string v2 = "# vostrel --archive manifest 2" + v1.substr(v1.find('\n'));
  struct Case {
    std::string text;
    const char* err;
  };
  // The archived size must be larger than the 10 bytes counted: 9 and 10 are both refused, 12 is
  // taken, and a second grown line for the same log is refused even with a larger size.
  const Case cases[] = {
      {v2 + log + "grown\tACTIVITY.LOG\t9\n",
       "line 6: not a grown line of a log listed above and its larger size"},
      {v2 + log + "grown\tACTIVITY.LOG\t10\n",
       "line 6: not a grown line of a log listed above and its larger size"},
      {v2 + "grown\tACTIVITY.LOG\t12\n" + log,
       "line 5: not a grown line of a log listed above and its larger size"},
      {v2 + log + "grown\tACTIVITY.LOG\t12\ngrown\tACTIVITY.LOG\t13\n",
       "line 7: not a grown line of a log listed above and its larger size"},
      // Version 1 had no such line.
      {v1 + log + "grown\tACTIVITY.LOG\t12\n", "line 6: not a line of a manifest"},
      {v2 + log + log, "line 6: a log listed twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Manifest bad;
    // One err serves all the cases and is not cleared between them, so each refusal has to replace
    // the text and not add to it.
    EXPECT_FALSE(parse_manifest(c.text, &bad, &err));
    EXPECT_EQ(err, c.err);
  }
}

TEST(PendingRunTest, TheHistoryDecides) {
  Manifest m = two_logs();  // before kA, after kB
  EXPECT_EQ(decide_pending(m, kB), PendingAction::kFinish);
  EXPECT_EQ(decide_pending(m, kA), PendingAction::kUndo);
  EXPECT_EQ(decide_pending(m, kC), PendingAction::kRefuse);
  // An empty digest matches history_before only when the run itself found no history, as in the
  // next case; here there was one, so its absence is a change like any other.
  EXPECT_EQ(decide_pending(m, ""), PendingAction::kRefuse);  // the history was removed since
  // The first run of a board: no history before it.
  m.history_before = "";
  EXPECT_EQ(decide_pending(m, ""), PendingAction::kUndo);
  EXPECT_EQ(decide_pending(m, kB), PendingAction::kFinish);
  // A run whose logs changed no figure saved the history it found: finished either way.
  m.history_before = kA;
  m.history_after = kA;
  // Both digests match here, so history_after has to be compared first. Asked the other way round
  // the answer would be kUndo, and a run that took effect would have its directory taken away.
  EXPECT_EQ(decide_pending(m, kA), PendingAction::kFinish);
}

TEST(PendingRunTest, CheckSaysWhatTheNextRunDoes) {
  // The sentences for kFinish and kUndo do not contain the history's name; only the one for
  // kRefuse does, in the spelling it was given. None ends in a newline.
  EXPECT_EQ(describe_pending(PendingAction::kFinish, "archive/2026-12-24.2", "vostrel.hst"),
            "the --archive run of archive/2026-12-24.2 was cut short after it saved the history; "
            "the next --archive run moves the logs it counted there first");
  EXPECT_EQ(describe_pending(PendingAction::kUndo, "archive/2026-12-24", "vostrel.hst"),
            "the --archive run of archive/2026-12-24 was cut short before it saved the history; "
            "the next --archive run takes that directory away and counts its logs anew");
  EXPECT_EQ(describe_pending(PendingAction::kRefuse, "a/2026-12-24", "VOSTREL.HST"),
            "the --archive run of a/2026-12-24 was cut short, and VOSTREL.HST is neither the "
            "history before it nor the one it saved: --archive refuses to run until that "
            "directory is finished or taken away by hand (see vostrel(1))");
}

TEST(SummaryTest, LogsLinesAndTheRunsDirectory) {
  // Each count chooses its own singular or plural, and 0 takes the plural. A log without lines is
  // still archived and counted as a log.
  EXPECT_EQ(archive_summary(3, 1234, "/home/bbs/board/archive/2026-12-24.2"),
            "Counted 3 logs, 1234 lines; archived in /home/bbs/board/archive/2026-12-24.2\n");
  EXPECT_EQ(archive_summary(1, 1, "/b/archive/2026-12-24"),
            "Counted 1 log, 1 line; archived in /b/archive/2026-12-24\n");
  EXPECT_EQ(archive_summary(1, 0, "/b/archive/2026-12-24"),
            "Counted 1 log, 0 lines; archived in /b/archive/2026-12-24\n");
  EXPECT_EQ(archive_summary(0, 0, ""), "Counted no log; nothing archived\n");
  // The escape byte in the directory name is printed as "?", so the terminal shows the "[2J" after
  // it as text instead of clearing the screen.
  EXPECT_EQ(archive_summary(1, 2, "/b/\x1b[2J/2026-12-24"),
            "Counted 1 log, 2 lines; archived in /b/?[2J/2026-12-24\n");
}

}  // namespace
}  // namespace vostrel
