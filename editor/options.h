// vostedit's command line: its options, their usage and what a parse of them asks for.
#pragma once

#include <string>
#include <vector>

namespace vostrel {

enum class EditorCommand {
  kRun,      // no arguments: the pages on the terminal
  kExport,   // --export [FILE]: the history as text
  kImport,   // --import FILE: the history from such a text
  kRestore,  // --restore FILE: the same over whatever the history now holds
  kHelp,     // --help, -h: usage on standard output, status 0
  kVersion,  // --version, -V: name and version on standard output, status 0
  kRefused,  // anything else: one line on standard error, status 2
};

struct EditorOptions {
  EditorCommand command = EditorCommand::kRun;
  std::string text;  // the usage, the version line or the refusal, each ending in "\n"
  std::string file;  // FILE as given; "" for --export without it
};

// args are the arguments after the program name.
EditorOptions parse_editor_options(const std::vector<std::string>& args);

}  // namespace vostrel
