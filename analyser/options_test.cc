/*
 * Feeds argument lists to parse_analyser_options and compares what comes back, one table of cases
 * per test. Accepted lists are judged by command, quiet and archive_dir, refused ones by kRefused
 * and the whole refusal text.
 */
#include "analyser/options.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// What each of vostrel's own options asks the run for, as vostrel(1) describes them.
TEST(AnalyserOptions, EachOptionAsksForItsRun) {
  struct Case {
    std::vector<std::string> args;
    AnalyserCommand command;
    bool quiet;
    std::string archive_dir;
  };
  // The usage and version texts are not compared here, only the command they come with. --archive
  // is taken both as two arguments and joined with '='.
  const Case cases[] = {
      {{}, AnalyserCommand::kRun, false, ""},
      {{"--quiet"}, AnalyserCommand::kRun, true, ""},
      {{"--archive", "/home/bbs/archive", "--quiet"},
       AnalyserCommand::kRun,
       true,
       "/home/bbs/archive"},
      {{"--check"}, AnalyserCommand::kCheck, false, ""},
      {{"--archive=a", "--check"}, AnalyserCommand::kCheck, false, "a"},
      {{"--report"}, AnalyserCommand::kReport, false, ""},
      {{"--quiet", "--report"}, AnalyserCommand::kReport, true, ""},
      {{"-h"}, AnalyserCommand::kHelp, false, ""},
      {{"--version"}, AnalyserCommand::kVersion, false, ""},
  };
  for (const Case& c : cases) {
    // The trace names the case by its first argument; the empty list has no args[0] to read, hence
    // the test before it.
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const AnalyserOptions options = parse_analyser_options(c.args);
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.archive_dir, c.archive_dir);
  }
}

// The editor's options and the modifiers out of place are refused by vostrel's own table.
TEST(AnalyserOptions, RefusesWhatItsTableDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // In the last case --quiet stands where DIR belongs: it is refused as a value, not taken as a
  // directory name or as the option.
  const Case cases[] = {
      {{"--export"},
       "vostrel: unknown argument '--export'; vostrel takes no arguments but --check, --report, "
       "--archive or --quiet (see vostrel --help)\n"},
      {{"--check", "--quiet"},
       "vostrel: '--quiet' does not go with '--check' (see vostrel --help)\n"},
      {{"--report", "--archive", "a"},
       "vostrel: '--archive' does not go with '--report' (see vostrel --help)\n"},
      {{"--archive", "--quiet"},
       "vostrel: '--archive' needs DIR after it, not '--quiet'; write ./--quiet for a directory "
       "of that name (see vostrel --help)\n"},
  };
  for (const Case& c : cases) {
    const AnalyserOptions options = parse_analyser_options(c.args);
    // The expected text is streamed out so that a failure tells which case it was.
    EXPECT_EQ(options.command, AnalyserCommand::kRefused) << c.text;
    EXPECT_EQ(options.text, c.text);
  }
}

}  // namespace
}  // namespace vostrel
