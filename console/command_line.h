// The command line of both programs: a run takes no arguments; --help and --version answer and
// touch nothing; vostrel also takes --check. Anything else is refused before the board is
// read, so a mistyped option never counts the logs a second time.
#pragma once

#include <string>
#include <vector>

namespace vostrel {

enum class Command {
  kRun,      // no arguments: the program's usual run
  kHelp,     // --help, -h: usage on standard output, status 0
  kVersion,  // --version, -V: name and version on standard output, status 0
  kCheck,    // --check (vostrel only): what a run would do, nothing written
  kRefused,  // anything else: one line on standard error, status 2
};

constexpr int kStatusBadArgument = 2;

struct ProgramSyntax {
  const char* name;     // "vostrel", "vostedit"
  const char* summary;  // what the program does, for the usage; lines ending in "\n"
  bool takes_check;     // --check is known
};

struct ParsedCommand {
  Command command = Command::kRun;
  std::string text;  // the usage, the version line or the refusal, each ending in "\n"
};

// args are the arguments after the program name.
ParsedCommand parse_command_line(const ProgramSyntax& syntax, const std::vector<std::string>& args);

// An argument as a refusal may echo it, in single quotes: a control byte becomes "?", so that
// an argument cannot drive the terminal that shows the refusal.
std::string quoted_argument(const std::string& arg);

// Writes the answer to --help or --version on standard output; the status says whether it got
// there (a closed or full output is a failure a script should see).
int print_answer(const std::string& text);

}  // namespace vostrel
