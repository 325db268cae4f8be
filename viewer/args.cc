/*
 * Turns the words of the command line into a ViewArgs, or into a refusal of one line.
 * parse_view_args reads left to right once: option_of looks a word up in kOptions, and that
 * option's rule records it in the shared Reading, taking the following word as well when it needs
 * a value. A rule answers "" when content and the reason otherwise, and the first reason ends the
 * reading. Which options go together is judged only after the last word, so their order on the
 * line does not matter there.
 */
#include "viewer/args.h"

#include "console/command_line.h"

namespace vostrel {
namespace {

// Printed as it stands for --help. args_test.cc compares the first line word for word, so a change
// to that line needs the same change there.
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

// The command line as it is read: the words, where the reading stands, and what it found.
struct Reading {
  Reading(const std::vector<std::string>& words, const std::string& version_number)
      : args(words), version(version_number) {}

  // Both references point at the caller's objects, so a Reading must not outlive the
  // parse_view_args call that made it.
  const std::vector<std::string>& args;
  const std::string& version;
  size_t next = 0;  // the word after the one being read
  ViewArgs parsed;
  // ViewArgs has only strings for FILE, PREFIX and URL, no flag that they were given; these three
  // keep that for the checks on repeats and combinations.
  bool have_file = false;
  bool have_png = false;
  bool have_link = false;

  // The next word as the option's value; false when the line ends first.
  bool take_next(std::string* value) {
    // On false, *value keeps what it held, which take_link relies on.
    if (next >= args.size()) return false;
    *value = args[next++];
    return true;
  }
};

// An option word as written: "--name", or "--name=VALUE" for an option that takes that form.
struct OptionWord {
  explicit OptionWord(const std::string& word) : arg(word) {}

  const std::string& arg;
  bool joined = false;  // "--name=VALUE"
  std::string value;    // VALUE, when joined
};

// Each option's rule: it takes what it needs from the reading, or gives the refusal.
using OptionRule = std::string (*)(const OptionWord& word, Reading* reading);

// --help, -h, --version, -V: an answer, alone on the line, for anything beside it would be
// taken as a run.
std::string answer(const OptionWord& word, Reading* reading, ViewCommand command,
                   const std::string& text) {
  // Counts every word on the line, before and after this one, so "--help R.BBS" is refused. An
  // earlier unknown word is refused before this rule is reached.
  if (reading->args.size() > 1) return quoted_argument(word.arg) + " stands alone";
  reading->parsed.command = command;
  reading->parsed.text = text;
  return "";
}

std::string take_help(const OptionWord& word, Reading* reading) {
  return answer(word, reading, ViewCommand::kHelp, kUsage);
}

std::string take_version(const OptionWord& word, Reading* reading) {
  return answer(word, reading, ViewCommand::kVersion, "vostview " + reading->version + "\n");
}

// Has no check for a repeat: a second --ansi sets the same flag again and is accepted.
std::string take_ansi(const OptionWord&, Reading* reading) {
  reading->parsed.ansi = true;
  return "";
}

std::string take_png(const OptionWord&, Reading* reading) {
  constexpr const char* kNeedsPrefix = "--png needs a PREFIX for the file names";
  std::string prefix;
  // The value is taken before the check for a repeat, so a second --png at the end of the line is
  // told of the missing PREFIX, not of the repeat.
  if (!reading->take_next(&prefix)) return kNeedsPrefix;
  if (reading->have_png) return "--png given twice";
  reading->parsed.png_prefix = prefix;
  reading->have_png = true;
  return prefix.empty() ? kNeedsPrefix : "";
}

std::string take_html(const OptionWord& word, Reading* reading) {
  ViewArgs& parsed = reading->parsed;
  if (parsed.html) return "--html given twice";
  parsed.html = true;
  // Without "=" the next word is left unread, and parse_view_args then takes it as FILE or as
  // another option.
  if (!word.joined) return "";
  parsed.html_page = word.value;
  // "--html=" is refused because an empty html_page already stands for standard output.
  return parsed.html_page.empty() ? "--html= needs the name of the PAGE" : "";
}

std::string take_trend(const OptionWord& word, Reading* reading) {
  ViewArgs& parsed = reading->parsed;
  if (parsed.trend) return "--trend given twice";
  parsed.trend_dir = word.value;
  // word.value is empty unless joined, so trend_dir is filled here from the next word.
  // "--trend=DIR" skips this and leaves the next word alone, but goes through the same checks
  // below.
  if (!word.joined && !reading->take_next(&parsed.trend_dir)) return "'--trend' needs DIR after it";
  parsed.trend = true;
  const std::string& dir = parsed.trend_dir;
  if (dir.empty()) return "'--trend' needs DIR after it, not an empty one";
  // As vostrel --archive DIR takes it: an option word is an option that forgot its DIR.
  if (dir[0] == '-') {
    return "'--trend' needs DIR after it, not " + quoted_argument(dir) + "; write ./" +
           without_controls(dir) + " for a directory of that name";
  }
  return "";
}

std::string take_csv(const OptionWord&, Reading* reading) {
  if (reading->parsed.csv) return "--csv given twice";
  reading->parsed.csv = true;
  return "";
}

std::string take_link(const OptionWord& word, Reading* reading) {
  if (reading->have_link) return "--link given twice";
  std::string& link = reading->parsed.link;
  link = word.value;
  // The result can be ignored: when the line ends here, link is still empty and the check for an
  // empty URL below refuses it.
  if (!word.joined) reading->take_next(&link);
  reading->have_link = true;
  if (link.empty()) return "--link needs the URL of the other page";
  // As --archive DIR: an option taken for the URL would be a mistake seen only on the web.
  if (link[0] == '-') return "--link " + quoted_argument(link) + " is an option, not a URL";
  return "";
}

struct Option {
  // Written without the "="; option_of looks for that itself.
  std::string_view name;
  bool joins;  // also written "--name=VALUE"
  OptionRule take;
};

// A new option needs a row here and a rule above. The order of the rows does not matter, since a
// word must equal a name whole or go on with "=" right after it.
constexpr Option kOptions[] = {
    {"--help", false, take_help}, {"-h", false, take_help},      {"--version", false, take_version},
    {"-V", false, take_version},  {"--ansi", false, take_ansi},  {"--png", false, take_png},
    {"--html", true, take_html},  {"--trend", true, take_trend}, {"--csv", false, take_csv},
    {"--link", true, take_link},
};

// The option the word names, with its joined value; nullptr for none.
const Option* option_of(const std::string& arg, OptionWord* word) {
  for (const Option& option : kOptions) {
    if (arg == option.name) return &option;
    // The character after the name must be "=", so "--htmlx" names no option. "--html=a" gives the
    // value "a", and "--html=" gives an empty value with joined set, which the rule can tell from
    // plain "--html". Later "=" signs stay in the value. For a row that does not join, "--csv=x"
    // is an unknown argument.
    const bool joined = option.joins && arg.size() > option.name.size() &&
                        arg.compare(0, option.name.size(), option.name) == 0 &&
                        arg[option.name.size()] == '=';
    if (joined) {
      word->joined = true;
      word->value = arg.substr(option.name.size() + 1);
      return &option;
    }
  }
  return nullptr;
}

// The options that do not go together, once the whole line is read; "" when they all do.
std::string combination_refusal(const Reading& reading) {
  const ViewArgs& parsed = reading.parsed;
  // Comes first, so "--csv --html" without --trend is told that --trend is lacking, not that the
  // two clash.
  if (parsed.csv && !parsed.trend) return "--csv goes only with --trend DIR";
  // --html is not in this list, for a trend can be written as a page. When several of these clash
  // at once, --ansi is named before --png, and --png before a FILE.
  if (parsed.trend && (parsed.ansi || reading.have_png || reading.have_file)) {
    return std::string(parsed.ansi        ? "--ansi"
                       : reading.have_png ? "--png"
                                          : "a FILE") +
           " and --trend do not go together";
  }
  if (parsed.csv && parsed.html) return "--csv and --html do not go together";
  if (parsed.ansi && reading.have_png) return "--ansi and --png do not go together";
  if (parsed.html && (parsed.ansi || reading.have_png))
    return std::string(parsed.ansi ? "--ansi" : "--png") + " and --html do not go together";
  // Tested last, so with "--ansi --png p --link=t" the clash of --ansi and --png is reported and
  // not the link.
  if (reading.have_link && !parsed.html) return "--link goes with --html";
  return "";
}

// Starts from a fresh ViewArgs, so nothing that was read before the refusal reaches the caller;
// the rules may therefore store a value first and refuse it afterwards.
ViewArgs refused(const std::string& why) {
  ViewArgs parsed;
  parsed.command = ViewCommand::kRefused;
  parsed.text = "vostview: " + why + " (see vostview --help)\n";
  return parsed;
}

}  // namespace

ViewArgs parse_view_args(const std::vector<std::string>& args, const std::string& version) {
  Reading reading(args, version);
  bool options_ended = false;
  while (reading.next < args.size()) {
    // next moves on before the rule runs, so take_next hands out the word after the option, and
    // the loop does not see that word again.
    const std::string& arg = args[reading.next++];
    // A lone "-" is too short to be an option and is taken as FILE. After "--" every word is, so
    // "-- --html" shows a file of that name.
    const bool option = !options_ended && arg.size() > 1 && arg[0] == '-';
    if (option && arg == "--") {
      options_ended = true;
      continue;
    }
    if (option) {
      OptionWord word(arg);
      const Option* known = option_of(arg, &word);
      if (known == nullptr) return refused("unknown argument " + quoted_argument(arg));
      const std::string refusal = known->take(word, &reading);
      if (!refusal.empty()) return refused(refusal);
      // Only --help and --version change the command. They stand alone on the line, so no word or
      // combination is left to check.
      if (reading.parsed.command != ViewCommand::kShow) return reading.parsed;
    } else if (reading.have_file) {
      return refused("unexpected argument " + quoted_argument(arg) + "; one FILE at most");
    } else {
      reading.parsed.file = arg;
      reading.have_file = true;
    }
  }
  const std::string refusal = combination_refusal(reading);
  if (!refusal.empty()) return refused(refusal);
  return reading.parsed;
}

}  // namespace vostrel
