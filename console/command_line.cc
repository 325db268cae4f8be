#include "console/command_line.h"

#include <cstdio>

#include "console/build_info.h"

namespace vostrel {

namespace {

std::string usage(const ProgramSyntax& syntax) {
  const std::string name = syntax.name;
  std::string text = "Usage: " + name + (syntax.takes_check ? " [--check]\n" : "\n");
  text += syntax.summary;
  text += "\n";
  if (syntax.takes_check) {
    text +=
        "  --check        show what a run would read and write and warn about likely\n"
        "                 mistakes in the board's files; nothing is written\n";
  }
  text +=
      "  -h, --help     show this help\n"
      "  -V, --version  show the version\n"
      "\n"
      "Exit status: 0 on success, 1 on a failure (one line on standard error),\n"
      "2 for an argument it does not take. See " +
      name + "(1).\n";
  return text;
}

std::string takes(const ProgramSyntax& syntax) {
  const std::string name = syntax.name;
  return std::string("; ") + name + " takes no arguments" +
         (syntax.takes_check ? " but --check" : "") + " (see " + name + " --help)\n";
}

}  // namespace

ParsedCommand parse_command_line(const ProgramSyntax& syntax,
                                 const std::vector<std::string>& args) {
  ParsedCommand parsed;
  if (args.empty()) return parsed;
  const std::string name = syntax.name;
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    parsed.command = Command::kHelp;
    parsed.text = usage(syntax);
  } else if (first == "--version" || first == "-V") {
    parsed.command = Command::kVersion;
    parsed.text = name + " " + build_version() + "\n";
  } else if (syntax.takes_check && first == "--check") {
    parsed.command = Command::kCheck;
  } else {
    parsed.command = Command::kRefused;
    parsed.text = name + ": unknown argument " + quoted_argument(first) + takes(syntax);
    return parsed;
  }
  if (args.size() > 1) {
    parsed.command = Command::kRefused;
    parsed.text = name + ": unexpected argument " + quoted_argument(args[1]) + " after " +
                  quoted_argument(first) + takes(syntax);
  }
  return parsed;
}

std::string quoted_argument(const std::string& arg) {
  std::string shown = "'";
  for (char c : arg) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return shown + "'";
}

int print_answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace vostrel
