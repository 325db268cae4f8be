#include "viewer/args.h"

#include "console/command_line.h"

namespace vostrel {
namespace {

constexpr const char* kUsage =
    "Usage: vostview [--ansi | --png PREFIX | --html[=PAGE]] [FILE]\n"
    "       vostview --trend DIR [--csv]\n"
    "Shows a Wildcat display file as the board's callers see it: code page 437, the @XY@\n"
    "colour codes, @CLS@ and @PAUSE@. Without FILE, the report that vostrel.cfg in the\n"
    "current directory names.\n"
    "\n"
    "On a terminal the screens come one by one; at each pause any key goes on and q or\n"
    "Escape ends. Otherwise, and on a terminal smaller than 80x25 (through the pager), the\n"
    "text is written in UTF-8 without colours, screens separated by a form feed. NO_COLOR\n"
    "turns the colours off on a terminal.\n"
    "\n"
    "  --ansi         write the text with its colours as ANSI sequences, unpaged\n"
    "                 (for less -R)\n"
    "  --png PREFIX   write each screen as the picture PREFIX-1.png, PREFIX-2.png, ...\n"
    "                 (DIR/screen-1.png, ... when PREFIX is a directory or ends in /)\n"
    "                 and name each file written\n"
    "  --html[=PAGE]  write the screens as one web page to standard output, or to PAGE\n"
    "                 (replaced whole, never seen half written)\n"
    "  --trend DIR    what each run of vostrel --archive DIR added, a row a day (or a\n"
    "                 week, or a month), paged as the screens; corrections on rows apart\n"
    "  --csv          with --trend: one CSV row for each run and each correction\n"
    "  --link URL     with --html: the page links to the other page at URL (the\n"
    "                 report to the trend page, the trend page to the report)\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (one line on standard error),\n"
    "2 for an argument it does not take. See vostview(1).\n";

ViewArgs refused(const std::string& why) {
  ViewArgs parsed;
  parsed.command = ViewCommand::kRefused;
  parsed.text = "vostview: " + why + " (see vostview --help)\n";
  return parsed;
}

}  // namespace

ViewArgs parse_view_args(const std::vector<std::string>& args, const std::string& version) {
  ViewArgs parsed;
  bool options_ended = false;
  bool have_file = false;
  bool have_png = false;
  bool have_link = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool option = !options_ended && arg.size() > 1 && arg[0] == '-';
    if (option && (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-V")) {
      // An answer, alone on the line: anything beside it would be taken as a run.
      if (args.size() > 1) return refused(quoted_argument(arg) + " stands alone");
      parsed.command = arg == "--help" || arg == "-h" ? ViewCommand::kHelp : ViewCommand::kVersion;
      parsed.text = parsed.command == ViewCommand::kHelp ? kUsage : "vostview " + version + "\n";
      return parsed;
    }
    if (option && arg == "--") {
      options_ended = true;
    } else if (option && arg == "--ansi") {
      parsed.ansi = true;
    } else if (option && arg == "--png") {
      if (i + 1 >= args.size()) return refused("--png needs a PREFIX for the file names");
      if (have_png) return refused("--png given twice");
      parsed.png_prefix = args[++i];
      have_png = true;
      if (parsed.png_prefix.empty()) return refused("--png needs a PREFIX for the file names");
    } else if (option && (arg == "--html" || arg.rfind("--html=", 0) == 0)) {
      if (parsed.html) return refused("--html given twice");
      parsed.html = true;
      if (arg.size() > 6) {
        parsed.html_page = arg.substr(7);
        if (parsed.html_page.empty()) return refused("--html= needs the name of the PAGE");
      }
    } else if (option && (arg == "--trend" || arg.rfind("--trend=", 0) == 0)) {
      if (parsed.trend) return refused("--trend given twice");
      const bool joined = arg.size() > 7;
      if (!joined && i + 1 >= args.size()) return refused("'--trend' needs DIR after it");
      parsed.trend_dir = joined ? arg.substr(8) : args[++i];
      parsed.trend = true;
      if (parsed.trend_dir.empty())
        return refused("'--trend' needs DIR after it, not an empty one");
      // As vostrel --archive DIR takes it: an option word is an option that forgot its DIR.
      if (parsed.trend_dir[0] == '-') {
        return refused("'--trend' needs DIR after it, not " + quoted_argument(parsed.trend_dir) +
                       "; write ./" + without_controls(parsed.trend_dir) +
                       " for a directory of that name");
      }
    } else if (option && arg == "--csv") {
      if (parsed.csv) return refused("--csv given twice");
      parsed.csv = true;
    } else if (option && (arg == "--link" || arg.rfind("--link=", 0) == 0)) {
      if (have_link) return refused("--link given twice");
      if (arg.size() > 6) {
        parsed.link = arg.substr(7);
      } else if (i + 1 < args.size()) {
        parsed.link = args[++i];
      }
      have_link = true;
      if (parsed.link.empty()) return refused("--link needs the URL of the other page");
      // As --archive DIR: an option taken for the URL would be a mistake seen only on the web.
      if (parsed.link[0] == '-')
        return refused("--link " + quoted_argument(parsed.link) + " is an option, not a URL");
    } else if (option) {
      return refused("unknown argument " + quoted_argument(arg));
    } else if (have_file) {
      return refused("unexpected argument " + quoted_argument(arg) + "; one FILE at most");
    } else {
      parsed.file = arg;
      have_file = true;
    }
  }
  if (parsed.csv && !parsed.trend) return refused("--csv goes only with --trend DIR");
  if (parsed.trend && (parsed.ansi || have_png || have_file)) {
    return refused(std::string(parsed.ansi ? "--ansi"
                               : have_png  ? "--png"
                                           : "a FILE") +
                   " and --trend do not go together");
  }
  if (parsed.csv && parsed.html) return refused("--csv and --html do not go together");
  if (parsed.ansi && have_png) return refused("--ansi and --png do not go together");
  if (parsed.html && (parsed.ansi || have_png))
    return refused(std::string(parsed.ansi ? "--ansi" : "--png") +
                   " and --html do not go together");
  if (have_link && !parsed.html) return refused("--link goes with --html");
  return parsed;
}

}  // namespace vostrel
