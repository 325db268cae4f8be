/*
 * Checks parse_command_line against small option tables made up here, comparing most refusals and
 * usage texts word for word, so a change of wording in the parser has to be made here too.
 * kAnalyser and kEditor have commands only, without and with operands; kPlain has no options;
 * kRunner adds modifiers. Most tests run a table of cases through one loop, so a new case is a new
 * row. The tables are shared and constant, and no test depends on another having run.
 */
#include "console/command_line.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// The ids the tables below give their options.
enum : int { kCheck, kReport, kArchive, kQuiet, kExport, kImport };

// The help of --check holds a newline, to show that a second line of help is indented under the
// first.
const OptionSyntax kAnalyserOptions[] = {
    {kCheck, "--check", Operand::kNone, "", "checks\nthe board"},
    {kReport, "--report", Operand::kNone, "", "writes the report"},
};
// "--export [FILE]" fills the 15 columns exactly and "--import FILE" falls short of them, so the
// two cover both layouts of the usage.
const OptionSyntax kEditorOptions[] = {
    {kExport, "--export", Operand::kOptional, "FILE", "writes the history"},
    {kImport, "--import", Operand::kRequired, "FILE", "reads the history"},
};
// A ProgramSyntax keeps a span over its options and not a copy, so the arrays must outlive it, as
// they do at namespace scope.
const ProgramSyntax kAnalyser{"vostrel", "Counts the logs.\n", kAnalyserOptions};
const ProgramSyntax kEditor{"vostedit", "Edits the history.\n", kEditorOptions};
// With no options at all, the usage has no brackets and a refusal ends at "takes no arguments".
const ProgramSyntax kPlain{"vostplain", "Takes nothing.\n", {}};
// The analyser's options with the two that change how its run goes.
const OptionSyntax kRunnerOptions[] = {
    {kCheck, "--check", Operand::kNone, "", "checks"},
    {kReport, "--report", Operand::kNone, "", "writes the report"},
    {kArchive, "--archive", Operand::kRequired, "DIR", "moves the logs", OptionRole::kModifier,
     kCheck, true},
    {kQuiet, "--quiet", Operand::kNone, "", "says less", OptionRole::kModifier, kReport},
};
// Each modifier goes with a different command, --archive with --check and --quiet with --report,
// so each command has one it accepts and one it refuses.
const ProgramSyntax kRunner{"vostrel", "Counts the logs.\n", kRunnerOptions};

TEST(CommandLine, NoArgumentsIsTheRun) {
  for (const ProgramSyntax& syntax : {kAnalyser, kEditor}) {
    const ParsedCommand parsed = parse_command_line(syntax, {});
    EXPECT_EQ(parsed.parse, Parse::kRun);
    // kCheck is 0, so a command left at zero would read as --check; kNoOption is -1 and cannot be
    // taken for it.
    EXPECT_EQ(parsed.command, kNoOption);
    EXPECT_EQ(parsed.text, "");
  }
}

TEST(CommandLine, HelpAndVersionInBothSpellings) {
  struct Case {
    const ProgramSyntax* syntax;
    std::string arg;
    Parse parse;
    // What the text must begin with. The rest of the usage is compared in
    // UsageListsEachOptionInItsColumn.
    std::string starts;
  };
  // The expected version is a macro joined into the literal, while the parser asks
  // build_version(); these rows fail if the two differ.
  const Case cases[] = {
      {&kAnalyser, "--help", Parse::kHelp,
       "Usage: vostrel [--check | --report]\nCounts the logs.\n"},
      {&kAnalyser, "-h", Parse::kHelp, "Usage: vostrel [--check | --report]\nCounts the logs.\n"},
      {&kEditor, "--help", Parse::kHelp,
       "Usage: vostedit [--export [FILE] | --import FILE]\nEdits the history.\n"},
      {&kEditor, "-h", Parse::kHelp,
       "Usage: vostedit [--export [FILE] | --import FILE]\nEdits the history.\n"},
      {&kAnalyser, "--version", Parse::kVersion, "vostrel " VOSTREL_PROJECT_VERSION "\n"},
      {&kAnalyser, "-V", Parse::kVersion, "vostrel " VOSTREL_PROJECT_VERSION "\n"},
      {&kEditor, "--version", Parse::kVersion, "vostedit " VOSTREL_PROJECT_VERSION "\n"},
      {&kEditor, "-V", Parse::kVersion, "vostedit " VOSTREL_PROJECT_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.syntax->name) + " " + c.arg);
    const ParsedCommand parsed = parse_command_line(*c.syntax, {c.arg});
    EXPECT_EQ(parsed.parse, c.parse);
    // rfind with position 0 can match at the start alone, so this is a test for a prefix.
    EXPECT_EQ(parsed.text.rfind(c.starts, 0), 0u) << parsed.text;
  }
  // The loop would let extra text after the version pass; this compares the whole line.
  EXPECT_EQ(parse_command_line(kAnalyser, {"-V"}).text, "vostrel " VOSTREL_PROJECT_VERSION "\n");
}

TEST(CommandLine, OnlyTheAnalyserHelpNamesCheck) {
  // The blanks around the word pick out the line in the list of options: in the first line of the
  // usage --check follows a bracket.
  EXPECT_NE(parse_command_line(kAnalyser, {"-h"}).text.find("  --check "), std::string::npos);
  // Searches for the bare word, so that --check may not turn up anywhere in the editor's usage.
  EXPECT_EQ(parse_command_line(kEditor, {"-h"}).text.find("--check"), std::string::npos);
}

// The same argument given to two programs: what is known depends on the table passed in, and the
// refusal names the options of that table.
TEST(CommandLine, CheckIsTheAnalysersAlone) {
  const ParsedCommand analyser = parse_command_line(kAnalyser, {"--check"});
  EXPECT_EQ(analyser.parse, Parse::kRun);
  EXPECT_EQ(analyser.command, kCheck);
  const ParsedCommand editor = parse_command_line(kEditor, {"--check"});
  EXPECT_EQ(editor.parse, Parse::kRefused);
  EXPECT_EQ(editor.text,
            "vostedit: unknown argument '--check'; vostedit takes no arguments but --export or "
            "--import (see vostedit "
            "--help)\n");
}

TEST(CommandLine, AnythingElseIsRefusedInOneLine) {
  struct Case {
    const ProgramSyntax* syntax;
    std::vector<std::string> args;
    std::string text;
  };
  // Rows with one argument expect "unknown argument"; those with two expect "unexpected argument"
  // and the argument before it. An empty argument is shown as '' and is refused like any other
  // unknown word, not taken for the plain run.
  const Case cases[] = {
      {&kAnalyser,
       {"--dry-run"},
       "vostrel: unknown argument '--dry-run'; vostrel takes no arguments but --check or --report "
       "(see "
       "vostrel --help)\n"},
      {&kEditor,
       {"--dry-run"},
       "vostedit: unknown argument '--dry-run'; vostedit takes no arguments but --export or "
       "--import (see vostedit "
       "--help)\n"},
      // Close to a known option is still not one.
      {&kAnalyser,
       {"--Check"},
       "vostrel: unknown argument '--Check'; vostrel takes no arguments but --check or --report "
       "(see "
       "vostrel --help)\n"},
      {&kAnalyser,
       {"--help=all"},
       "vostrel: unknown argument '--help=all'; vostrel takes no arguments but --check or --report "
       "(see "
       "vostrel --help)\n"},
      {&kEditor,
       {"-hV"},
       "vostedit: unknown argument '-hV'; vostedit takes no arguments but --export or --import "
       "(see vostedit --help)\n"},
      {&kEditor,
       {""},
       "vostedit: unknown argument ''; vostedit takes no arguments but --export or --import (see "
       "vostedit --help)\n"},
      {&kEditor,
       {"ACTIVITY.001"},
       "vostedit: unknown argument 'ACTIVITY.001'; vostedit takes no arguments but --export or "
       "--import (see vostedit "
       "--help)\n"},
      // A second argument, even a known one, is not taken.
      {&kAnalyser,
       {"--check", "ACTIVITY.001"},
       "vostrel: unexpected argument 'ACTIVITY.001' after '--check'; vostrel takes no "
       "arguments but --check or --report (see vostrel --help)\n"},
      {&kEditor,
       {"--help", "--version"},
       "vostedit: unexpected argument '--version' after '--help'; vostedit takes no arguments "
       "but --export or --import (see vostedit --help)\n"},
      // Control bytes in an argument cannot reach the terminal.
      {&kAnalyser,
       {"\x1b[2J\x7f"},
       "vostrel: unknown argument '?[2J?'; vostrel takes no arguments but --check or --report (see "
       "vostrel --help)\n"},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = parse_command_line(*c.syntax, c.args);
    // The expected text is printed on a failure, to tell which row it was.
    EXPECT_EQ(parsed.parse, Parse::kRefused) << c.text;
    EXPECT_EQ(parsed.text, c.text);
  }
}

// The operand must come back exactly as given. "-" has no meaning of its own to the parser and is
// handed on like a file name.
TEST(CommandLine, OperandsOfOptions) {
  struct Case {
    const ProgramSyntax* syntax;
    std::vector<std::string> args;
    int command;
    std::string operand;
  };
  // A bare "--export" gives the operand "", since FILE is optional. The row with two "=" shows
  // that the first one ends the option's name.
  const Case cases[] = {
      {&kEditor, {"--export"}, kExport, ""},
      {&kEditor, {"--export", "-"}, kExport, "-"},
      {&kEditor, {"--export", "night.json"}, kExport, "night.json"},
      // An operand is taken as it stands, even one that looks like an option.
      {&kEditor, {"--import", "--help"}, kImport, "--help"},
      {&kEditor, {"--import", "-"}, kImport, "-"},
      {&kAnalyser, {"--report"}, kReport, ""},
      // The value in the same argument, after "=", as getopt_long takes it.
      {&kEditor, {"--export=night.json"}, kExport, "night.json"},
      {&kEditor, {"--export=-"}, kExport, "-"},
      {&kEditor, {"--import=night.json"}, kImport, "night.json"},
      {&kEditor, {"--import=a=b.json"}, kImport, "a=b.json"},
      {&kEditor, {"--import=--help"}, kImport, "--help"},
  };
  for (const Case& c : cases) {
    // The number of arguments is part of the trace because several rows begin with the same word,
    // such as "--export" alone and "--export" with "-".
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    const ParsedCommand parsed = parse_command_line(*c.syntax, c.args);
    EXPECT_EQ(parsed.parse, Parse::kRun);
    EXPECT_EQ(parsed.command, c.command);
    EXPECT_EQ(parsed.operand, c.operand);
    // A run has nothing to print, so the text stays empty.
    EXPECT_EQ(parsed.text, "");
  }
}

TEST(CommandLine, OperandRefusals) {
  struct Case {
    const ProgramSyntax* syntax;
    std::vector<std::string> args;
    std::string text;
  };
  // A missing FILE and an empty one have different endings, ", not an empty one" for the second.
  // An option that takes no operand is refused a value even when nothing follows the "=".
  const Case cases[] = {
      {&kEditor, {"--import"}, "vostedit: '--import' needs FILE after it (see vostedit --help)\n"},
      {&kEditor,
       {"--export", "a.json", "b.json"},
       "vostedit: unexpected argument 'b.json' after 'a.json'; vostedit takes no arguments but "
       "--export or --import (see vostedit --help)\n"},
      {&kAnalyser,
       {"--report", "STATS.BBS"},
       "vostrel: unexpected argument 'STATS.BBS' after '--report'; vostrel takes no arguments "
       "but --check or --report (see vostrel --help)\n"},
      // A value after "=" is not the next argument: the one after it is refused.
      {&kEditor,
       {"--export=a.json", "b.json"},
       "vostedit: unexpected argument 'b.json' after '--export=a.json'; vostedit takes no "
       "arguments but --export or --import (see vostedit --help)\n"},
      {&kEditor,
       {"--import="},
       "vostedit: '--import' needs FILE after it, not an empty one (see vostedit --help)\n"},
      {&kEditor,
       {"--export="},
       "vostedit: '--export' needs FILE after it, not an empty one (see vostedit --help)\n"},
      {&kAnalyser,
       {"--check=yes"},
       "vostrel: '--check' takes no value, not '--check=yes' (see vostrel --help)\n"},
      {&kAnalyser,
       {"--report="},
       "vostrel: '--report' takes no value, not '--report=' (see vostrel --help)\n"},
      // Only a long option has a value after "=".
      {&kEditor,
       {"-h=1"},
       "vostedit: unknown argument '-h=1'; vostedit takes no arguments but --export or --import "
       "(see vostedit --help)\n"},
      {&kPlain,
       {"--check"},
       "vostplain: unknown argument '--check'; vostplain takes no arguments (see vostplain "
       "--help)\n"},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = parse_command_line(*c.syntax, c.args);
    EXPECT_EQ(parsed.parse, Parse::kRefused) << c.text;
    EXPECT_EQ(parsed.text, c.text);
    // In the row with "a.json" and "b.json" the parser has already stored "a.json" when it meets
    // the second name; the refusal must not hand that operand back.
    EXPECT_EQ(parsed.operand, "");
  }
}

// Compares the whole text once, with the lines for help and version and the exit statuses that
// each program gets.
TEST(CommandLine, UsageListsEachOptionInItsColumn) {
  // Two blanks, the option in 15 columns, the help; a longer option has its help below it.
  EXPECT_EQ(parse_command_line(kEditor, {"--help"}).text,
            "Usage: vostedit [--export [FILE] | --import FILE]\n"
            "Edits the history.\n"
            "\n"
            "  --export [FILE]\n"
            "                 writes the history\n"
            "  --import FILE  reads the history\n"
            "  -h, --help     show this help\n"
            "  -V, --version  show the version\n"
            "\n"
            "Exit status: 0 on success, 1 on a failure (one line on standard error),\n"
            "2 for an argument it does not take. See vostedit(1).\n");
  // The expected lines are 36, 17, 1, 24, 27 and 35 characters long with their newlines, 140 in
  // all. A change to any of them needs the number changed too.
  EXPECT_EQ(parse_command_line(kAnalyser, {"--help"}).text.substr(0, 140),
            "Usage: vostrel [--check | --report]\n"
            "Counts the logs.\n"
            "\n"
            "  --check        checks\n"
            "                 the board\n"
            "  --report       writes the report\n");
  // The name is followed directly by the newline, with no empty brackets, and the list starts at
  // -h.
  EXPECT_EQ(
      parse_command_line(kPlain, {"-h"}).text.rfind("Usage: vostplain\nTakes nothing.\n\n  -h", 0),
      0u);
}

TEST(ArgumentsAfterName, NoneWhenThereIsNotEvenAName) {
  // An argument vector may be empty, with the null pointer in the place of the name; nothing may
  // be read past it.
  const char* const empty[] = {nullptr};
  EXPECT_TRUE(arguments_after_name(0, empty).empty());
  const char* const name_only[] = {"vostview", nullptr};
  EXPECT_TRUE(arguments_after_name(1, name_only).empty());
  // Only the argc entries are copied, less the name, so the null pointer at the end never becomes
  // a string.
  const char* const two[] = {"vostview", "--html", "R.BBS", nullptr};
  EXPECT_EQ(arguments_after_name(3, two), (std::vector<std::string>{"--html", "R.BBS"}));
}

TEST(CommandLine, ModifiersStandBesideTheRunInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    int command;
    bool quiet;
    bool archive;
    std::string archive_dir;
  };
  // Covers the modifiers alone, together, and before and after the command they go with. Alone
  // they must leave the command at kNoOption, which is the plain run. "./--quiet" is accepted
  // because the test for an option word looks at the first character only.
  const Case cases[] = {
      {{"--quiet"}, kNoOption, true, false, ""},
      {{"--archive", "/home/bbs/archive"}, kNoOption, false, true, "/home/bbs/archive"},
      {{"--quiet", "--archive", "archive"}, kNoOption, true, true, "archive"},
      {{"--archive", "archive", "--quiet"}, kNoOption, true, true, "archive"},
      // A directory whose name begins with "-" is named with its path.
      {{"--archive", "./--quiet"}, kNoOption, false, true, "./--quiet"},
      {{"--check", "--archive", "a"}, kCheck, false, true, "a"},
      {{"--archive", "a", "--check"}, kCheck, false, true, "a"},
      {{"--check"}, kCheck, false, false, ""},
      {{"--report"}, kReport, false, false, ""},
      {{"--report", "--quiet"}, kReport, true, false, ""},
      {{"--quiet", "--report"}, kReport, true, false, ""},
      // DIR after "=", in the same argument.
      {{"--archive=/home/bbs/archive"}, kNoOption, false, true, "/home/bbs/archive"},
      {{"--quiet", "--archive=archive"}, kNoOption, true, true, "archive"},
      {{"--archive=archive", "--quiet"}, kNoOption, true, true, "archive"},
      {{"--check", "--archive=a"}, kCheck, false, true, "a"},
      {{"--archive=./-x"}, kNoOption, false, true, "./-x"},
      {{"--archive=a=b"}, kNoOption, false, true, "a=b"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Rows differ in order alone, so the trace joins all the arguments and not just the first.
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const ParsedCommand parsed = parse_command_line(kRunner, c.args);
    EXPECT_EQ(parsed.parse, Parse::kRun);
    EXPECT_EQ(parsed.command, c.command);
    bool quiet = false, archive = false;
    std::string archive_dir;
    // Gathers the modifiers by id, whatever their order, so this test does not check the order in
    // which they are returned.
    for (const GivenModifier& modifier : parsed.modifiers) {
      quiet = quiet || modifier.id == kQuiet;
      if (modifier.id == kArchive) {
        // Kept apart from the directory, so that a missing --archive can be told from one with an
        // empty operand.
        archive = true;
        archive_dir = modifier.operand;
      }
    }
    EXPECT_EQ(quiet, c.quiet);
    EXPECT_EQ(archive, c.archive);
    EXPECT_EQ(archive_dir, c.archive_dir);
    EXPECT_EQ(parsed.text, "");
  }
}

TEST(CommandLine, ModifierRefusals) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // Some rows fix which refusal wins when two could apply. "--archive --quiet" is a forgotten DIR
  // and not two modifiers, and "--archive= " without the blank is an empty DIR. Both spellings of
  // --archive count as the same option when it is given twice. The rows with --report and --check
  // refuse a modifier whether it stands before or after its command.
  const Case cases[] = {
      {{"--archive"}, "vostrel: '--archive' needs DIR after it (see vostrel --help)\n"},
      {{"--quiet", "--archive"}, "vostrel: '--archive' needs DIR after it (see vostrel --help)\n"},
      {{"--archive", ""},
       "vostrel: '--archive' needs DIR after it, not an empty one (see vostrel --help)\n"},
      // An option word where DIR goes is an option whose DIR was forgotten.
      {{"--archive", "--quiet"},
       "vostrel: '--archive' needs DIR after it, not '--quiet'; write ./--quiet for a directory "
       "of that name (see vostrel --help)\n"},
      {{"--check", "--archive", "-x"},
       "vostrel: '--archive' needs DIR after it, not '-x'; write ./-x for a directory of that "
       "name (see vostrel --help)\n"},
      {{"--quiet", "--quiet"}, "vostrel: '--quiet' given twice (see vostrel --help)\n"},
      {{"--archive", "a", "--archive", "b"},
       "vostrel: '--archive' given twice (see vostrel --help)\n"},
      {{"--archive="},
       "vostrel: '--archive' needs DIR after it, not an empty one (see vostrel --help)\n"},
      {{"--archive=-x"},
       "vostrel: '--archive' needs DIR after it, not '-x'; write ./-x for a directory of that "
       "name (see vostrel --help)\n"},
      {{"--quiet", "--archive=--quiet"},
       "vostrel: '--archive' needs DIR after it, not '--quiet'; write ./--quiet for a directory "
       "of that name (see vostrel --help)\n"},
      {{"--archive=a", "--archive", "b"},
       "vostrel: '--archive' given twice (see vostrel --help)\n"},
      {{"--quiet=1"}, "vostrel: '--quiet' takes no value, not '--quiet=1' (see vostrel --help)\n"},
      {{"--archive", "a", "--quiet="},
       "vostrel: '--quiet' takes no value, not '--quiet=' (see vostrel --help)\n"},
      {{"--report", "--archive=a"},
       "vostrel: '--archive' does not go with '--report' (see vostrel --help)\n"},
      {{"--quiet", "--check"},
       "vostrel: '--quiet' does not go with '--check' (see vostrel --help)\n"},
      {{"--archive", "a", "--report"},
       "vostrel: '--archive' does not go with '--report' (see vostrel --help)\n"},
      {{"--check", "--report"},
       "vostrel: unexpected argument '--report' after '--check'; vostrel takes no arguments but "
       "--check, --report, --archive or --quiet (see vostrel --help)\n"},
      {{"--quiet", "now"},
       "vostrel: unexpected argument 'now' after '--quiet'; vostrel takes no arguments but "
       "--check, --report, --archive or --quiet (see vostrel --help)\n"},
      {{"--quiet", "--help"},
       "vostrel: unexpected argument '--help' after '--quiet'; vostrel takes no arguments but "
       "--check, --report, --archive or --quiet (see vostrel --help)\n"},
      {{"--help", "--quiet"},
       "vostrel: unexpected argument '--quiet' after '--help'; vostrel takes no arguments but "
       "--check, --report, --archive or --quiet (see vostrel --help)\n"},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = parse_command_line(kRunner, c.args);
    // As the run is refused as a whole, a valid modifier before the bad argument does not save it:
    // "--quiet now" is refused although --quiet alone is a run.
    EXPECT_EQ(parsed.parse, Parse::kRefused) << c.text;
    EXPECT_EQ(parsed.text, c.text);
  }
}

TEST(CommandLine, UsageShowsModifiersApart) {
  const std::string usage = parse_command_line(kRunner, {"-h"}).text;
  // Cuts the text before the line for --help; what follows is the same for each program but for
  // its name, and is compared in UsageListsEachOptionInItsColumn. The list below the summary keeps
  // the table's order, commands and modifiers alike, while the first line sets the modifiers after
  // the commands.
  EXPECT_EQ(usage.substr(0, usage.find("  -h, --help")),
            "Usage: vostrel [--check | --report] [--archive DIR] [--quiet]\n"
            "Counts the logs.\n"
            "\n"
            "  --check        checks\n"
            "  --report       writes the report\n"
            "  --archive DIR  moves the logs\n"
            "  --quiet        says less\n");
}

}  // namespace
}  // namespace vostrel
