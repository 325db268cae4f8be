// vostview's command line.
#pragma once

#include <string>
#include <vector>

namespace vostrel {

enum class ViewCommand {
  kShow,     // show the file (or the board's report)
  kHelp,     // --help, -h: usage on standard output, status 0
  kVersion,  // --version, -V: name and version on standard output, status 0
  kRefused,  // anything else: one line on standard error, status 2
};

struct ViewArgs {
  ViewCommand command = ViewCommand::kShow;
  std::string file;        // empty: the report named by the board's vostrel.cfg
  bool ansi = false;       // --ansi: text with colours, never paged
  std::string png_prefix;  // --png PREFIX: pictures instead of showing anything
  bool html = false;       // --html[=PAGE]: one web page instead of showing anything
  std::string html_page;   // PAGE; empty for standard output
  bool trend = false;      // --trend DIR: what each run of the archive DIR added
  std::string trend_dir;   // DIR
  bool csv = false;        // --csv (with --trend): one CSV row per run instead of the table
  std::string link;        // --link URL: the page links to the other page at URL
  std::string text;        // the usage, the version line or the refusal, ending in "\n"
};

// args are the arguments after the program name. "--" ends the options, so a file whose name
// begins with "-" can be named. The page of --html is named only as --html=PAGE: a word after
// --html is the FILE to show, as after the other options.
ViewArgs parse_view_args(const std::vector<std::string>& args, const std::string& version);

}  // namespace vostrel
