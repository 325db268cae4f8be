#include "console/command_line.h"

#include <cstdio>

#include "console/build_info.h"

namespace vostrel {

namespace {

// The usage's option column: two blanks, the option in 15 columns, its help.
constexpr size_t kOptionColumn = 15;
const std::string kHelpIndent(2 + kOptionColumn, ' ');

std::string spelled(const OptionSyntax& option) {
  std::string text = option.name;
  if (option.operand == Operand::kRequired) text += std::string(" ") + option.operand_name;
  if (option.operand == Operand::kOptional) text += std::string(" [") + option.operand_name + "]";
  return text;
}

std::string option_lines(const std::string& spelling, const std::string& help) {
  std::string text = "  " + spelling;
  if (spelling.size() < kOptionColumn)
    text += std::string(kOptionColumn - spelling.size(), ' ');
  else
    text += "\n" + kHelpIndent;
  for (char c : help) {
    text += c;
    if (c == '\n') text += kHelpIndent;
  }
  return text + "\n";
}

std::string usage(const ProgramSyntax& syntax) {
  const std::string name = syntax.name;
  std::string text = "Usage: " + name;
  for (size_t i = 0; i < syntax.options.size(); ++i)
    text += (i == 0 ? " [" : " | ") + spelled(syntax.options[i]);
  text += syntax.options.empty() ? "\n" : "]\n";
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

const OptionSyntax* find_option(const ProgramSyntax& syntax, const std::string& arg) {
  for (const OptionSyntax& option : syntax.options)
    if (arg == option.name) return &option;
  return nullptr;
}

}  // namespace

ParsedCommand parse_command_line(const ProgramSyntax& syntax,
                                 const std::vector<std::string>& args) {
  ParsedCommand parsed;
  if (args.empty()) return parsed;
  const std::string name = syntax.name;
  const std::string& first = args[0];
  size_t used = 1;
  if (first == "--help" || first == "-h") {
    parsed.command = Command::kHelp;
    parsed.text = usage(syntax);
  } else if (first == "--version" || first == "-V") {
    parsed.command = Command::kVersion;
    parsed.text = name + " " + build_version() + "\n";
  } else if (const OptionSyntax* option = find_option(syntax, first)) {
    parsed.command = option->command;
    if (option->operand != Operand::kNone && args.size() > 1) {
      parsed.operand = args[1];
      parsed.has_operand = true;
      used = 2;
    } else if (option->operand == Operand::kRequired) {
      parsed.command = Command::kRefused;
      parsed.text = name + ": " + quoted_argument(first) + " needs " + option->operand_name +
                    " after it (see " + name + " --help)\n";
      return parsed;
    }
  } else {
    parsed.command = Command::kRefused;
    parsed.text = name + ": unknown argument " + quoted_argument(first) + takes(syntax);
    return parsed;
  }
  if (args.size() > used) {
    parsed.command = Command::kRefused;
    parsed.text = name + ": unexpected argument " + quoted_argument(args[used]) + " after " +
                  quoted_argument(args[used - 1]) + takes(syntax);
    parsed.operand.clear();
    parsed.has_operand = false;
  }
  return parsed;
}

std::string without_controls(std::string_view text) {
  std::string shown;
  for (char c : text) {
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
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

std::vector<std::string> arguments_after_name(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace vostrel
