// The command line the programs share: a run takes no arguments; --help and --version answer
// and touch nothing; each program takes a few options of its own, from its own table, some
// choosing a command and some (modifiers) changing how a command runs. An option's value is the
// next argument or follows an "=" in the same one (--archive=DIR), as getopt_long takes them.
// Anything else is refused before the board is read, so a mistyped option never counts the
// logs a second time.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

constexpr int kStatusBadArgument = 2;

enum class Operand {
  kNone,
  kOptional,  // the next argument, when there is one
  kRequired,
};

// An option is either a command of its own (--check) or a modifier: an option that changes how
// a command runs instead of choosing one. A modifier may stand beside the plain run, the
// command named in its `also` and the other modifiers, in any order, each at most once; alone,
// modifiers are the plain run.
enum class OptionRole {
  kCommand,
  kModifier,
};

// No option: the plain run, or a modifier that goes with no command besides it.
constexpr int kNoOption = -1;

struct OptionSyntax {
  int id;            // the program's own number for the option, handed back by the parse
  const char* name;  // "--check"
  Operand operand = Operand::kNone;
  const char* operand_name = "";  // "FILE", shown in the usage
  // For the usage: lines without their newline, joined by "\n".
  const char* help = "";
  OptionRole role = OptionRole::kCommand;
  int also = kNoOption;  // a modifier: the id of the command that takes it besides the run
  // The operand names a directory: an empty one, or one beginning with "-" (an option word
  // after an option that forgot its operand), is refused.
  bool operand_is_a_directory = false;
};

struct ProgramSyntax {
  const char* name;     // "vostrel", "vostedit"
  const char* summary;  // what the program does, for the usage; lines ending in "\n"
  std::span<const OptionSyntax> options;  // besides --help and --version, in usage order
};

enum class Parse {
  kRun,      // no option, modifiers only, or an option that chose the command
  kHelp,     // --help, -h: usage on standard output, status 0
  kVersion,  // --version, -V: name and version on standard output, status 0
  kRefused,  // anything else: one line on standard error, status 2
};

struct GivenModifier {
  int id;               // its OptionSyntax::id
  std::string operand;  // as given; "" when it takes none
};

struct ParsedCommand {
  Parse parse = Parse::kRun;
  std::string text;         // the usage, the version line or the refusal, each ending in "\n"
  int command = kNoOption;  // the id of the option that chose the command; none for the run
  std::string operand;      // that option's operand as given; "" when it has none
  std::vector<GivenModifier> modifiers;  // in the order given
};

// args are the arguments after the program name. Each program keeps its table of options and
// what they mean beside its main (analyser/options.h, editor/options.h).
ParsedCommand parse_command_line(const ProgramSyntax& syntax, const std::vector<std::string>& args);

// text with every control byte as "?": what a message may echo of its input, so that the input
// cannot drive the terminal that shows it or break the message's one line.
std::string without_controls(std::string_view text);

// An argument as a refusal may echo it, in single quotes: a control byte becomes "?", so that
// an argument cannot drive the terminal that shows the refusal.
std::string quoted_argument(const std::string& arg);

// Writes the answer to --help or --version on standard output; the status says whether it got
// there (a closed or full output is a failure a script should see).
int print_answer(const std::string& text);

// The arguments after the program's name, as main receives them; none when argc is 0 (an
// execve with an empty argument vector, which older kernels pass on as it is).
std::vector<std::string> arguments_after_name(int argc, const char* const* argv);

}  // namespace vostrel
