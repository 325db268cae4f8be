#include "console/command_line.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

const ProgramSyntax kAnalyser{"vostrel", "Counts the logs.\n", true};
const ProgramSyntax kEditor{"vostedit", "Edits the history.\n", false};

TEST(CommandLine, NoArgumentsIsTheRun) {
  for (const ProgramSyntax& syntax : {kAnalyser, kEditor}) {
    const ParsedCommand parsed = parse_command_line(syntax, {});
    EXPECT_EQ(parsed.command, Command::kRun);
    EXPECT_EQ(parsed.text, "");
  }
}

TEST(CommandLine, HelpAndVersionInBothSpellings) {
  struct Case {
    const ProgramSyntax* syntax;
    std::string arg;
    Command command;
    std::string starts;
  };
  const Case cases[] = {
      {&kAnalyser, "--help", Command::kHelp, "Usage: vostrel [--check]\nCounts the logs.\n"},
      {&kAnalyser, "-h", Command::kHelp, "Usage: vostrel [--check]\nCounts the logs.\n"},
      {&kEditor, "--help", Command::kHelp, "Usage: vostedit\nEdits the history.\n"},
      {&kEditor, "-h", Command::kHelp, "Usage: vostedit\nEdits the history.\n"},
      {&kAnalyser, "--version", Command::kVersion, "vostrel " VOSTREL_PROJECT_VERSION "\n"},
      {&kAnalyser, "-V", Command::kVersion, "vostrel " VOSTREL_PROJECT_VERSION "\n"},
      {&kEditor, "--version", Command::kVersion, "vostedit " VOSTREL_PROJECT_VERSION "\n"},
      {&kEditor, "-V", Command::kVersion, "vostedit " VOSTREL_PROJECT_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.syntax->name) + " " + c.arg);
    const ParsedCommand parsed = parse_command_line(*c.syntax, {c.arg});
    EXPECT_EQ(parsed.command, c.command);
    EXPECT_EQ(parsed.text.rfind(c.starts, 0), 0u) << parsed.text;
  }
  EXPECT_EQ(parse_command_line(kAnalyser, {"-V"}).text, "vostrel " VOSTREL_PROJECT_VERSION "\n");
}

TEST(CommandLine, OnlyTheAnalyserHelpNamesCheck) {
  EXPECT_NE(parse_command_line(kAnalyser, {"-h"}).text.find("  --check "), std::string::npos);
  EXPECT_EQ(parse_command_line(kEditor, {"-h"}).text.find("--check"), std::string::npos);
}

TEST(CommandLine, CheckIsTheAnalysersAlone) {
  EXPECT_EQ(parse_command_line(kAnalyser, {"--check"}).command, Command::kCheck);
  const ParsedCommand editor = parse_command_line(kEditor, {"--check"});
  EXPECT_EQ(editor.command, Command::kRefused);
  EXPECT_EQ(editor.text,
            "vostedit: unknown argument '--check'; vostedit takes no arguments (see vostedit "
            "--help)\n");
}

TEST(CommandLine, AnythingElseIsRefusedInOneLine) {
  struct Case {
    const ProgramSyntax* syntax;
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {&kAnalyser,
       {"--dry-run"},
       "vostrel: unknown argument '--dry-run'; vostrel takes no arguments but --check (see "
       "vostrel --help)\n"},
      {&kEditor,
       {"--dry-run"},
       "vostedit: unknown argument '--dry-run'; vostedit takes no arguments (see vostedit "
       "--help)\n"},
      // Close to a known option is still not one.
      {&kAnalyser,
       {"--Check"},
       "vostrel: unknown argument '--Check'; vostrel takes no arguments but --check (see "
       "vostrel --help)\n"},
      {&kAnalyser,
       {"--help=all"},
       "vostrel: unknown argument '--help=all'; vostrel takes no arguments but --check (see "
       "vostrel --help)\n"},
      {&kEditor,
       {"-hV"},
       "vostedit: unknown argument '-hV'; vostedit takes no arguments (see vostedit --help)\n"},
      {&kEditor,
       {""},
       "vostedit: unknown argument ''; vostedit takes no arguments (see vostedit --help)\n"},
      {&kEditor,
       {"ACTIVITY.001"},
       "vostedit: unknown argument 'ACTIVITY.001'; vostedit takes no arguments (see vostedit "
       "--help)\n"},
      // A second argument, even a known one, is not taken.
      {&kAnalyser,
       {"--check", "ACTIVITY.001"},
       "vostrel: unexpected argument 'ACTIVITY.001' after '--check'; vostrel takes no "
       "arguments but --check (see vostrel --help)\n"},
      {&kEditor,
       {"--help", "--version"},
       "vostedit: unexpected argument '--version' after '--help'; vostedit takes no arguments "
       "(see vostedit --help)\n"},
      // Control bytes in an argument cannot reach the terminal.
      {&kAnalyser,
       {"\x1b[2J\x7f"},
       "vostrel: unknown argument '?[2J?'; vostrel takes no arguments but --check (see "
       "vostrel --help)\n"},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = parse_command_line(*c.syntax, c.args);
    EXPECT_EQ(parsed.command, Command::kRefused) << c.text;
    EXPECT_EQ(parsed.text, c.text);
  }
}

}  // namespace
}  // namespace vostrel
