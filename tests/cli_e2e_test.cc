// The command line of both programs, vostrel --check, boards whose files are in upper case,
// the editor's transcript and the sample board, end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analyser/run.h"
#include "editor/run.h"
#include "store/history_lock.h"
#include "tests/e2e_util.h"
#include "tests/editor_terminal.h"

namespace vostrel::e2e {
namespace {

namespace fs = std::filesystem;

// The macro is a string literal, so the compiler joins it to the space and the newline. The
// program's name goes in front, as in "vostrel" + kVersionLine, which makes the complete answer to
// --version.
const std::string kVersionLine = " " VOSTREL_PROJECT_VERSION "\n";

// Keeps the names of a snapshot and drops the bytes. The order is the snapshot's own, and callers
// compare the result with a whole list, so an extra file fails the test as surely as a lost one.
std::vector<std::string> names(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& [name, bytes] : snapshot(dir)) found.push_back(name);
  return found;
}

// --- Answers and refusals -----------------------------------------------------------------

TEST(CommandLine, AnswersAndRefusalsTouchNothing) {
  // One command line and what it must give. out_starts is only a prefix, since usage and board
  // listings go on after it; an empty prefix matches any output, which is why status 2 gets its
  // own comparison with the empty string. err is the whole text, written without the board for
  // status 1 and completed by on_board.
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string out_starts;
    std::string err;
  };
  const Case cases[] = {
      {VOSTREL_BIN,
       {"--help"},
       0,
       "Usage: vostrel [--check | --report] [--archive DIR] [--quiet]\n",
       ""},
      {VOSTREL_BIN,
       {"-h"},
       0,
       "Usage: vostrel [--check | --report] [--archive DIR] [--quiet]\n",
       ""},
      {VOSTREL_BIN, {"--version"}, 0, "vostrel" + kVersionLine, ""},
      {VOSTREL_BIN, {"-V"}, 0, "vostrel" + kVersionLine, ""},
      {VOSTEDIT_BIN,
       {"--help"},
       0,
       "Usage: vostedit [--export [FILE] | --import FILE | --restore FILE]\n",
       ""},
      {VOSTEDIT_BIN,
       {"-h"},
       0,
       "Usage: vostedit [--export [FILE] | --import FILE | --restore FILE]\n",
       ""},
      {VOSTEDIT_BIN, {"--version"}, 0, "vostedit" + kVersionLine, ""},
      {VOSTEDIT_BIN, {"-V"}, 0, "vostedit" + kVersionLine, ""},
      {VOSTREL_BIN,
       {"--dry-run"},
       2,
       "",
       "vostrel: unknown argument '--dry-run'; vostrel takes no arguments but --check, "
       "--report, --archive or --quiet (see vostrel --help)\n"},
      {VOSTREL_BIN,
       {"--check", "now"},
       2,
       "",
       "vostrel: unexpected argument 'now' after '--check'; vostrel takes no arguments but "
       "--check, --report, --archive or --quiet (see vostrel --help)\n"},
      {VOSTREL_BIN,
       {"--archive"},
       2,
       "",
       "vostrel: '--archive' needs DIR after it (see vostrel --help)\n"},
      {VOSTREL_BIN,
       {"--quiet=1"},
       2,
       "",
       "vostrel: '--quiet' takes no value, not '--quiet=1' (see vostrel --help)\n"},
      {VOSTREL_BIN,
       {"--archive=-x"},
       2,
       "",
       "vostrel: '--archive' needs DIR after it, not '-x'; write ./-x for a directory of that "
       "name (see vostrel --help)\n"},
      {VOSTEDIT_BIN,
       {"--import="},
       2,
       "",
       "vostedit: '--import' needs FILE after it, not an empty one (see vostedit --help)\n"},
      {VOSTEDIT_BIN,
       {"--restore"},
       2,
       "",
       "vostedit: '--restore' needs FILE after it (see vostedit --help)\n"},
      // A quiet --report tries the lock like any run, and says no banner before it is refused.
      {VOSTREL_BIN,
       {"--quiet", "--report"},
       1,
       "",
       "vostrel.hst is in use by another vostrel or vostedit run; try again when it has ended\n"},
      {VOSTEDIT_BIN,
       {"--check"},
       2,
       "",
       "vostedit: unknown argument '--check'; vostedit takes no arguments but --export, "
       "--import or --restore (see vostedit --help)\n"},
      // --check tries the lock as a run would: the board is shown, and the run refused.
      {VOSTREL_BIN,
       {"--check"},
       1,
       "Board directory  ",
       "vostrel.hst is in use by another vostrel or vostedit run; try again when it has ended\n"},
  };
  // Each case gets a new board with a history and an old report in it, so that a program that went
  // on to write either one would change the snapshot.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0]);
    TempDir dir;
    copy_sample_board(dir);
    dir.write("vostrel.hst", fixture_history());
    dir.write("STATS.BBS", "old report\r\n");
    const auto before = snapshot(dir);
    // Held by the test: a program that took the lock would say the history is in use.
    HistoryLock lock;
    std::string err;
    // The snapshot is taken before the lock and compared while the lock is still held, so it also
    // shows that holding the lock adds nothing the snapshot can see. The lock object must live
    // until the program has ended, or the two "in use" cases would find the history free.
    ASSERT_TRUE(lock.acquire(&err, dir.path()));
    // Enter for every editor field is supplied although no case should get as far as editing. A
    // vostedit that took its arguments for a plain start would then find its input ready.
    const RunResult r = run(c.program, dir, c.args, std::string(kEditorFields, '\r'));
    EXPECT_EQ(r.status, c.status);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix that
    // does not search the rest of the output.
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
    // A refused argument is about the command line; the rest names the board.
    EXPECT_EQ(r.err, c.status == 2 ? c.err : on_board(dir, c.err));
    EXPECT_EQ(snapshot(dir), before);
  }
}

// --- Values after "=" and a quiet --report ----------------------------------------------------

std::string today() {
  // The local day and not the UTC one, because the archive directory is expected under the local
  // date. The text is ten characters, as in 1994-03-01, and fits the buffer with room to spare.
  const time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Two equal boards are run, one with archiving and one without. The plain one supplies the
// expected history and log bytes, so nothing here depends on what the sample logs add up to beyond
// the line count.
TEST(CommandLine, ArchiveWithItsDirectoryAfterAnEqualsSign) {
  TempDir board, reference;
  copy_sample_board(board);
  copy_sample_board(reference);
  // Taken before the run and compared with the day after it. If both agree, the archive directory
  // can have only this name; a run begun just before midnight could use either day, and the test
  // is skipped before anything that depends on the name is checked.
  const std::string day = today();
  const RunResult r = run(VOSTREL_BIN, board, {"--quiet", "--archive=archive"});
  ASSERT_EQ(run(VOSTREL_BIN, reference, {"--quiet"}).status, 0);
  if (today() != day) GTEST_SKIP() << "the day changed during the run";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The sample board's three logs hold 36, 31 and 15 lines.
  EXPECT_EQ(r.out, "Counted 3 logs, 82 lines; archived in " + fs::canonical(board.path()).string() +
                       "/archive/" + day + "\n");
  // Archiving must change where the logs go and not what is counted.
  EXPECT_EQ(board.read("vostrel.hst"), reference.read("vostrel.hst"));
  for (const char* log : {"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG"}) {
    // Gone from the board and whole in the archive: the log was moved, not copied or cut short.
    // The reference can supply the bytes because a run without --archive leaves its logs in place.
    EXPECT_FALSE(board.exists(log)) << log;
    EXPECT_EQ(board.read("archive/" + day + "/" + log), reference.read(log)) << log;
  }
}

TEST(CommandLine, QuietReportWritesTheReportWithoutTheBanner) {
  TempDir quiet, loud;
  // A history the sample board's logs made, which the report shows without a warning; the
  // report is then written again from it alone.
  for (const TempDir* dir : {&quiet, &loud}) {
    // The first run makes the history. Its report is then removed, so a STATS.BBS found later can
    // only come from the --report run.
    copy_sample_board(*dir);
    ASSERT_EQ(run(VOSTREL_BIN, *dir, {"--quiet"}).status, 0);
    fs::remove(dir->file("STATS.BBS"));
  }
  // Taken while there is no report. Below, the report is erased from the later snapshot before the
  // two are compared; erase returning 1 proves that it was written, and the equality that nothing
  // else changed.
  const auto logs_before = snapshot(quiet);
  const RunResult q = run(VOSTREL_BIN, quiet, {"--report", "--quiet"});
  const RunResult l = run(VOSTREL_BIN, loud, {"--report"});
  EXPECT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(q.err, "");
  EXPECT_EQ(q.out, "");
  // Position 0 means the banner opens the error output. It goes there and not to standard output,
  // which is why the quiet run is checked for silence on both.
  EXPECT_EQ(l.err.find(" Activity log analyser for Wildcat Ver 3.xx"), 0u) << l.err;
  // The same report, and the history and every log as they were.
  EXPECT_EQ(quiet.read("STATS.BBS"), loud.read("STATS.BBS"));
  auto after = snapshot(quiet);
  EXPECT_EQ(after.erase("STATS.BBS"), 1u);
  EXPECT_EQ(after, logs_before);
}

// --- vostrel --check ------------------------------------------------------------------------

TEST(Check, SampleBoardAsARunWouldReadIt) {
  TempDir dir;
  copy_sample_board(dir);
  // --check reports what a run would do, so even on a board where the run would succeed it must
  // create neither history nor report.
  const auto before = snapshot(dir);
  const RunResult r = run(VOSTREL_BIN, dir, {"--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot(dir), before);
  // The program prints the resolved path. The temporary directory may be reached through a
  // symbolic link, and its plain path would then not match.
  const std::string board = fs::canonical(dir.path()).string();
  // Sizes are read from the files, so the expected lines stay right when a sample log is edited.
  const auto size = [&dir](const char* name) {
    return std::to_string(fs::file_size(dir.file(name)));
  };
  // Right-aligns text: "1234" at width 10 gets six spaces in front. The text must not be longer
  // than the width, since the subtraction is unsigned and would wrap to a huge count.
  const auto padded = [](const std::string& text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
  };
  // The elements of a braced list in a range-for must all have one type. Literals that are not
  // joined to a string are therefore wrapped in std::string.
  for (const std::string& line : {
           "Board directory  " + board,
           std::string("Configuration    vostrel.cfg, 12 lines"),
           std::string("Board name       Springfield Nights BBS"),
           std::string("Report           STATS.BBS"),
           "  absolute       " + board + "/STATS.BBS",
           "  a run writes   yes: its directory " + board + " exists and is writable",
           std::string("Colours          line 3 background  1 blue"),
           std::string("                 line 4 frames     11 light cyan"),
           std::string("                 line 5 titles     14 yellow"),
           std::string("                 line 6 labels      7 light grey"),
           std::string("                 line 7 numbers    15 white"),
           std::string("Protocols        slot 0  Xmodem"),
           std::string("                 slot 4  Ymodem-G"),
           "Logs, in order   ACTIVITY.001 " + padded(size("ACTIVITY.001"), 10) + " bytes",
           "                 ACTIVITY.002 " + padded(size("ACTIVITY.002"), 10) + " bytes",
           "                 ACTIVITY.LOG " + padded(size("ACTIVITY.LOG"), 10) + " bytes",
           std::string("History          vostrel.hst: none yet; a run starts from zero and "
                       "creates it"),
           std::string("A run would succeed."),
       }) {
    EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
  }
  // The listed lines do not exclude others, so the absence of warnings on a sound board needs its
  // own check.
  EXPECT_EQ(r.out.find("warning:"), std::string::npos) << r.out;
}

// What both --check and a run say of the fixture history, whose sample counts are 500 and up:
// (offset - 672) / 2 + 500.
std::string large_samples_warning() {
  // Samples are two bytes wide from offset 672, so sample c of row 0 lies at 672 + 2 * c and holds
  // 500 + c: the text runs from "cps_samples[0][0] 500" to "cps_samples[0][5] 505". Six are named
  // and 104 counted, 110 in all, or ten rows of eleven. There is no newline at the end, because
  // --check is searched for it as a line while a run's error output adds its own.
  std::string warning = "warning: sample counts above 100 (a run keeps at most 100): ";
  for (int c = 0; c < 6; ++c) {
    warning += (c ? ", " : "") + std::string("cps_samples[0][") + std::to_string(c) + "] " +
               std::to_string(500 + c);
  }
  return warning + " and 104 more; nothing to do: the next run keeps at most 100";
}

const std::string kBoardConfig =
    "Springfield Nights BBS\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem\r\n";

TEST(Check, BrokenBoardsAreWarnedAbout) {
  // A board given by its complete contents, file name to bytes. Warnings are part of the normal
  // listing: each case expects status 0 and an empty error output, unlike the boards further down
  // on which a run would fail.
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> lines;  // among them the warnings expected
  };
  const std::string large_samples = large_samples_warning();
  const Case cases[] = {
      {"lines shifted by a blank line at the top",
       {{"vostrel.cfg", "\r\n" + kBoardConfig}, {"ACTIVITY.001", "x\r\n"}},
       {"Board name       ", "Report           Springfield Nights BBS",
        "warning: line 1, the board name, is empty: if a blank line came in at the top, every "
        "later value is read one line late; remove the blank line at the top of vostrel.cfg, or "
        "write the board's name on line 1",
        "warning: line 3 (background) 'STATS.BBS' is not a whole number; a run reads it as 0; "
        "write a colour number 0 to 15 on that line; a word there is most often a line that "
        "moved"}},
      {"DOS report path",
       {{"vostrel.cfg",
         "Board\r\nC:\\WILDCAT\\DISPLAY\\STATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nZmodem\r\n"},
        {"ACTIVITY.001", "x\r\n"}},
       {"Report           C:\\WILDCAT\\DISPLAY\\STATS.BBS",
        "  DOS path       yes: a drive letter or backslashes, a name of its own on Linux",
        "warning: the report path looks like a DOS path (a drive letter or backslashes): on "
        "Linux it is one file name in the board's directory; write the report's Linux path on line "
        "2 of vostrel.cfg, for example /home/bbs/display/STATS.BBS"}},
      {"colour given as a word",
       {{"vostrel.cfg", "Board\r\nSTATS.BBS\r\n1\r\n11\r\nyellow\r\n7\r\n15\r\n"},
        {"ACTIVITY.001", "x\r\n"}},
       {"                 line 5 titles      0 black",
        "warning: line 5 (titles) 'yellow' is not a whole number; a run reads it as 0; write a "
        "colour number 0 to 15 on that line; a word there is most often a line that moved"}},
      {"upper-case files from DOS",
       {{"VOSTREL.CFG", kBoardConfig}, {"VOSTREL.HST", fixture_history()}},
       {"Configuration    VOSTREL.CFG (for vostrel.cfg), 9 lines",
        std::string(
            "History          VOSTREL.HST (for vostrel.hst), 1016 bytes, a whole record; ") +
            "Total Calls 1",
        std::string("warning: no activity logs (ACTIVITY.*) here: a run counts nothing new; ") +
            "run vostrel in the directory the board writes its logs to",
        large_samples, "A run would succeed."}},
      {"old logs and a short history",
       {{"vostrel.cfg", kBoardConfig},
        {"ACTIVITY.BAK", "x\r\n"},
        {"vostrel.hst", std::string(1000, '\0')}},
       {"warning: ACTIVITY.BAK will be read and counted like every log; move it away if it was "
        "counted before",
        "warning: vostrel.hst has 1000 bytes, not the 1016 of a record: a run takes what is "
        "there, zeros for the rest, and saves 1016 bytes; put back a whole history from a backup "
        "or from an archived run, or let one plain run save these figures as a record"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    const auto before = snapshot(dir);
    const RunResult r = run(VOSTREL_BIN, dir, {"--check"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& line : c.lines)
      EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    // A warning must not turn into a repair: the short history, the odd names and the
    // configuration stay as they were.
    EXPECT_EQ(snapshot(dir), before);
  }
}

// The manual's example of a board brought over from DOS is what vostrel --check prints for it:
// a configuration without the board's name on line 1, a backup log beside the log.
TEST(Check, TheManualsExampleIsWhatItPrints) {
  const std::string page = read_file(std::string(EXAMPLES_DIR) + "/../man/vostrel.1");
  const std::string start = "$ vostrel \\-\\-check\n";
  // The command is looked for as the page's source spells it, with each hyphen escaped. The
  // example runs from the line after it to the .EE request that closes the block.
  const size_t from = page.find(start);
  ASSERT_NE(from, std::string::npos);
  const size_t to = page.find("\n.EE\n", from);
  ASSERT_NE(to, std::string::npos);
  std::string shown;
  // The + 1 keeps the newline in front of .EE, which ends the last line of output. With from at
  // 100, a start of 20 characters and to at 500, the text begins at 120 and has 381 characters.
  const std::string roff = page.substr(from + start.size(), to + 1 - from - start.size());
  // Turns the page's source into the text a reader sees, for the three escapes handled here. Any
  // other escape is copied as it stands and would show up as a difference in the final comparison.
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff.compare(i, 2, "\\-") == 0) {
      shown += '-';
      ++i;
    } else if (roff.compare(i, 2, "\\e") == 0) {
      shown += '\\';
      ++i;
    } else if (roff.compare(i, 4, "\\(aq") == 0) {
      shown += '\'';
      // The escape has four characters: three are skipped here and the fourth by the loop's own
      // step. The two-character escapes skip one in the same way.
      i += 3;
    } else {
      shown += roff[i];
    }
  }

  TempDir dir;
  dir.write("VOSTREL.CFG",
            "C:\\WC30\\DISPLAY\\STATS.BBS\r\n1\r\nyellow\r\n14\r\n7\r\n15\r\nZmodem\r\n");
  const std::string log = read_file(std::string(EXAMPLES_DIR) + "/board/ACTIVITY.001");
  dir.write("ACTIVITY.001", log);
  dir.write("ACTIVITY.OLD", log);
  const RunResult r = run(VOSTREL_BIN, dir, {"--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string out = r.out;
  const std::string board = fs::canonical(dir.path()).string();
  // The manual shows a fixed directory, so the temporary one is replaced wherever it was printed.
  // The search goes on from the replaced text, which ends as long as the manual's path does not
  // itself contain the temporary one.
  for (size_t at = out.find(board); at != std::string::npos; at = out.find(board, at))
    out.replace(at, board.size(), "/home/bbs/board");
  // Compares the whole output, spacing and order included, so a change to any wording of --check
  // that this board brings up must be made in the manual too.
  EXPECT_EQ(out, shown);
}

// Ties --check to the run it speaks for: both are given the same board and must fail with the same
// message and status 1, the run with its banner in front.
TEST(Check, ARunThatWouldFailGivesTheRunsMessage) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::string err;
  };
  // A colour that is a number outside 0 to 15 stops the run, here 16, the first one too large,
  // whereas a word is read as 0 with a warning. The last case needs a file system that tells upper
  // case from lower, or its two histories would be one file.
  const Case cases[] = {
      {"no configuration", {{"ACTIVITY.001", "x\r\n"}}, "Cannot open output file :VOSTREL.CFG.\n"},
      {"colour out of range",
       {{"vostrel.cfg", "Board\r\nSTATS.BBS\r\n1\r\n16\r\n14\r\n7\r\n15\r\n"}},
       "vostrel.cfg line 4: colour number 16 is outside 0 to 15\n"},
      {"report directory missing",
       {{"vostrel.cfg", "Board\r\nnodir/STATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\n"}},
       "Cannot open output file :nodir/STATS.BBS\n"},
      {"two spellings of the history",
       {{"vostrel.cfg", kBoardConfig}, {"VOSTREL.HST", ""}, {"Vostrel.hst", ""}},
       "VOSTREL.HST and Vostrel.hst both stand for vostrel.hst; rename or remove all but one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    const auto before = snapshot(dir);
    // --check goes first, and the snapshot is compared before the real run starts, so the
    // comparison speaks for --check alone.
    const RunResult check = run(VOSTREL_BIN, dir, {"--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, on_board(dir, c.err));
    EXPECT_EQ(snapshot(dir), before);
    // The run itself says the same after its banner.
    const RunResult real = run(VOSTREL_BIN, dir, {});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(real.err, kAnalyserBanner + on_board(dir, c.err));
  }
}

// --- Boards in upper case -------------------------------------------------------------------

TEST(UpperCaseBoard, AnalysedAndEditedUnderItsOwnNames) {
  // Equal boards but for the case of two file names. The lower-case one shows what the upper-case
  // one must come to.
  TempDir upper, lower;
  copy_sample_board(upper);
  copy_sample_board(lower);
  fs::rename(upper.file("vostrel.cfg"), upper.file("VOSTREL.CFG"));
  upper.write("VOSTREL.HST", fixture_history());
  lower.write("vostrel.hst", fixture_history());

  const RunResult analysed = run(VOSTREL_BIN, upper, {});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  EXPECT_EQ(analysed.err, kAnalyserBanner + on_board(upper, large_samples_warning() + "\n"));
  ASSERT_EQ(run(VOSTREL_BIN, lower, {}).status, 0);
  // The old history was kept and added to, exactly as on a board with lower-case names.
  const std::string history = upper.read("VOSTREL.HST");
  // Equal to the other board's history, so the name made no difference; different from the
  // fixture, so the logs really were counted into it.
  EXPECT_EQ(history, lower.read("vostrel.hst"));
  EXPECT_NE(history, fixture_history());
  EXPECT_EQ(names(upper), (std::vector<std::string>{"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG",
                                                    "STATS.BBS", "VOSTREL.CFG", "VOSTREL.HST"}));

  // The editor saves it back under the same name: Enter everywhere keeps its bytes, and a
  // typed value lands in it.
  const RunResult kept = run(VOSTEDIT_BIN, upper, {}, std::string(kEditorFields, '\r'));
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(upper.read("VOSTREL.HST"), history);
  // The digits go into the first field and the first Enter ends it; the others keep the remaining
  // fields. The count of Enters is therefore the same as without typing.
  const RunResult typed = run(VOSTEDIT_BIN, upper, {}, "42" + std::string(kEditorFields, '\r'));
  ASSERT_EQ(typed.status, 0) << typed.err;
  std::string expected = history;
  // The first field is the 32-bit value at offset 0. Changing just those four bytes of the old
  // history and comparing the whole file shows that no other field moved.
  put32(expected, 0, 42);
  EXPECT_EQ(upper.read("VOSTREL.HST"), expected);
  // A program that opened the history by its lower-case name would have left a second file,
  // vostrel.hst, in this list.
  EXPECT_EQ(names(upper), (std::vector<std::string>{"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG",
                                                    "STATS.BBS", "VOSTREL.CFG", "VOSTREL.HST"}));
}

// With two candidates neither program may choose: a wrong choice would add to or edit the empty
// history and leave the real one behind. The same board is put to a run, to --check and to the
// editor.
TEST(UpperCaseBoard, TwoSpellingsAreRefusedByBothPrograms) {
  struct Case {
    const char* name;
    std::string real;   // the name of the real history, brought over from DOS
    std::string other;  // the name of an empty one beside it
    std::string message;
  };
  // In the second case the exact name comes first in the message, although upper case sorts before
  // lower; the texts are compared whole, so that order matters.
  const Case cases[] = {
      {"two spellings", "VOSTREL.HST", "Vostrel.hst",
       "VOSTREL.HST and Vostrel.hst both stand for vostrel.hst; rename or remove all but one\n"},
      // An empty history from a first try does not hide the real one by its exact name.
      {"the exact name beside another", "VOSTREL.HST", "vostrel.hst",
       "vostrel.hst and VOSTREL.HST both stand for vostrel.hst; rename or remove all but one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    set_up_board(dir, false);
    // One call to count, so that a run that went ahead with either history would have something to
    // add to it.
    dir.write("ACTIVITY.001", "13:05 Tue, 01 Mar 94  A CALLER (Town) at 2400 bps on node 1\r\n");
    dir.write(c.real, fixture_history());
    dir.write(c.other, "");
    const auto before = snapshot(dir);

    const RunResult analysed = run(VOSTREL_BIN, dir, {});
    EXPECT_EQ(analysed.status, 1);
    EXPECT_EQ(analysed.err, kAnalyserBanner + on_board(dir, c.message));
    // Compared after every program and not once at the end, so a failure names the program that
    // wrote, and the next one starts from an untouched board.
    EXPECT_EQ(snapshot(dir), before);

    const RunResult checked = run(VOSTREL_BIN, dir, {"--check"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, on_board(dir, c.message));
    EXPECT_EQ(snapshot(dir), before);

    const RunResult edited = run(VOSTEDIT_BIN, dir, {}, std::string(kEditorFields, '\r'));
    EXPECT_EQ(edited.status, 1);
    EXPECT_EQ(after_banner(edited.err), on_board(dir, c.message));
    EXPECT_EQ(edited.out, "");
    EXPECT_EQ(snapshot(dir), before);
  }
}

// --- The editor's transcript ----------------------------------------------------------------

TEST(EditorTranscript, EveryPageAsPlainTextWithoutControlBytes) {
  TempDir dir;
  set_up_board(dir);
  const RunResult r = run(VOSTEDIT_BIN, dir, {}, std::string(kEditorFields, '\r'));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("vostrel.hst"), fixture_history());
  // The box characters are UTF-8 bytes of 0x80 and above, which are negative where char is signed.
  // The first byte of "═", 0xE2, would be -30 there and fail the test, hence the cast. Newline is
  // the one control byte allowed; escape, tab and carriage return are not.
  for (char c : r.out) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(byte >= 0x20 || c == '\n') << "control byte " << int{byte};
  }
  // The titles of the six pages, in their order, each once.
  size_t at = 0;
  for (const char* title :
       {"╔═[ Caller Statistics ]", "╔═[ General Statistics ]", "╔═[ Protocol Statistics ]",
        "Average CPS by Baud Rate", "╔═[ Days usage statistics ]",
        "╔═[ Percentage Time usage statistics ]"}) {
    // The search starts just past the title before it, so a page that came out of its order would
    // not be found.
    const size_t found = r.out.find(title, at);
    ASSERT_NE(found, std::string::npos) << title << "\n" << r.out;
    at = found + 1;
  }
  // A value as the fixture holds it (calls_mnp at offset 44: 44 / 4 + 1), and the page's box
  // lines whole.
  EXPECT_NE(r.out.find("│        Total MNP Calls :      12     ║\n"), std::string::npos) << r.out;
  // With a newline at both ends the bottom border must stand alone on its line, unbroken and with
  // nothing after it.
  EXPECT_NE(r.out.find("\n╚══════════════════════════════════════╧══════════════════════════════"
                       "════════╝\n"),
            std::string::npos);
}

// --- The sample board -----------------------------------------------------------------------

TEST(SampleBoard, RatesModemsReachAndNoReportLineWraps) {
  TempDir dir;
  copy_sample_board(dir);
  // The sample board has no history, so the averages below come from its logs alone.
  ASSERT_EQ(run(VOSTREL_BIN, dir, {}).status, 0);
  const std::string history = dir.read("vostrel.hst");
  // cps_average[row][column] at 232 + 44 * row + 4 * column: the row is the connect speed
  // (0 to 4: 300 to 19200 bps, 5 to 9 with MNP), the column the protocol line (Xmodem 0,
  // Ymodem 1, Zmodem 2, Kermit 3, Ymodem-G 4), Other in column 5 after five protocols.
  struct Cell {
    int row, column, average;
  };
  // Example for row 8, column 1: 232 + 44 * 8 + 4 * 1 = 588. A row with MNP is the plain row of
  // the same speed plus 5, so 2400 bps is row 2 without it and row 7 with it.
  for (const Cell& cell : {
           Cell{0, 0, 28},    // 300 bps, Xmodem
           Cell{1, 0, 109},   // 1200 bps, Xmodem
           Cell{2, 2, 231},   // 2400 bps, Zmodem
           Cell{7, 2, 283},   // 2400 bps MNP, Zmodem
           Cell{7, 3, 201},   // 2400 bps MNP, Kermit
           Cell{8, 1, 1125},  // 9600 bps MNP, Ymodem: (1100 + 1150) / 2
           Cell{8, 2, 1125},  // 9600 bps MNP, Zmodem: (1140 + 1110) / 2
           Cell{4, 4, 1830},  // 19200 bps, Ymodem-G
           Cell{4, 5, 1720},  // 19200 bps, SEAlink under Other
       }) {
    EXPECT_EQ(get32(history, 232 + 44 * static_cast<size_t>(cell.row) +
                                 4 * static_cast<size_t>(cell.column)),
              cell.average)
        << cell.row << "," << cell.column;
  }
  // A caller's screen has 80 columns: a line of 80 would wrap and push the screen down.
  std::string report = dir.read("STATS.BBS");
  // These codes take no column on the screen either. They are longer than the four characters the
  // colour test below looks for, so left in they would be counted as text.
  for (const char* code : {"@CLS@", "@PAUSE@"}) {
    // Searches again from the start after each removal; it ends because every pass shortens the
    // report.
    for (size_t at; (at = report.find(code)) != std::string::npos;) report.erase(at, strlen(code));
  }
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find("\r\n", start);
    // The last line may lack its line end. It then reaches to the end of the report, and start
    // passes the size, which stops the loop before substr could be given a position out of range.
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(start, end - start);
    for (size_t at = 0; (at = line.find('@', at)) != std::string::npos;) {
      if (at + 3 < line.size() && line[at + 3] == '@') {
        // The position stays where it is after the removal, so codes that follow one another are
        // all taken: "@0F@@1E@Calls" becomes "Calls", five columns. An "@" that opens no code is
        // stepped over and counts as text.
        line.erase(at, 4);  // a colour code "@BF@" takes no column
      } else {
        ++at;
      }
    }
    EXPECT_LE(line.size(), 79u) << line;
    start = end + 2;
  }
}

}  // namespace
}  // namespace vostrel::e2e
