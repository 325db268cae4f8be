/*
 * Turns vostedit's arguments into one EditorCommand with its text and FILE. The constant tables
 * describe the syntax to parse_command_line, which does the parsing; command_of then folds the
 * outcome and the chosen option into a single value. Text and operand pass through unaltered.
 */
#include "editor/options.h"

#include "console/command_line.h"

namespace vostrel {

namespace {

enum Option : int { kExport, kImport, kRestore };

constexpr OptionSyntax kOptions[] = {
    {kExport, "--export", Operand::kOptional, "FILE",
     "write the history as JSON to FILE (standard output without\n"
     "FILE or with -); no terminal needed"},
    {kImport, "--import", Operand::kRequired, "FILE",
     "save the history from such a JSON document (- for standard\n"
     "input); nothing is saved unless every field is right and\n"
     "the history is still the one it was exported from.\n"
     "Run vostrel --report afterwards to rewrite the report"},
    {kRestore, "--restore", Operand::kRequired, "FILE",
     "put back such a document (a backup) over whatever the\n"
     "history now holds, saying what it replaced"},
};

constexpr ProgramSyntax kSyntax{
    "vostedit",
    "Shows the board's statistics from vostrel.hst in the current directory on six\n"
    "80x25 pages and lets every number be corrected in place; Enter accepts each one,\n"
    "and the history is saved after the last. Ctrl-C leaves without saving. With\n"
    "standard output not a terminal, the pages are written as plain text.\n",
    kOptions};

EditorCommand command_of(const ParsedCommand& parsed) {
  // The outcome is settled first: help, version and refusal return here, so parsed.command is
  // consulted only for kRun.
  switch (parsed.parse) {
    case Parse::kHelp:
      return EditorCommand::kHelp;
    case Parse::kVersion:
      return EditorCommand::kVersion;
    case Parse::kRefused:
      return EditorCommand::kRefused;
    case Parse::kRun:
      break;
  }
  // An empty argument list ends in default and gives kRun. An Option added without a case here
  // would land there too.
  switch (parsed.command) {
    case kExport:
      return EditorCommand::kExport;
    case kImport:
      return EditorCommand::kImport;
    case kRestore:
      return EditorCommand::kRestore;
    default:
      return EditorCommand::kRun;
  }
}

}  // namespace

EditorOptions parse_editor_options(const std::vector<std::string>& args) {
  const ParsedCommand parsed = parse_command_line(kSyntax, args);
  // text and file are both strings, so exchanging these two initialisers would still compile.
  return {command_of(parsed), parsed.text, parsed.operand};
}

}  // namespace vostrel
