/*
 * Declares the command line as a table and translates the parser's answer into AnalyserOptions.
 * The parser works from kSyntax; command_of then settles which command applies, and the modifiers
 * are copied over one by one. main acts on the result.
 */
#include "analyser/options.h"

#include "console/command_line.h"

namespace vostrel {

namespace {

// These ids tie the table to the code: the parser hands them back as the command or as a
// modifier's id, so a new option needs an entry here, a row in kOptions and a test below.
enum Option : int { kCheck, kReport, kArchive, kQuiet };

constexpr OptionSyntax kOptions[] = {
    {kCheck, "--check", Operand::kNone, "",
     "show what a run would read and write and warn about likely\n"
     "mistakes in the board's files; nothing is written"},
    {kReport, "--report", Operand::kNone, "",
     "write the report from the history alone: no log is read and\n"
     "the history is left as it is (after a correction)"},
    {kArchive, "--archive", Operand::kRequired, "DIR",
     "after a run, move every log it counted into a directory of\n"
     "its own under DIR (DIR/YYYY-MM-DD, then .2, .3 on the same\n"
     "day) with the history before the run and a manifest; a log\n"
     "counted before is refused. With --check: what became of the\n"
     "last --archive run",
     OptionRole::kModifier, kCheck, true},
    {kQuiet, "--quiet", Operand::kNone, "",
     "no banner and no progress lines; with --archive one line\n"
     "on success; also with --report. Warnings and errors still\n"
     "go to standard error",
     OptionRole::kModifier, kReport},
};

constexpr ProgramSyntax kSyntax{
    "vostrel",
    "Adds every activity log of the current directory (ACTIVITY.*) to the board's\n"
    "statistics in vostrel.hst and writes the report named on line 2 of vostrel.cfg.\n"
    "A log read twice is counted twice: move the logs away after a run, or let\n"
    "--archive DIR do it.\n"
    "Run vostrel --check first on a new board.\n",
    kOptions};

// The parse outcome is looked at first, and an option id counts only when it is kRun. With neither
// --check nor --report the answer is an ordinary run, so --quiet alone still gives kRun.
AnalyserCommand command_of(const ParsedCommand& parsed) {
  switch (parsed.parse) {
    case Parse::kHelp:
      return AnalyserCommand::kHelp;
    case Parse::kVersion:
      return AnalyserCommand::kVersion;
    case Parse::kRefused:
      return AnalyserCommand::kRefused;
    case Parse::kRun:
      break;
  }
  if (parsed.command == kCheck) return AnalyserCommand::kCheck;
  if (parsed.command == kReport) return AnalyserCommand::kReport;
  return AnalyserCommand::kRun;
}

}  // namespace

// For --check --archive DIR the command is kCheck and archive_dir is DIR; main passes that
// directory to run_check.
AnalyserOptions parse_analyser_options(const std::vector<std::string>& args) {
  const ParsedCommand parsed = parse_command_line(kSyntax, args);
  AnalyserOptions options;
  options.command = command_of(parsed);
  // Copied for every outcome: main prints it for help and version, and sends it to standard error
  // for a refusal.
  options.text = parsed.text;
  // A modifier that was not given leaves its field at the default from AnalyserOptions.
  for (const GivenModifier& modifier : parsed.modifiers) {
    if (modifier.id == kQuiet) options.quiet = true;
    if (modifier.id == kArchive) options.archive_dir = modifier.operand;
  }
  return options;
}

}  // namespace vostrel
