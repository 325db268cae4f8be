// The command line of both programs: a run takes no arguments; --help and --version answer and
// touch nothing; each program takes a few options of its own (vostrel --check and --report,
// vostedit --export, --import and --restore), and vostrel's run takes --archive DIR and --quiet in
// any order, with --archive DIR also beside --check and --quiet beside --report. An option's value
// is the next argument or follows an "=" in the same one (--archive=DIR), as getopt_long takes
// them. Anything else is refused before the board is read, so a mistyped option never counts
// the logs a second time.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

enum class Command {
  kRun,      // no arguments: the program's usual run
  kHelp,     // --help, -h: usage on standard output, status 0
  kVersion,  // --version, -V: name and version on standard output, status 0
  kCheck,    // --check (vostrel): what a run would do, nothing written
  kReport,   // --report (vostrel): the report from the history alone
  kExport,   // --export [FILE] (vostedit): the history as text
  kImport,   // --import FILE (vostedit): the history from such a text
  kRestore,  // --restore FILE (vostedit): the same over whatever the history now holds
  kRefused,  // anything else: one line on standard error, status 2
};

constexpr int kStatusBadArgument = 2;

enum class Operand {
  kNone,
  kOptional,  // the next argument, when there is one
  kRequired,
};

// An option that changes how a command runs instead of choosing one: it may stand beside
// the command's option and the other modifiers, in any order, each at most once.
enum class Modifier {
  kNone,     // the option chooses the command
  kQuiet,    // --quiet: no banner, no progress lines
  kArchive,  // --archive DIR: the logs counted are moved into DIR
};

struct OptionSyntax {
  const char* name;  // "--check"
  Command command;   // for a modifier: the command it goes with when it stands alone
  Operand operand = Operand::kNone;
  const char* operand_name = "";  // "FILE", shown in the usage
  // For the usage: lines without their newline, joined by "\n".
  const char* help = "";
  Modifier modifier = Modifier::kNone;
  // A modifier: the other command that takes it as well (--check for --archive); its own
  // command when there is none.
  Command also = Command::kRun;
};

struct ProgramSyntax {
  const char* name;     // "vostrel", "vostedit"
  const char* summary;  // what the program does, for the usage; lines ending in "\n"
  std::span<const OptionSyntax> options;  // besides --help and --version, in usage order
};

struct ParsedCommand {
  Command command = Command::kRun;
  std::string text;     // the usage, the version line or the refusal, each ending in "\n"
  std::string operand;  // the option's operand as given; "" when it has none
  bool has_operand = false;
  bool quiet = false;    // --quiet
  bool archive = false;  // --archive DIR, with DIR in archive_dir
  std::string archive_dir;
};

// args are the arguments after the program name.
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
