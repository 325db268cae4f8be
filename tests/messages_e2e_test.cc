// What a sysop reads in cron mail or the journal: every line about a board names the board
// first, in every mode, and every warning ends with its fix, end to end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analyser/run.h"
#include "editor/run.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel::e2e {
namespace {

// Runs the analyser, the editor and the nightly script as child processes on boards built in
// temporary directories, then compares exit status, standard output and standard error with fixed
// text. Two tests are tables: each row sets up one board and gives the words expected of it. The
// first crosses four faults with the modes of both programs; the second pairs each warning with
// the mode that must print it or stay silent. The last follows one nightly run and then a run by
// hand on the same board. Boards are built anew for each table row because a run changes the files
// it reads.
const std::string kConfig =
    "Test Board\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem\r\n";
// Three lines, a count the nightly test relies on. Its size is also the offset at which the tests
// append a Ctrl-Z, so the expected messages compute that number from this string.
const std::string kLog =
    "13:05 Tue, 01 Mar 94  JOHN DOE (Anytown) at 2400 bps on node 1\r\n"
    "  * File [A.ZIP] downloaded  Zmodem  (CPS = 200)\r\n"
    "  * File [B.ZIP] uploaded  Zmodem\r\n";

// A board in a directory of a long name with blanks, as a sysop names one.
struct LongNamedBoard {
  // Must stay declared before path: members are initialised in declaration order, and path is
  // built by calling dir.file.
  TempDir dir;
  std::string path = dir.file("Springfield Nights BBS, node 1 to 4");
  LongNamedBoard() { mkdir(path.c_str(), 0755); }
  void write(const std::string& name, const std::string& bytes) const {
    write_file(path + "/" + name, bytes);
  }
};

// Returns only the front of a command line; the caller must append the program and its arguments,
// which env then starts with these variables set. AddressSanitizer normally refuses to start when
// another preloaded library comes ahead of its runtime, hence verify_asan_link_order=0.
std::vector<std::string> read_failing(const std::string& name) {
  return {"env", std::string("LD_PRELOAD=") + FAIL_READ_LIB,
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", "FAIL_READ_MATCH=" + name};
}

// Standard error after the banner a run or an editor session starts with, if any.
std::string after_banner(const std::string& err) {
  // Only a banner at the very start is cut off, and at most one of them.
  for (const std::string& banner : {kAnalyserBanner, kEditorBanner}) {
    if (err.starts_with(banner)) return err.substr(banner.size());
  }
  // Modes that print no banner come through here with their text unchanged, so one comparison
  // serves every row.
  return err;
}

// A missing configuration, an unreadable history and a damaged log, in every mode of both
// programs: the line names the board, and the message stays as it always read.
TEST(BoardNamed, EveryModeSaysWhichBoard) {
  // Each value changes one thing in the setup: no vostrel.cfg is written, vostrel.hst is made a
  // directory, reads of ACTIVITY.LOG are made to fail, or a Ctrl-Z and one more byte follow the
  // log.
  enum class Fault { kNoConfiguration, kHistoryUnreadable, kLogUnreadable, kLogCutShort };
  struct Row {
    const char* name;
    Fault fault;
    std::vector<std::string> argv;  // the program and its arguments
    int status;
    std::string err;  // after the banner, without the board's directory
  };
  // The vector named check is also compared with row.argv further down to pick out the row whose
  // report is examined, so check rows must use it unchanged.
  const std::vector<std::string> plain = {VOSTREL_BIN}, quiet = {VOSTREL_BIN, "--quiet"},
                                 nightly = {VOSTREL_BIN, "--quiet", "--archive", "archive"},
                                 check = {VOSTREL_BIN, "--check"},
                                 report = {VOSTREL_BIN, "--report"}, edit = {VOSTEDIT_BIN},
                                 exported = {VOSTEDIT_BIN, "--export"};
  // Serves the analyser's five rows only; the two editor rows expect the name OVSTREL.CFG in the
  // message.
  const std::string no_config = "Cannot open output file :VOSTREL.CFG.\n";
  const std::string history = "Cannot read input file vostrel.hst: a directory, not a file\n";
  // The reason comes from strerror, so the expected text follows the wording of the C library the
  // test runs with.
  const std::string log =
      std::string("Cannot read input file ACTIVITY.LOG: ") + std::strerror(EIO) + "\n";
  // The Ctrl-Z comes right after the log, so its offset equals kLog.size(), and the single '-'
  // behind it gives "the 1 bytes". The \032 shown to the sysop is octal for the same byte as \x1a.
  const std::string cut_short =
      "warning: ACTIVITY.LOG ends at a Ctrl-Z at offset " + std::to_string(kLog.size()) +
      ": the 1 bytes after it are not read; delete the Ctrl-Z byte (tr -d '\\032') if the lines "
      "after it belong to the log\n";
  // Follows the warning in the nightly row alone: --archive turns a log cut short, which the other
  // modes accept with status 0, into a failure with status 1.
  const std::string refused =
      "--archive counts nothing while a warning above says figures would be counted wrong or "
      "lost\n";
  const Row rows[] = {
      {"no configuration, plain", Fault::kNoConfiguration, plain, 1, no_config},
      {"no configuration, quiet", Fault::kNoConfiguration, quiet, 1, no_config},
      {"no configuration, nightly", Fault::kNoConfiguration, nightly, 1, no_config},
      {"no configuration, check", Fault::kNoConfiguration, check, 1, no_config},
      {"no configuration, report", Fault::kNoConfiguration, report, 1, no_config},
      {"no configuration, editor", Fault::kNoConfiguration, edit, 1,
       "Cannot open output file :OVSTREL.CFG.\n"},
      {"no configuration, export", Fault::kNoConfiguration, exported, 1,
       "Cannot open output file :OVSTREL.CFG.\n"},
      {"history unreadable, plain", Fault::kHistoryUnreadable, plain, 1, history},
      {"history unreadable, quiet", Fault::kHistoryUnreadable, quiet, 1, history},
      {"history unreadable, nightly", Fault::kHistoryUnreadable, nightly, 1, history},
      {"history unreadable, check", Fault::kHistoryUnreadable, check, 1, history},
      {"history unreadable, report", Fault::kHistoryUnreadable, report, 1, history},
      {"history unreadable, editor", Fault::kHistoryUnreadable, edit, 1, history},
      {"history unreadable, export", Fault::kHistoryUnreadable, exported, 1, history},
      {"log unreadable, plain", Fault::kLogUnreadable, plain, 1, log},
      {"log unreadable, quiet", Fault::kLogUnreadable, quiet, 1, log},
      {"log unreadable, nightly", Fault::kLogUnreadable, nightly, 1, log},
      {"log unreadable, check", Fault::kLogUnreadable, check, 1, log},
      {"log cut short, plain", Fault::kLogCutShort, plain, 0, cut_short},
      {"log cut short, quiet", Fault::kLogCutShort, quiet, 0, cut_short},
      {"log cut short, nightly", Fault::kLogCutShort, nightly, 1, cut_short + refused},
      // The check's warnings stand in its report, whose first line names the board.
      {"log cut short, check", Fault::kLogCutShort, check, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LongNamedBoard board;
    if (row.fault != Fault::kNoConfiguration) board.write("vostrel.cfg", kConfig);
    if (row.fault == Fault::kHistoryUnreadable) {
      // A directory in the history's place cannot be read as a file even by root, whereas removed
      // permission bits would not stop a test run as root.
      ASSERT_EQ(mkdir((board.path + "/vostrel.hst").c_str(), 0755), 0);
    }
    // The '-' is not a hexadecimal digit, so the escape ends after 1a and the string adds exactly
    // two bytes: the Ctrl-Z and one byte behind it.
    board.write("ACTIVITY.LOG", row.fault == Fault::kLogCutShort ? kLog + "\x1a-" : kLog);
    std::vector<std::string> argv = row.fault == Fault::kLogUnreadable
                                        ? read_failing("ACTIVITY.LOG")
                                        : std::vector<std::string>{};
    // env takes the first argument without an equals sign as the command, so the program has to
    // come after the assignments. With an empty prefix it is started directly.
    argv.insert(argv.end(), row.argv.begin(), row.argv.end());
    // One carriage return per editor field is offered as input in every mode, so an editor session
    // that did start would get an answer for each field.
    const RunResult r =
        test_support::run_command(argv, board.path, std::string(kEditorFields, '\r'));
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(after_banner(r.err), on_board(board.path, row.err));
    // A run that fails must not leave a report behind; the board starts without one, so its mere
    // existence would show a write.
    if (row.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(board.path + "/STATS.BBS"));
    }
    // Only the check of the log cut short gets here, since the other check rows expect status 1.
    // Its standard error is expected to be empty, so the board's name and the warning are looked
    // for in the report.
    if (row.argv == check && row.status == 0) {
      char real[PATH_MAX];
      // The report shows the resolved directory, which differs from board.path when the temporary
      // directory is reached through a symbolic link.
      ASSERT_NE(realpath(board.path.c_str(), real), nullptr);
      // rfind with position 0 can match only at the start, so this asks whether the report begins
      // with that line.
      EXPECT_EQ(r.out.rfind("Board directory  " + std::string(real) + "\n", 0), 0u) << r.out;
      // The substr drops the final newline, because has_line is given a line without one.
      EXPECT_TRUE(has_line(r.out, cut_short.substr(0, cut_short.size() - 1))) << r.out;
    }
  }
}

// One row per kind of warning: the line --check shows and a run prints ends with the fix the
// manual gives it; a quiet run prints those of figures only, and the check's own only the check.
TEST(WarningFixes, EachKindEndsWithItsFix) {
  StatsRecord negative, samples;
  // One field below zero is enough for the warning, which names the field and its value:
  // "total_calls -5".
  negative.total_calls = -5;
  // 150 lies above the 100 samples a run keeps, so the check reports this cell as
  // cps_samples[0][0] 150.
  samples.cps_samples[0][0] = 150;
  struct Row {
    const char* name;
    std::string config;
    // Written after the standard ACTIVITY.LOG, so an entry of the same name replaces it, as the
    // Ctrl-Z row does.
    std::vector<std::pair<std::string, std::string>> files;  // beside ACTIVITY.LOG
    // True when the warning concerns what gets counted; a quiet run must then print it too. When
    // false, the quiet run must leave it out.
    bool figures;
    std::string line;  // as printed, without "warning: "
  };
  const std::string log_size = std::to_string(kLog.size());
  const Row rows[] = {
      {"blank first line",
       "\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\n",
       {},
       true,
       "line 1, the board name, is empty: if a blank line came in at the top, every later value is "
       "read one line late; remove the blank line at the top of vostrel.cfg, or write the board's "
       "name on line 1"},
      {"a line missing",
       "Test Board\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n",
       {},
       true,
       "vostrel.cfg has 6 lines, fewer than the 7 before the protocols: if one is missing, every "
       "later value is read one line early; put back the missing line (man 5 vostrel.cfg lists "
       "them all)"},
      {"a colour word",
       "Test Board\r\nSTATS.BBS\r\n1\r\n11\r\nyellow\r\n7\r\n15\r\n",
       {},
       true,
       "line 5 (titles) 'yellow' is not a whole number; a run reads it as 0; write a colour "
       "number 0 to 15 on that line; a word there is most often a line that moved"},
      {"an empty protocol line",
       kConfig + "\r\n",
       {},
       true,
       "line 10, protocol slot 2, is empty: the slot keeps its place and counts no transfer; "
       "remove the line, or write the protocol's name on it"},
      {"a blank after a protocol",
       "Test Board\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem \r\n",
       {},
       true,
       "protocol slot 1 'Zmodem ' has a blank at its start or end: only transfer lines that hold "
       "the name with that blank count for it, the others count as Other; remove the blanks "
       "around the name"},
      {"a DOS report path",
       "Test Board\r\nC:\\WC30\\STATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\n",
       {},
       true,
       "the report path looks like a DOS path (a drive letter or backslashes): on Linux it is one "
       "file name in the board's directory; write the report's Linux path on line 2 of "
       "vostrel.cfg, for example /home/bbs/display/STATS.BBS"},
      {"a backup log",
       kConfig,
       {{"ACTIVITY.OLD", kLog}},
       true,
       "ACTIVITY.OLD will be read and counted like every log; move it away if it was counted "
       "before"},
      {"a Ctrl-Z",
       kConfig,
       {{"ACTIVITY.LOG", kLog + "\x1a-"}},
       true,
       "ACTIVITY.LOG ends at a Ctrl-Z at offset " + log_size +
           ": the 1 bytes after it are not read; delete the Ctrl-Z byte (tr -d '\\032') if the "
           "lines after it belong to the log"},
      {"not text",
       kConfig,
       {{"ACTIVITY.DAT", "\x01\x02 data\r\n"}},
       true,
       "ACTIVITY.DAT holds 2 control bytes (other than CR, LF, tab and Ctrl-Z): it is most likely "
       "not an activity log; move the file away: it is not a log the board wrote, or it is "
       "damaged"},
      {"half a history",
       kConfig,
       {{"vostrel.hst", std::string(508, '\0')}},
       true,
       "vostrel.hst has 508 bytes, not the 1016 of a record: a run takes what is there, zeros for "
       "the rest, and saves 1016 bytes; put back a whole history from a backup or from an "
       "archived run, or let one plain run save these figures as a record"},
      {"a counter below zero",
       kConfig,
       {{"vostrel.hst", encode_record(negative)}},
       true,
       "counters below zero: total_calls -5; correct them with vostedit, or with vostedit "
       "--export and --import"},
      {"a colour of the background",
       "Test Board\r\nSTATS.BBS\r\n1\r\n1\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem\r\n",
       {},
       false,
       "line 4 (frames) is 1, the same as the background on line 3: that text does not show; "
       "choose another colour for that line or for the background"},
      {"a long board name",
       "Springfield Nights Bulletin Board and File Library\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15"
       "\r\n",
       {},
       false,
       "the board name has 50 characters, more than 44: the report's lines grow past 80 columns; "
       "shorten the board name on line 1 of vostrel.cfg to 44 characters"},
      {"a long protocol name",
       kConfig + "SuperZmodem-32\r\n",
       {},
       false,
       "protocol slot 2 'SuperZmodem-32' has 14 characters, more than 12: the report's lines grow "
       "past 80 columns; shorten the name if a shorter one still stands in the log lines as "
       "written"},
      {"many samples",
       kConfig,
       {{"vostrel.hst", encode_record(samples)}},
       false,
       "sample counts above 100 (a run keeps at most 100): cps_samples[0][0] 150; nothing to do: "
       "the next run keeps at most 100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string line = "warning: " + row.line;
    for (const char* mode : {"", "--quiet"}) {
      // Each mode needs an untouched board: the plain run saves a whole history and cuts sample
      // counts to 100, which would remove the very warning the quiet run is tested for.
      TempDir dir;
      dir.write("vostrel.cfg", row.config);
      dir.write("ACTIVITY.LOG", kLog);
      for (const auto& [name, bytes] : row.files) dir.write(name, bytes);
      // The check comes before the run for the same reason; it must see the history as the row
      // wrote it.
      const RunResult check = run(VOSTREL_BIN, dir, {"--check"});
      EXPECT_TRUE(has_line(check.out, line)) << check.out;
      // The plain mode passes no argument at all, not an empty string, which the program would
      // receive as an argument of its own.
      const RunResult r = run(VOSTREL_BIN, dir,
                              *mode ? std::vector<std::string>{mode} : std::vector<std::string>{});
      // Every warning in this table leaves the run successful; only the words on standard error
      // differ.
      EXPECT_EQ(r.status, 0) << r.err;
      // A plain run says every kind. For "a long board name" under --quiet, figures is false, so
      // the comparison below demands that the line be absent.
      const bool said = *mode == 0 || row.figures;
      EXPECT_EQ(has_line(r.err, on_board(dir, line)), said) << mode << "\n" << r.err;
    }
  }
  // The check's own, of a board without logs, which no run says.
  TempDir empty;
  empty.write("vostrel.cfg", kConfig);
  const RunResult check = run(VOSTREL_BIN, empty, {"--check"});
  EXPECT_TRUE(has_line(check.out,
                       "warning: no activity logs (ACTIVITY.*) here: a run counts nothing new; run "
                       "vostrel in the directory the board writes its logs to"))
      << check.out;
  // Comparing the whole text with the banner proves that no warning follows it, whatever its
  // wording.
  EXPECT_EQ(run(VOSTREL_BIN, empty, {}).err, kAnalyserBanner);
}

// A good night of vostrel-nightly on a board with a long name in a directory with a long
// name: its one line on standard output and nothing on standard error, for the cron mail.
TEST(WarningFixes, AGoodNightSaysOneLineAndNothingOnStandardError) {
  LongNamedBoard board;
  // The name has 50 characters, over the limit of 44, so this board has a warning about looks for
  // the nightly run to keep quiet about.
  board.write(
      "vostrel.cfg",
      "Springfield Nights Bulletin Board and File Library\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7"
      "\r\n15\r\nXmodem\r\nZmodem\r\n");
  board.write("ACTIVITY.LOG", kLog);
  // The two variables hand the script the programs under test. It starts in the directory above
  // the board, so it has to find the board from its argument.
  const RunResult night = test_support::run_command(
      {"env", std::string("VOSTREL=") + VOSTREL_BIN, std::string("VOSTEDIT=") + VOSTEDIT_BIN,
       std::string(EXAMPLES_DIR) + "/nightly/vostrel-nightly", board.path},
      board.dir.path());
  EXPECT_EQ(night.status, 0) << night.err;
  EXPECT_EQ(night.err, "");
  char real[PATH_MAX];
  ASSERT_NE(realpath(board.path.c_str(), real), nullptr);
  // Only the start of the line is fixed; what follows "/archive/" is left open.
  const std::string counted =
      "Counted 1 log, 3 lines; archived in " + std::string(real) + "/archive/";
  EXPECT_EQ(night.out.rfind(counted, 0), 0u) << night.out;
  // The first newline must be the last character, which means one complete line. Empty output
  // would pass this comparison, because both sides become npos, but it fails the one before.
  EXPECT_EQ(night.out.find('\n'), night.out.size() - 1) << night.out;  // one line
  // The warning a run by hand gives for that name, which the night leaves out.
  board.write("ACTIVITY.LOG", kLog);
  // Run without --quiet, since a quiet run omits warnings about looks.
  const RunResult by_hand = test_support::run_command({VOSTREL_BIN}, board.path);
  // Compares the whole of standard error, so the long name must be the only warning on this board.
  EXPECT_EQ(by_hand.err,
            kAnalyserBanner + on_board(board.path,
                                       "warning: the board name has 50 characters, more than 44: "
                                       "the report's lines grow past 80 columns; shorten the "
                                       "board name on line 1 of vostrel.cfg to 44 characters\n"));
}

}  // namespace
}  // namespace vostrel::e2e
