// vostrel's command line: its options, their usage and what a parse of them asks for. The
// run takes --archive DIR and --quiet in any order, with --archive DIR also beside --check and
// --quiet beside --report.
#pragma once

#include <string>
#include <vector>

namespace vostrel {

enum class AnalyserCommand {
  kRun,      // no option but --archive and --quiet: the usual run
  kCheck,    // --check: what a run would do, nothing written
  kReport,   // --report: the report from the history alone
  kHelp,     // --help, -h: usage on standard output, status 0
  kVersion,  // --version, -V: name and version on standard output, status 0
  kRefused,  // anything else: one line on standard error, status 2
};

struct AnalyserOptions {
  AnalyserCommand command = AnalyserCommand::kRun;
  std::string text;         // the usage, the version line or the refusal, each ending in "\n"
  bool quiet = false;       // --quiet: no banner, no progress lines
  std::string archive_dir;  // --archive DIR; "" without it
};

// args are the arguments after the program name.
AnalyserOptions parse_analyser_options(const std::vector<std::string>& args);

}  // namespace vostrel
