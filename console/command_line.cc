/*
 * Turns a program's option table and its arguments into a ParsedCommand, and builds the usage and
 * the refusals from that same table. parse_command_line answers help and version when they come
 * first and hands other arguments to parse_options, which walks them from left to right and
 * returns at the first it refuses. Whether the modifiers fit the command is settled after the
 * walk, since the command may come last. A refusal from parse_options starts from a fresh
 * ParsedCommand, so it carries no command, operand or modifier gathered before it.
 */
#include "console/command_line.h"

#include <algorithm>
#include <cstdio>

#include "console/build_info.h"

namespace vostrel {

namespace {

// The usage's option column: two blanks, the option in 15 columns, its help.
constexpr size_t kOptionColumn = 15;
// 17 blanks: where the help text begins, for its lines that have no option before them.
const std::string kHelpIndent(2 + kOptionColumn, ' ');

// The option with its operand as the usage shows it: "--import FILE" when required, "--export
// [FILE]" when optional.
std::string spelled(const OptionSyntax& option) {
  std::string text = option.name;
  if (option.operand == Operand::kRequired) text += std::string(" ") + option.operand_name;
  if (option.operand == Operand::kOptional) text += std::string(" [") + option.operand_name + "]";
  return text;
}

// A spelling of 15 characters or more puts its help on the next line, as no blank would be left
// between them: "--export [FILE]" is exactly 15, while "--import FILE" is 13 and gets two blanks.
std::string option_lines(const std::string& spelling, const std::string& help) {
  std::string text = "  " + spelling;
  if (spelling.size() < kOptionColumn)
    text += std::string(kOptionColumn - spelling.size(), ' ');
  else
    text += "\n" + kHelpIndent;
  // Each newline inside the help is followed by the indent. The last newline is added below, so a
  // help text that ended in one would leave a line of blanks.
  for (char c : help) {
    text += c;
    if (c == '\n') text += kHelpIndent;
  }
  return text + "\n";
}

// Goes over the options twice for the first line: the commands share one pair of brackets, as one
// excludes the others, and each modifier then gets its own. With no commands there are no brackets
// for them.
std::string usage(const ProgramSyntax& syntax) {
  const std::string name = syntax.name;
  std::string text = "Usage: " + name;
  size_t commands = 0;
  for (const OptionSyntax& option : syntax.options) {
    if (option.role == OptionRole::kModifier) continue;
    text += (commands++ == 0 ? " [" : " | ") + spelled(option);
  }
  if (commands > 0) text += "]";
  for (const OptionSyntax& option : syntax.options) {
    if (option.role == OptionRole::kModifier) text += " [" + spelled(option) + "]";
  }
  text += "\n";
  text += syntax.summary;
  text += "\n";
  for (const OptionSyntax& option : syntax.options)
    text += option_lines(spelled(option), option.help);
  text += option_lines("-h, --help", "show this help");
  text += option_lines("-V, --version", "show the version");
  text +=
      "\n"
      "Exit status: 0 on success, 1 on a failure (one line on standard error),\n"
      "2 for an argument it does not take. See " +
      name + "(1).\n";
  return text;
}

// The first option is tested for before the last, so a single one reads " but --check"; three read
// " but --a, --b or --c".
std::string takes(const ProgramSyntax& syntax) {
  const std::string name = syntax.name;
  std::string text = "; " + name + " takes no arguments";
  const size_t count = syntax.options.size();
  for (size_t i = 0; i < count; ++i) {
    text += i == 0 ? " but " : i + 1 == count ? " or " : ", ";
    text += syntax.options[i].name;
  }
  return text + " (see " + name + " --help)\n";
}

// Matches whole names, so the abbreviations getopt_long allows are unknown here. The pointer leads
// into the program's table, which lets parse_options compare options by address.
const OptionSyntax* find_option(const ProgramSyntax& syntax, const std::string& arg) {
  for (const OptionSyntax& option : syntax.options)
    if (arg == option.name) return &option;
  return nullptr;
}

ParsedCommand refused(const std::string& text) {
  ParsedCommand parsed;
  parsed.parse = Parse::kRefused;
  parsed.text = text;
  return parsed;
}

// "vostrel: <what> (see vostrel --help)".
ParsedCommand refused_see_help(const std::string& name, const std::string& what) {
  return refused(name + ": " + what + " (see " + name + " --help)\n");
}

std::string needs_operand(const std::string& arg, const char* operand_name, const char* tail) {
  return quoted_argument(arg) + " needs " + operand_name + " after it" + tail;
}

std::string does_not_go_with(const char* modifier, const char* command) {
  return quoted_argument(modifier) + " does not go with " + quoted_argument(command);
}

// An argument split as getopt_long reads it: "--archive=DIR" is the option "--archive" with
// its value in the same argument.
struct Spelling {
  std::string name;
  std::string value;
  bool has_value = false;
};

// Splits at the first "=", so "--import=a=b.json" has the value "a=b.json". An argument without
// "--" in front stays whole: "-h=1" is looked up as it is, and not found.
Spelling split_value(const std::string& arg) {
  const size_t equals = arg.find('=');
  if (arg.rfind("--", 0) != 0 || equals == std::string::npos) return {arg, "", false};
  return {arg.substr(0, equals), arg.substr(equals + 1), true};
}

// The arguments as options: at most one that chooses the command, modifiers beside it.
ParsedCommand parse_options(const ProgramSyntax& syntax, const std::vector<std::string>& args) {
  const std::string name = syntax.name;
  ParsedCommand parsed;
  const OptionSyntax* command = nullptr;
  std::vector<const OptionSyntax*> modifiers;
  for (size_t i = 0; i < args.size(); ++i) {
    const Spelling spelling = split_value(args[i]);
    const OptionSyntax* option = find_option(syntax, spelling.name);
    // A second command is refused here even when it repeats the first, with the same words as an
    // unknown argument.
    if (option == nullptr || (option->role == OptionRole::kCommand && command != nullptr)) {
      // args[i - 1] may be an operand already taken: for "--export a.json b.json" the refusal says
      // 'b.json' after 'a.json'.
      return refused(name + ": " +
                     (i == 0 ? "unknown argument " + quoted_argument(args[i])
                             : "unexpected argument " + quoted_argument(args[i]) + " after " +
                                   quoted_argument(args[i - 1])) +
                     takes(syntax));
    }
    // Tested before the operand is looked for, so a second "--archive" at the end is called given
    // twice, not short of its DIR.
    if (std::find(modifiers.begin(), modifiers.end(), option) != modifiers.end()) {
      return refused_see_help(name, quoted_argument(option->name) + " given twice");
    }
    // Comes before the test for an empty value: "--report=" is told that it takes no value, as it
    // has no operand name to ask for.
    if (spelling.has_value && option->operand == Operand::kNone) {
      return refused_see_help(
          name, quoted_argument(option->name) + " takes no value, not " + quoted_argument(args[i]));
    }
    // "--export=" is a value left out (an empty variable, most likely), not standard output.
    if (spelling.has_value && spelling.value.empty()) {
      return refused_see_help(
          name, needs_operand(option->name, option->operand_name, ", not an empty one"));
    }
    std::string operand = spelling.value;
    // The next argument is taken whatever it looks like, and ++i keeps the loop from reading it as
    // an option. An optional operand with nothing after it stays "".
    if (!spelling.has_value && option->operand != Operand::kNone) {
      if (i + 1 < args.size()) {
        operand = args[++i];
      } else if (option->operand == Operand::kRequired) {
        return refused_see_help(name, needs_operand(option->name, option->operand_name, ""));
      }
    }
    // An empty value after "=" has been refused above; this catches an empty argument of its own,
    // as in --archive "".
    if (option->operand_is_a_directory) {
      if (operand.empty()) {
        return refused_see_help(
            name, needs_operand(option->name, option->operand_name, ", not an empty one"));
      }
      // An option word after it is an option forgotten its operand ("--archive --quiet"), not
      // a directory to make; a directory of such a name is still named as ./-name.
      if (operand[0] == '-') {
        return refused_see_help(
            name, needs_operand(option->name, option->operand_name,
                                (", not " + quoted_argument(operand) + "; write ./" +
                                 without_controls(operand) + " for a directory of that name")
                                    .c_str()));
      }
    }
    if (option->role == OptionRole::kCommand) {
      command = option;
      parsed.command = option->id;
      parsed.operand = operand;
    } else {
      modifiers.push_back(option);
      parsed.modifiers.push_back({option->id, operand});
    }
  }
  // Alone, modifiers are the plain run, which takes every one of them.
  if (command == nullptr) return parsed;
  // kNoOption is -1, so a modifier that leaves `also` alone fits no command as long as the table's
  // ids are not negative.
  for (const OptionSyntax* modifier : modifiers) {
    if (modifier->also != command->id)
      return refused_see_help(name, does_not_go_with(modifier->name, command->name));
  }
  return parsed;
}

}  // namespace

// Help and version count only as the first argument: "--quiet --help" goes to parse_options, which
// knows no --help and refuses it.
ParsedCommand parse_command_line(const ProgramSyntax& syntax,
                                 const std::vector<std::string>& args) {
  ParsedCommand parsed;
  if (args.empty()) return parsed;
  const std::string name = syntax.name;
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    parsed.parse = Parse::kHelp;
    parsed.text = usage(syntax);
  } else if (first == "--version" || first == "-V") {
    parsed.parse = Parse::kVersion;
    parsed.text = name + " " + build_version() + "\n";
  } else {
    return parse_options(syntax, args);
  }
  // Reached for help and version alone. Anything after them replaces the text just built with a
  // refusal.
  if (args.size() > 1) {
    parsed.parse = Parse::kRefused;
    parsed.text = name + ": unexpected argument " + quoted_argument(args[1]) + " after " +
                  quoted_argument(first) + takes(syntax);
  }
  return parsed;
}

std::string without_controls(std::string_view text) {
  std::string shown;
  for (char c : text) {
    // Where plain char is signed, a byte from 0x80 up would be negative, count as below 0x20 and
    // turn into "?". Cast to unsigned, the bytes of UTF-8 text pass through.
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return shown;
}

std::string quoted_argument(const std::string& arg) {
  return "'" + without_controls(arg) + "'";
}

int print_answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // stdout may hold the text in its buffer, so a full disk can show first at the flush; ferror
  // also catches a write that failed before it.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

std::vector<std::string> arguments_after_name(int argc, const char* const* argv) {
  // With argc 0 the range below would begin after its end.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace vostrel
