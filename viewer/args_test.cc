/*
 * Checks parse_view_args as a plain function from words to ViewArgs, without touching files or a
 * terminal. The first tests cover lines that are accepted, by the fields they fill and those they
 * leave empty; the last one holds a table of refused lines with their exact text. The wording of
 * the refusals is thus part of what is tested, and a change to a message in args.cc must be made
 * here too.
 */
#include "viewer/args.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vostrel {
namespace {

// The version is made up, so that the version test can only pass if the number comes from the
// argument.
ViewArgs parse(const std::vector<std::string>& args) {
  return parse_view_args(args, "9.8.7");
}

TEST(ViewArgs, ShowsAFileOrTheBoardsReport) {
  EXPECT_EQ(parse({}).command, ViewCommand::kShow);
  EXPECT_EQ(parse({}).file, "");
  const ViewArgs ansi = parse({"--ansi", "STATS.BBS"});
  EXPECT_TRUE(ansi.ansi);
  EXPECT_EQ(ansi.file, "STATS.BBS");
  // FILE comes before the option here and after it above: either order gives the same result.
  const ViewArgs png = parse({"R.BBS", "--png", "out/stats"});
  EXPECT_EQ(png.png_prefix, "out/stats");
  EXPECT_EQ(png.file, "R.BBS");
  // "--" itself is not kept as the file; it only makes the next word one.
  EXPECT_EQ(parse({"--", "-odd.bbs"}).file, "-odd.bbs");
  EXPECT_EQ(parse({"-"}).file, "-");
}

// The page is named only by the joined form. The two forms differ in one character, "--html
// STATS.BBS" and "--html=STATS.BBS", but the first reads that file and the second would write it.
TEST(ViewArgs, HtmlToStandardOutputOrToThePageNamedWithIt) {
  const ViewArgs out = parse({"--html"});
  EXPECT_EQ(out.command, ViewCommand::kShow);
  EXPECT_TRUE(out.html);
  EXPECT_EQ(out.html_page, "");
  EXPECT_EQ(out.file, "");
  // A word after --html is the file to show, as after --ansi.
  const ViewArgs shown = parse({"--html", "STATS.BBS"});
  EXPECT_TRUE(shown.html);
  EXPECT_EQ(shown.html_page, "");
  EXPECT_EQ(shown.file, "STATS.BBS");
  const ViewArgs page = parse({"STATS.BBS", "--html=/var/www/bbs/index.html"});
  EXPECT_TRUE(page.html);
  EXPECT_EQ(page.html_page, "/var/www/bbs/index.html");
  EXPECT_EQ(page.file, "STATS.BBS");
  EXPECT_FALSE(parse({}).html);
  // After "--" the word is a file name, so the html flag must stay off even though the word spells
  // the option.
  EXPECT_FALSE(parse({"--", "--html"}).html);
  EXPECT_EQ(parse({"--", "--html"}).file, "--html");
}

TEST(ViewArgs, TrendOfAnArchiveAsATableOrCsv) {
  // Both spellings must give the same result. The space in the directory's name shows that the
  // value is kept whole.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--trend", "arch ive"}, {"--trend=arch ive"}}) {
    const ViewArgs trend = parse(args);
    EXPECT_EQ(trend.command, ViewCommand::kShow);
    EXPECT_TRUE(trend.trend);
    EXPECT_EQ(trend.trend_dir, "arch ive");
    EXPECT_FALSE(trend.csv);
    EXPECT_EQ(trend.file, "");
  }
  // --csv comes before the --trend it depends on, which works because combinations are checked
  // after the last word. "./-odd" is the way to name a directory that begins with "-".
  const ViewArgs csv = parse({"--csv", "--trend", "./-odd"});
  EXPECT_TRUE(csv.csv);
  EXPECT_EQ(csv.trend_dir, "./-odd");
  EXPECT_FALSE(parse({}).trend);
}

TEST(ViewArgs, LinkToTheOtherPageInEitherForm) {
  // The word after --link is its value and only the one after that is FILE, so "R.BBS" must not
  // end up in link.
  const ViewArgs apart = parse({"--html=www/index.html", "--link", "trend.html", "R.BBS"});
  EXPECT_EQ(apart.command, ViewCommand::kShow);
  EXPECT_EQ(apart.link, "trend.html");
  EXPECT_EQ(apart.file, "R.BBS");
  // The value holds a second "="; only the first one, right after the name, separates.
  const ViewArgs joined = parse({"--link=../stats/trend.html?x=1&y", "--html"});
  EXPECT_EQ(joined.link, "../stats/trend.html?x=1&y");
  EXPECT_EQ(joined.file, "");
  EXPECT_EQ(parse({"--html"}).link, "");
}

TEST(ViewArgs, HelpAndVersion) {
  for (const char* arg : {"--help", "-h"}) {
    const ViewArgs help = parse({arg});
    EXPECT_EQ(help.command, ViewCommand::kHelp);
    // rfind from position 0 can match only at the start, so this compares the first line and
    // leaves the rest of the usage free to change.
    EXPECT_EQ(
        help.text.rfind("Usage: vostview [--ansi | --png PREFIX | --html[=PAGE]] [FILE]\n", 0), 0u);
  }
  for (const char* arg : {"--version", "-V"}) {
    EXPECT_EQ(parse({arg}).command, ViewCommand::kVersion);
    EXPECT_EQ(parse({arg}).text, "vostview 9.8.7\n");
  }
}

// Rows that look alike reach different checks. "--png" finds no next word while "--png" with ""
// finds an empty one, and both give the same line. "--link --html" takes "--html" as the URL and
// refuses it for its "-", so --html is never read as an option there. "--trend --csv" goes the
// same way. The escape character in "-x\x1b" must come out as "?", so that a refusal cannot send
// control codes to the terminal.
TEST(ViewArgs, RefusedWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--colour"}, "vostview: unknown argument '--colour' (see vostview --help)\n"},
      {{"-x\x1b"}, "vostview: unknown argument '-x?' (see vostview --help)\n"},
      {{"a", "b"}, "vostview: unexpected argument 'b'; one FILE at most (see vostview --help)\n"},
      {{"--png"}, "vostview: --png needs a PREFIX for the file names (see vostview --help)\n"},
      {{"--png", ""}, "vostview: --png needs a PREFIX for the file names (see vostview --help)\n"},
      {{"--png", "a", "--png", "b"}, "vostview: --png given twice (see vostview --help)\n"},
      {{"--ansi", "--png", "p"},
       "vostview: --ansi and --png do not go together (see vostview --help)\n"},
      {{"--help", "R.BBS"}, "vostview: '--help' stands alone (see vostview --help)\n"},
      {{"--html", "--html=a"}, "vostview: --html given twice (see vostview --help)\n"},
      {{"--html="}, "vostview: --html= needs the name of the PAGE (see vostview --help)\n"},
      {{"--html", "--ansi"},
       "vostview: --ansi and --html do not go together (see vostview --help)\n"},
      {{"--png", "p", "--html=x"},
       "vostview: --png and --html do not go together (see vostview --help)\n"},
      {{"--htmlx"}, "vostview: unknown argument '--htmlx' (see vostview --help)\n"},
      {{"--trend"}, "vostview: '--trend' needs DIR after it (see vostview --help)\n"},
      {{"--trend="},
       "vostview: '--trend' needs DIR after it, not an empty one (see vostview --help)\n"},
      {{"--trend", "--csv"},
       "vostview: '--trend' needs DIR after it, not '--csv'; write ./--csv for a directory of "
       "that name (see vostview --help)\n"},
      {{"--trend", "a", "--trend=b"}, "vostview: --trend given twice (see vostview --help)\n"},
      {{"--csv"}, "vostview: --csv goes only with --trend DIR (see vostview --help)\n"},
      {{"--trend", "a", "--csv", "--csv"}, "vostview: --csv given twice (see vostview --help)\n"},
      {{"--trend", "a", "STATS.BBS"},
       "vostview: a FILE and --trend do not go together (see vostview --help)\n"},
      {{"--trend", "a", "--ansi"},
       "vostview: --ansi and --trend do not go together (see vostview --help)\n"},
      {{"--png", "p", "--trend", "a"},
       "vostview: --png and --trend do not go together (see vostview --help)\n"},
      {{"--trend", "a", "--csv", "--html"},
       "vostview: --csv and --html do not go together (see vostview --help)\n"},
      {{"--link", "trend.html"}, "vostview: --link goes with --html (see vostview --help)\n"},
      {{"--ansi", "--link=t"}, "vostview: --link goes with --html (see vostview --help)\n"},
      {{"--html", "--link"},
       "vostview: --link needs the URL of the other page (see vostview --help)\n"},
      {{"--html", "--link="},
       "vostview: --link needs the URL of the other page (see vostview --help)\n"},
      {{"--link", "--html"},
       "vostview: --link '--html' is an option, not a URL (see vostview --help)\n"},
      {{"--html", "--link=a", "--link=b"}, "vostview: --link given twice (see vostview --help)\n"},
  };
  // The expected line is added to the first check because the command alone would not show which
  // row failed.
  for (const auto& c : cases) {
    const ViewArgs parsed = parse(c.args);
    EXPECT_EQ(parsed.command, ViewCommand::kRefused) << c.line;
    EXPECT_EQ(parsed.text, c.line);
  }
}

}  // namespace
}  // namespace vostrel
