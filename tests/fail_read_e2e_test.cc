// Reading that goes wrong, end to end: a file the system will not read or open (the preload
// tests/fail_read.cc), and a document to import nested deeper than any history.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e_util.h"

namespace vostrel::e2e {
namespace {

// As the fault tests preload: the sanitizer's runtime must not insist on coming first.
std::vector<std::string> preloaded(const std::vector<std::string>& settings) {
  std::vector<std::string> argv = {"env", std::string("LD_PRELOAD=") + FAIL_READ_LIB,
                                   "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  argv.insert(argv.end(), settings.begin(), settings.end());
  return argv;
}

// Only the file named fails, as the system says: the viewer's one line carries the reason.
TEST(FailRead, TheViewerSaysWhyItCannotReadTheFileNamed) {
  TempDir dir;
  dir.write("SHOWN.BBS", "@CLS@Hello callers@PAUSE@");
  struct Case {
    std::vector<std::string> settings;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, 0, ""},
      {{"FAIL_READ_MATCH=OTHER.BBS", "FAIL_OPEN_MATCH=OTHER.BBS"}, 0, ""},
      {{"FAIL_READ_MATCH=SHOWN.BBS"},
       1,
       std::string("vostview: cannot read SHOWN.BBS: ") + std::strerror(EIO) + "\n"},
      {{"FAIL_READ_MATCH=SHOWN.BBS", "FAIL_READ_ERRNO=" + std::to_string(EISDIR)},
       1,
       std::string("vostview: cannot read SHOWN.BBS: ") + std::strerror(EISDIR) + "\n"},
      {{"FAIL_OPEN_MATCH=SHOWN.BBS"},
       1,
       std::string("vostview: cannot open SHOWN.BBS: ") + std::strerror(EACCES) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.settings));
    std::vector<std::string> argv = preloaded(c.settings);
    argv.insert(argv.end(), {VOSTVIEW_BIN, "SHOWN.BBS"});
    const RunResult r = test_support::run_command(argv, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("Hello callers") != std::string::npos, c.status == 0) << r.out;
  }
}

// Each read of a run and of the editor, failing as a disk does: one line with the run's own
// message, status 1, and the board exactly as it was (the history above all: a history that
// could not be read is never taken as zeros and saved).
TEST(FailRead, EveryReadOfARunAndOfTheEditorRefusesAndLeavesTheBoardAlone) {
  struct Case {
    std::vector<std::string> program;
    std::vector<std::string> settings;
    std::string err;  // after the banner, if any, and the board
  };
  const std::string eio = std::strerror(EIO);
  const std::string eacces = std::strerror(EACCES);
  const std::vector<std::string> vostrel = {VOSTREL_BIN, "--quiet"};
  const std::vector<std::string> archived = {VOSTREL_BIN, "--quiet", "--archive", "archive"};
  const std::vector<std::string> check = {VOSTREL_BIN, "--check"};
  const std::vector<std::string> report = {VOSTREL_BIN, "--report"};
  const std::vector<std::string> edit = {VOSTEDIT_BIN};
  const std::vector<std::string> exported = {VOSTEDIT_BIN, "--export", "out.json"};
  const std::vector<Case> cases = {
      {vostrel, {"FAIL_READ_MATCH=vostrel.cfg"}, "Cannot open output file :VOSTREL.CFG.\n"},
      {vostrel,
       {"FAIL_READ_MATCH=vostrel.hst"},
       "Cannot read input file vostrel.hst: " + eio + "\n"},
      {vostrel,
       {"FAIL_OPEN_MATCH=vostrel.hst"},
       "Cannot read input file vostrel.hst: " + eacces + "\n"},
      {vostrel,
       {"FAIL_READ_MATCH=ACTIVITY.002"},
       "Cannot read input file ACTIVITY.002: " + eio + "\n"},
      {vostrel, {"FAIL_OPEN_MATCH=ACTIVITY.001"}, "Cannot open input file.\n"},
      {archived,
       {"FAIL_READ_MATCH=vostrel.hst"},
       "Cannot read input file vostrel.hst: " + eio + "\n"},
      {archived,
       {"FAIL_READ_MATCH=ACTIVITY.LOG"},
       "Cannot read input file ACTIVITY.LOG: " + eio + "\n"},
      {check, {"FAIL_READ_MATCH=vostrel.hst"}, "Cannot read input file vostrel.hst: " + eio + "\n"},
      {check,
       {"FAIL_READ_MATCH=ACTIVITY.002"},
       "Cannot read input file ACTIVITY.002: " + eio + "\n"},
      {report,
       {"FAIL_READ_MATCH=vostrel.hst"},
       "Cannot read input file vostrel.hst: " + eio + "\n"},
      {edit, {"FAIL_READ_MATCH=vostrel.cfg"}, "Cannot open output file :OVSTREL.CFG.\n"},
      {edit, {"FAIL_READ_MATCH=vostrel.hst"}, "Cannot read input file vostrel.hst: " + eio + "\n"},
      {exported,
       {"FAIL_READ_MATCH=vostrel.hst"},
       "Cannot read input file vostrel.hst: " + eio + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.program) + " " + testing::PrintToString(c.settings));
    TempDir dir;
    copy_sample_board(dir);
    ASSERT_EQ(run(VOSTREL_BIN, dir, {"--quiet"}).status, 0);
    copy_sample_board(dir);  // the logs again, for a second night
    const auto before = snapshot(dir);
    std::vector<std::string> argv = preloaded(c.settings);
    argv.insert(argv.end(), c.program.begin(), c.program.end());
    // The editor gets its Enters; it must not reach a page.
    const RunResult r =
        test_support::run_command(argv, dir.path(), std::string(kEditorFields, '\r'));
    EXPECT_EQ(r.status, 1) << r.err;
    const size_t banner = r.err.starts_with(" Activity log analyser") ? r.err.find("\n\n") : 0;
    EXPECT_EQ(r.err.substr(banner == 0 ? 0 : banner + 2), on_board(dir, c.err));
    EXPECT_EQ(snapshot(dir), before);
    if (c.program == edit) {
      EXPECT_EQ(r.out, "") << "a page was shown";
    }
  }
}

// A million arrays one inside another, before the rest of a whole document: refused at the
// seventeenth level, under a stack of 1 MiB on which any recursion over the levels would
// overflow, and the history is left as it was.
TEST(DeepDocument, IsRefusedWithOneLineAndTheHistoryUnchanged) {
  TempDir dir;
  copy_sample_board(dir);
  ASSERT_EQ(run(VOSTREL_BIN, dir, {"--quiet"}).status, 0);
  const RunResult exported = run(VOSTEDIT_BIN, dir, {"--export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  ASSERT_EQ(exported.out.rfind("{\n", 0), 0u);
  const size_t levels = 1000000;
  // "{\"deep\": " is 9 bytes: the first bracket stands in column 10, the sixteenth in 25.
  dir.write("doc.json", "{\"deep\": " + std::string(levels, '[') + std::string(levels, ']') + "," +
                            exported.out.substr(1));
  const auto before = snapshot(dir);
  const RunResult r = test_support::run_command(
      {"prlimit", "--stack=1048576", VOSTEDIT_BIN, "--import", "doc.json"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vostedit: doc.json: line 1, column 25: nested too deep\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(snapshot(dir), before);
}

}  // namespace
}  // namespace vostrel::e2e
