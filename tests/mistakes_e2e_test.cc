// What the analyser says of a board's likely mistakes, what --check foretells of a run (the
// lock, where the saves write), and what a run keeps of the sysop's own settings on the files
// it replaces, end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "analyser/run.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel::e2e {
namespace {

const std::string kConfig =
    "Test Board\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem\r\n";

// One call at 2400 bps on a Tuesday at 13:05 with one Zmodem download at 200 CPS and one
// Zmodem upload, the protocol's name ending the line.
const std::string kLog =
    "13:05 Tue, 01 Mar 94  JOHN DOE (Anytown) at 2400 bps on node 1\r\n"
    "  * File [A.ZIP] downloaded  Zmodem  (CPS = 200)\r\n"
    "  * File [B.ZIP] uploaded  Zmodem\r\n";

StatsRecord one_call() {
  StatsRecord r;
  r.total_calls = 1;
  r.calls_2400 = 1;
  r.calls_by_hour[13] = 1;
  r.calls_by_weekday[1] = 1;
  r.protocol_downloads[1] = 1;
  r.protocol_uploads[1] = 1;
  r.cps_average[2][1] = 200;
  r.cps_samples[2][1] = 1;
  return r;
}

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args = {}) {
  return run(VOSTREL_BIN, dir, args);
}

std::string last_line(const std::string& out) {
  const size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
  const size_t start = out.rfind('\n', end > 0 ? end - 1 : 0);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// --- Likely mistakes: said by --check and by the run, which goes on as it always did -------

TEST(LikelyMistakes, ARunSaysWhatTheCheckSaysAndCountsAsBefore) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> warnings;  // in order, without "warning: "
  };
  const Case cases[] = {
      // Two empty lines at the end: two slots that count nothing.
      {"empty protocol lines",
       kConfig + "\r\n\r\n",
       {},
       {"line 10, protocol slot 2, is empty: the slot keeps its place and counts no transfer; "
        "remove the line, or write the protocol's name on it",
        "line 11, protocol slot 3, is empty: the slot keeps its place and counts no transfer; "
        "remove the line, or write the protocol's name on it"}},
      {"a trailing blank on a name",
       "Test Board\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem \r\n",
       {},
       {"protocol slot 1 'Zmodem ' has a blank at its start or end: only transfer lines that "
        "hold the name with that blank count for it, the others count as Other; remove the blanks "
        "around the name"}},
      // A history cut to half a record: taken as far as it goes.
      {"a history of 508 bytes",
       kConfig,
       {{"vostrel.hst", std::string(508, '\0')}},
       {"vostrel.hst has 508 bytes, not the 1016 of a record: a run takes what is there, zeros "
        "for the rest, and saves 1016 bytes; put back a whole history from a backup or from an "
        "archived run, or let one plain run save these figures as a record"}},
      {"a backup log",
       kConfig,
       {{"ACTIVITY.OLD", ""}},
       {"ACTIVITY.OLD will be read and counted like every log; move it away if it was counted "
        "before"}},
      {"a colour of the background",
       "Test Board\r\nSTATS.BBS\r\n1\r\n1\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem\r\n",
       {},
       {"line 4 (frames) is 1, the same as the background on line 3: that text does not show; "
        "choose another colour for that line or for the background"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("vostrel.cfg", c.config);
    dir.write("ACTIVITY.LOG", kLog);
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    std::string lines;
    for (const std::string& w : c.warnings) lines += "warning: " + w + "\n";

    const RunResult check = run_in(dir, {"--check"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_NE(check.out.find(lines), std::string::npos) << check.out;

    const RunResult run = run_in(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, kAnalyserBanner + on_board(dir, lines));
    // The progress lines and the history as a run without a word would have them.
    std::string progress;
    for (const std::string& log : {std::string("ACTIVITY.LOG"), std::string("ACTIVITY.OLD")}) {
      if (!dir.exists(log)) continue;
      progress += "Processing " + log + " line :" + (dir.read(log).empty() ? "0" : "3") + "\n";
    }
    EXPECT_EQ(run.out, progress);
    StatsRecord expected = one_call();
    if (c.config.find("Zmodem \r") != std::string::npos) {
      // "Zmodem " with its blank: the download line holds it (two blanks follow the name), the
      // upload line, which ends with the name, does not.
      expected.protocol_uploads[1] = 0;
      expected.other_uploads = 1;
    }
    EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
  }
}

TEST(LikelyMistakes, TheCheckSaysWhenARunWouldCountWhatTheSysopDidNotMean) {
  TempDir dir;
  // A blank line at the top, a DOS report path, a backup log: each would count wrong figures.
  dir.write("vostrel.cfg",
            "\r\nTest Board\r\nC:\\WC30\\DISP\\STATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\n");
  dir.write("ACTIVITY.LOG", kLog);
  dir.write("ACTIVITY.OLD", kLog);
  const RunResult check = run_in(dir, {"--check"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
  EXPECT_TRUE(has_line(check.out,
                       "warning: ACTIVITY.OLD will be read and counted like every log; move it "
                       "away if it was counted before"))
      << check.out;
  EXPECT_EQ(last_line(check.out),
            "A run would succeed, but count what the warnings above say; vostrel --archive "
            "refuses to.");

  // Sound boards end as before.
  TempDir sound;
  sound.write("vostrel.cfg", kConfig);
  sound.write("ACTIVITY.LOG", kLog);
  const RunResult fine = run_in(sound, {"--check"});
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(last_line(fine.out), "A run would succeed.");
  // Looks only: the run counts what it should.
  sound.write("vostrel.cfg",
              "Test Board\r\nSTATS.BBS\r\n1\r\n1\r\n14\r\n7\r\n15\r\nXmodem\r\nZmodem\r\n");
  EXPECT_EQ(last_line(run_in(sound, {"--check"}).out), "A run would succeed.");
}

TEST(LikelyMistakes, ALogCutShortOrNotTextIsNamedByCheckAndRun) {
  TempDir dir;
  dir.write("vostrel.cfg", kConfig);
  // The second call stands after a Ctrl-Z: the log ends there, as DOS text does.
  dir.write("ACTIVITY.LOG", kLog + "\x1a" + kLog);
  // Four control bytes, then a last line without its newline.
  dir.write("ACTIVITY.DAT", std::string("\x01\x02\x03 data\r\n\x00", 11));
  const std::string offset = std::to_string(kLog.size());
  const std::string warnings =
      "warning: ACTIVITY.DAT holds 4 control bytes (other than CR, LF, tab and Ctrl-Z): it is "
      "most likely not an activity log; move the file away: it is not a log the board wrote, or it "
      "is damaged\n"
      "warning: ACTIVITY.LOG ends at a Ctrl-Z at offset " +
      offset + ": the " + offset +
      " bytes after it are not read; delete the Ctrl-Z byte (tr -d '\\032') if the lines after it "
      "belong to the log\n";

  const RunResult check = run_in(dir, {"--check"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out.find(warnings), std::string::npos) << check.out;
  EXPECT_EQ(last_line(check.out),
            "A run would succeed, but count what the warnings above say; vostrel --archive "
            "refuses to.");
  EXPECT_FALSE(dir.exists("vostrel.hst"));

  const RunResult run = run_in(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kAnalyserBanner + on_board(dir, warnings));
  EXPECT_EQ(run.out, "Processing ACTIVITY.DAT line :2\nProcessing ACTIVITY.LOG line :3\n");
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(one_call()));
}

// The Other rates stand in the column after the last protocol: a line added at the end takes
// them over, unless they are moved on as vostrel.cfg(5) shows.
TEST(LikelyMistakes, AProtocolAddedAtTheEndAndTheOtherRates) {
  const std::string hslink_at = "  * File [A.ZIP] downloaded  Hslink  (CPS = ";
  const std::string call = "13:05 Tue, 01 Mar 94  JOHN DOE (Anytown) at 2400 bps on node 1\r\n";
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "Other rates moved on" : "taken over");
    TempDir dir;
    dir.write("vostrel.cfg", kConfig);
    dir.write("ACTIVITY.LOG", call + hslink_at + "200)\r\n");
    ASSERT_EQ(run_in(dir).status, 0);
    dir.write("vostrel.cfg", kConfig + "Hslink\r\n");
    if (moved) {
      const RunResult recipe = test_support::run_command(
          {"bash", "-c",
           std::string(VOSTEDIT_BIN) +
               " --export | jq '(.cps_average, .cps_samples) |= map(.[3] = .[2] | .[2] = 0)' | " +
               VOSTEDIT_BIN + " --import -"},
          dir.path());
      ASSERT_EQ(recipe.status, 0) << recipe.err;
    }
    // Within the 240 CPS that a 2400 bps call may reach.
    dir.write("ACTIVITY.LOG", call + hslink_at + "220)\r\n");
    ASSERT_EQ(run_in(dir).status, 0);

    StatsRecord expected;
    expected.total_calls = 2;
    expected.calls_2400 = 2;
    expected.calls_by_hour[13] = 2;
    expected.calls_by_weekday[1] = 2;
    expected.other_downloads = 1;  // the first night's, when Hslink was no protocol
    expected.protocol_downloads[2] = 1;
    if (moved) {
      expected.cps_average[2][2] = 220;  // Hslink's own rate alone
      expected.cps_samples[2][2] = 1;
      expected.cps_average[2][3] = 200;  // Other's, kept in the column after the last slot
      expected.cps_samples[2][3] = 1;
    } else {
      expected.cps_average[2][2] = (200 + 220) / 2;  // Other's old rate counted as Hslink's
      expected.cps_samples[2][2] = 2;
    }
    EXPECT_EQ(dir.read("vostrel.hst"), encode_record(expected));
  }
}

// --- --check asks what the run would meet ---------------------------------------------------

TEST(CheckForetells, TheLockAndWhereTheSavesWrite) {
  struct Case {
    const char* name;
    std::string report_link;  // what STATS.BBS links to, "" for no link
    bool hold_lock;
    std::string err;
    std::string shown;
  };
  const Case cases[] = {
      {"an editor session holds the history", "", true,
       "vostrel.hst is in use by another vostrel or vostedit run; try again when it has ended\n",
       "  in use         a run now is refused: vostrel.hst is in use by another vostrel or "
       "vostedit run; try again when it has ended"},
      {"the report is a link into a missing directory", "gone/STATS.BBS", false,
       "Cannot open output file :STATS.BBS\n", "  a run writes   no: its directory "},
      {"the report is a link the save completes", "display/STATS.BBS", false, "",
       "  a run writes   yes: its directory "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("vostrel.cfg", kConfig);
    dir.write("ACTIVITY.LOG", kLog);
    ASSERT_EQ(mkdir(dir.file("display").c_str(), 0755), 0);
    if (!c.report_link.empty()) {
      ASSERT_EQ(symlink(c.report_link.c_str(), dir.file("STATS.BBS").c_str()), 0);
    }
    int held = -1;
    if (c.hold_lock) {
      // What an editor session holds from its load to its save.
      held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    }
    const std::vector<std::string> before = dir.names();
    const RunResult check = run_in(dir, {"--check"});
    const RunResult run = run_in(dir);
    if (held >= 0) close(held);

    EXPECT_EQ(check.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(check.err, on_board(dir, c.err));
    EXPECT_NE(check.out.find("\n" + c.shown), std::string::npos) << check.out;
    EXPECT_EQ(last_line(check.out), c.err.empty()
                                        ? "A run would succeed."
                                        : "A run would fail with the message on standard error.");
    // The run does what the check foretold, with the same message.
    EXPECT_EQ(run.status, check.status);
    EXPECT_EQ(run.err, kAnalyserBanner + on_board(dir, c.err));
    if (!c.err.empty()) {
      EXPECT_EQ(dir.names(), before);
    } else {
      EXPECT_TRUE(dir.exists("display/STATS.BBS"));
    }
  }
}

// --- A run keeps what the sysop set on the files it replaces --------------------------------

TEST(SysopSettings, ARunAsRootLeavesTheFilesTheBoardUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give files to another user";
  TempDir dir;
  dir.write("vostrel.cfg", kConfig);
  dir.write("ACTIVITY.LOG", kLog);
  dir.write("vostrel.hst", encode_record(StatsRecord{}));
  dir.write("STATS.BBS", "old report\r\n");
  // The board's user, as a sysop sets it up: 65534 (nobody) stands in for it.
  for (const char* name : {"vostrel.hst", "STATS.BBS"}) {
    ASSERT_EQ(chown(dir.file(name).c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.file(name).c_str(), 0640), 0);
  }
  const RunResult run = run_in(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(one_call()));
  for (const char* name : {"vostrel.hst", "STATS.BBS"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_NE(dir.read("STATS.BBS"), "old report\r\n");

  // vostedit saves the same way: Enter on every field keeps the bytes and the board user's file.
  const std::string history = dir.read("vostrel.hst");
  const RunResult edited =
      test_support::run_command({VOSTEDIT_BIN}, dir.path(), std::string(kEditorFields, '\r'));
  ASSERT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(dir.read("vostrel.hst"), history);
  struct stat st;
  ASSERT_EQ(stat(dir.file("vostrel.hst").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SysopSettings, AnImportAsRootLeavesTheHistoryTheBoardUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give files to another user";
  TempDir dir;
  dir.write("vostrel.cfg", kConfig);
  dir.write("vostrel.hst", encode_record(one_call()));
  ASSERT_EQ(chown(dir.file("vostrel.hst").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.file("vostrel.hst").c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(dir.file("vostrel.hst").c_str(), &before), 0);
  const RunResult exported = test_support::run_command({VOSTEDIT_BIN, "--export"}, dir.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  const RunResult imported =
      test_support::run_command({VOSTEDIT_BIN, "--import", "-"}, dir.path(), exported.out);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(dir.read("vostrel.hst"), encode_record(one_call()));
  struct stat st;
  ASSERT_EQ(stat(dir.file("vostrel.hst").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before.st_ino) << "the import saves a new file in its place";
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SysopSettings, AFileWithoutWriteBitsIsKeptForEveryone) {
  struct Case {
    const char* file;
    std::string err;
  };
  const Case cases[] = {
      {"vostrel.hst", "Cannot open output file vostrel.hst\n"},
      {"STATS.BBS", "Cannot open output file :STATS.BBS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    dir.write("vostrel.cfg", kConfig);
    dir.write("ACTIVITY.LOG", kLog);
    dir.write("vostrel.hst", encode_record(StatsRecord{}));
    dir.write("STATS.BBS", "old report\r\n");
    ASSERT_EQ(chmod(dir.file(c.file).c_str(), 0444), 0);
    const std::vector<std::string> before = dir.names();

    const RunResult check = run_in(dir, {"--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, on_board(dir, c.err));
    const RunResult run = run_in(dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, kAnalyserBanner + on_board(dir, c.err));
    // Both files as they were, whichever was refused.
    EXPECT_EQ(dir.read("vostrel.hst"), encode_record(StatsRecord{}));
    EXPECT_EQ(dir.read("STATS.BBS"), "old report\r\n");
    EXPECT_EQ(dir.names(), before);
  }
}

}  // namespace
}  // namespace vostrel::e2e
