// vostview end to end: the sample board's report piped, in a real terminal (tmux, 80x25)
// and as pictures; bad input and bad arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "tests/e2e_util.h"
#include "tests/editor_terminal.h"
#include "tests/support/png_picture.h"

namespace vostrel::e2e {
namespace {

#ifdef VOSTREL_ADDRESS_SANITIZED
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif

namespace fs = std::filesystem;
using testing_util::cell_colours;
using testing_util::kVga;
using testing_util::read_png;
using testing_util::Rgb;

// Runs vostview with args in dir, standard output and error piped.
RunResult view(const TempDir& dir, std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), VOSTVIEW_BIN);
  return test_support::run_command(args, dir.path(), input);
}

// A copy of the sample board with the report the built vostrel writes, STATS.BBS.
void set_up_sample(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(std::string(EXAMPLES_DIR) + "/board"))
    dir.write(entry.path().filename().string(), read_file(entry.path().string()));
  const RunResult analysed = run_program(VOSTREL_BIN, dir.path());
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  ASSERT_TRUE(dir.exists("STATS.BBS"));
}

// The rows of each screen of a report, straight from its bytes: the text from a screen's
// clear to its pause without the colour codes, each line cut into rows of 80 columns. A PC
// moves to the next row as soon as column 80 is written, so a line of exactly 80 columns is
// followed by an empty row (the sample's transfer rates of 1000 and more fill "%3ld" fields
// with four digits and make one). Trailing empty rows are not part of the screen.
std::vector<std::vector<std::string>> report_screens(const std::string& report) {
  std::vector<std::vector<std::string>> screens;
  size_t start = 0;
  for (size_t pause; (pause = report.find("@PAUSE@", start)) != std::string::npos;
       start = pause + 7) {
    std::string text = report.substr(start, pause - start);
    const size_t clear = text.rfind("@CLS@");
    if (clear != std::string::npos) text.erase(0, clear + 5);
    text = std::regex_replace(text, std::regex("@[0-9A-F][0-9A-F]@|\r"), std::string());
    std::vector<std::string> rows;
    size_t from = 0;
    while (from < text.size()) {
      size_t nl = text.find('\n', from);
      if (nl == std::string::npos) nl = text.size();
      const std::string line = text.substr(from, nl - from);
      size_t column = 0;
      do {
        rows.push_back(to_utf8(line.substr(column, 80)));
        column += 80;
      } while (column <= line.size());
      from = nl + 1;
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    screens.push_back(rows);
  }
  return screens;
}

// The colours of a terminal cell, as SGR numbers: 39 and 49 for the terminal's defaults.
struct Sgr {
  int fg = 39;
  int bg = 49;
  bool operator==(const Sgr&) const = default;
};

// Reads tmux's capture with escapes (capture-pane -e) into the colours of every cell, row by
// row; the attributes run on from one row to the next as in the capture.
std::vector<std::vector<Sgr>> colours_of(const std::string& capture) {
  std::vector<std::vector<Sgr>> rows(1);
  Sgr current;
  for (size_t i = 0; i < capture.size();) {
    const auto c = static_cast<unsigned char>(capture[i]);
    if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      const size_t end = capture.find('m', i);
      std::string params = capture.substr(i + 2, end - i - 2);
      size_t from = 0;
      do {
        const size_t semi = params.find(';', from);
        const std::string p = params.substr(from, semi == std::string::npos ? semi : semi - from);
        const int n = p.empty() ? 0 : std::stoi(p);
        if (n == 0) current = Sgr{};
        if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) current.fg = n;
        if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) current.bg = n;
        from = semi == std::string::npos ? params.size() + 1 : semi + 1;
      } while (from <= params.size());
      i = end + 1;
    } else if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else {
      rows.back().push_back(current);
      // One cell for each UTF-8 character: every glyph of code page 437 is one column wide.
      ++i;
      while (i < capture.size() && (static_cast<unsigned char>(capture[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return rows;
}

// The column (0-based, in cells) where text stands in a row of UTF-8 text.
size_t cell_column(const std::string& row, const std::string& text) {
  const size_t at = row.find(text);
  if (at == std::string::npos) return std::string::npos;
  size_t cells = 0;
  for (size_t i = 0; i < at; ++i) cells += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
  return cells;
}

constexpr const char* kPrompt = "-- more (q ends) --";
// The sample board's colours (examples/board/vostrel.cfg): background 1, frame 11, title 14,
// labels 7, numbers 15; as the terminal's SGR numbers.
constexpr Sgr kFrameSgr = {96, 44};   // light cyan on blue
constexpr Sgr kNumberSgr = {97, 44};  // white on blue

// --- Not a terminal ---------------------------------------------------------------------

TEST(ViewerPiped, TheSampleReportAsTextWithAFormFeedBetweenItsSixScreens) {
  TempDir dir;
  set_up_sample(dir);
  const auto screens = report_screens(dir.read("STATS.BBS"));
  ASSERT_EQ(screens.size(), 6u);
  std::string expected;
  for (size_t s = 0; s < screens.size(); ++s) {
    if (s > 0) expected += '\f';
    for (const auto& line : screens[s]) expected += line + "\n";
  }
  const RunResult shown = view(dir, {});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.out, expected);
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  // The same file named, from elsewhere.
  const RunResult named = view(dir, {dir.file("STATS.BBS")});
  EXPECT_EQ(named.out, expected);
}

TEST(ViewerPiped, AnsiKeepsTheColours) {
  TempDir dir;
  set_up_sample(dir);
  const RunResult shown = view(dir, {"--ansi"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Screen 1, row 1: the frame's corner, then the title, in their colours.
  EXPECT_EQ(shown.out.rfind("\x1b[96;44m╔═[\x1b[93;44m Statistics for \x1b[96;44m]═", 0), 0u)
      << shown.out.substr(0, 80);
  EXPECT_NE(shown.out.find(":\x1b[97;44m      10     \x1b[96;44m│"), std::string::npos);
  EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\f'), 5);
  // Asked for by name, the colours stay even with NO_COLOR set.
  const RunResult asked =
      test_support::run_command({"env", "NO_COLOR=1", VOSTVIEW_BIN, "--ansi"}, dir.path());
  EXPECT_EQ(asked.out, shown.out);
}

TEST(ViewerPiped, BadInputIsShownAsItStands) {
  TempDir dir;
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  const struct {
    const char* name;
    std::string bytes;
    std::string out;
  } cases[] = {
      {"lone", "@", "@\n"},
      {"open", "@1", "@1\n"},
      {"split", "@1\r\nE@ @PAUSE", "@1\nE@ @PAUSE\n"},
      {"wide", std::string(1000, 'w'), ""},
      {"binary", garbage, ""},
  };
  for (const auto& c : cases) {
    dir.write(c.name, c.bytes);
    const RunResult shown = view(dir, {c.name});
    EXPECT_EQ(shown.status, 0) << c.name << ": " << shown.err;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << c.name;
    if (!c.out.empty()) {
      EXPECT_EQ(shown.out, c.out) << c.name;
    }
    const RunResult drawn = view(dir, {"--png", dir.file(std::string(c.name) + "-shot"), c.name});
    EXPECT_EQ(drawn.status, 0) << c.name << ": " << drawn.err;
  }
  // 1000 columns: twelve full rows and one of 40, within one screen.
  const RunResult wide = view(dir, {"wide"});
  EXPECT_EQ(wide.out, [] {
    std::string rows;
    for (int r = 0; r < 12; ++r) rows += std::string(80, 'w') + "\n";
    return rows + std::string(40, 'w') + "\n";
  }());
}

TEST(ViewerPiped, FailuresAreOneLine) {
  TempDir dir;
  RunResult r = view(dir, {"MISSING.BBS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vostview: cannot open MISSING.BBS: No such file or directory\n");
  EXPECT_EQ(r.out, "");
  r = view(dir, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vostview: cannot open vostrel.cfg: No such file or directory (name the file to show, "
            "or run vostview in the board's directory)\n");
  dir.write("VOSTREL.CFG", "Board\r\nREPORT.BBS\r\n");
  r = view(dir, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vostview: cannot open REPORT.BBS: No such file or directory\n");
  r = view(dir, {"--colour"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vostview: unknown argument '--colour' (see vostview --help)\n");
  dir.write("R.BBS", "@CLS@x@PAUSE@");
  r = view(dir, {"--png", dir.file("no/such/dir/shot"), "R.BBS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vostview: cannot write " + dir.file("no/such/dir/shot") +
                       "-1.png: No such file or directory\n");
  EXPECT_EQ(r.out, "");
}

TEST(ViewerPiped, WhatIsNotARegularFileIsRefusedAtOnceAndSoIsAFileTooLarge) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("FIFO.BBS").c_str(), 0644), 0);
  ASSERT_EQ(symlink("FIFO.BBS", dir.file("LINK.BBS").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("DIR.BBS").c_str(), 0755), 0);
  dir.write("LIMIT.BBS", std::string(4 << 20, 'x'));
  dir.write("OVER.BBS", std::string((4 << 20) + 1, 'x'));
  ASSERT_EQ(symlink("LIMIT.BBS", dir.file("TO-LIMIT.BBS").c_str()), 0);
  const struct {
    const char* file;
    const char* err;  // empty: shown
  } cases[] = {
      {"FIFO.BBS", "vostview: FIFO.BBS is not a regular file\n"},
      {"LINK.BBS", "vostview: LINK.BBS is not a regular file\n"},
      {"/dev/zero", "vostview: /dev/zero is not a regular file\n"},
      {"DIR.BBS", "vostview: cannot read DIR.BBS: Is a directory\n"},
      {"OVER.BBS", "vostview: OVER.BBS is too large for a display file (over 4 MiB)\n"},
      {"LIMIT.BBS", ""},
      {"TO-LIMIT.BBS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Short of the usual limit: a run that waits for a writer on the FIFO is the fault.
    const RunResult r = test_support::run_command({VOSTVIEW_BIN, c.file}, dir.path(), "", 30);
    EXPECT_FALSE(r.killed);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, std::string(c.err).empty() ? 0 : 1);
    if (!std::string(c.err).empty()) {
      EXPECT_EQ(r.out, "");
    }
  }
  // 4 MiB of x: 80 to a row, and the 64 left over on the last.
  const RunResult limit = view(dir, {"LIMIT.BBS"});
  EXPECT_EQ(limit.out.size(), (4u << 20) / 80 * 81 + (4u << 20) % 80 + 1);
}

// Started with an empty argument vector, not even its own name, as execve allows: it runs as
// without arguments.
TEST(ViewerPiped, NoArgumentsAtAllNotEvenTheName) {
  TempDir dir;
  const RunResult r = test_support::run_without_arguments(VOSTVIEW_BIN, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vostview: cannot open vostrel.cfg: No such file or directory (name the file to show, "
            "or run vostview in the board's directory)\n");
}

TEST(ViewerPiped, HelpAndVersion) {
  TempDir dir;
  RunResult r = view(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: vostview [--ansi | --png PREFIX | --html[=PAGE]] [FILE]\n", 0), 0u);
  r = view(dir, {"-V"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("vostview [0-9]+\\.[0-9]+(\\.[0-9]+)?\n")))
      << r.out;
}

// --- Pictures ---------------------------------------------------------------------------

TEST(ViewerPictures, SixScreensOfTheSampleReport) {
  TempDir dir;
  set_up_sample(dir);
  const auto screens = report_screens(dir.read("STATS.BBS"));
  ASSERT_EQ(screens.size(), 6u);
  const RunResult drawn = view(dir, {"--png", "shot"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.out, "shot-1.png\nshot-2.png\nshot-3.png\nshot-4.png\nshot-5.png\nshot-6.png\n");
  EXPECT_FALSE(dir.exists("shot-7.png"));
  for (size_t s = 0; s < screens.size(); ++s) {
    const std::string name = "shot-" + std::to_string(s + 1) + ".png";
    const auto picture = read_png(dir.read(name));
    ASSERT_TRUE(picture.ok) << name;
    EXPECT_EQ(picture.width, 640) << name;
    EXPECT_EQ(picture.height, 16 * static_cast<int>(screens[s].size())) << name;
    // The top left corner of the frame: light cyan glyph on blue.
    auto corner = cell_colours(picture, 0, 0);
    std::sort(corner.begin(), corner.end());
    EXPECT_EQ(corner, (std::vector<Rgb>{kVga[1], kVga[11]})) << name;
    // Row 2, column 2: a blank inside the frame, all background blue.
    EXPECT_EQ(cell_colours(picture, 1, 1), std::vector<Rgb>{kVga[1]}) << name;
  }
}

TEST(ViewerPictures, APrefixThatNamesADirectoryGetsScreenNames) {
  TempDir dir;
  dir.write("R.BBS", "@CLS@one@PAUSE@@CLS@two@PAUSE@");
  ASSERT_EQ(mkdir(dir.file("web").c_str(), 0755), 0);
  for (const char* prefix : {"web", "web/"}) {
    const RunResult drawn = view(dir, {"--png", prefix, "R.BBS"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "web/screen-1.png\nweb/screen-2.png\n") << prefix;
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"R.BBS", "web"}));
  EXPECT_TRUE(read_png(dir.read("web/screen-2.png")).ok);
  // A trailing "/" names a directory, even one that is not there: no "-1.png" beside it.
  const RunResult missing = view(dir, {"--png", "none/", "R.BBS"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "vostview: cannot write none/screen-1.png: No such file or directory\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"R.BBS", "web"}));
}

// --- As a web page ----------------------------------------------------------------------

TEST(ViewerPage, ToStandardOutputOrReplacingThePageWhole) {
  TempDir dir;
  set_up_sample(dir);
  const RunResult out = view(dir, {"--html"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(out.out.find("<title>Statistics for Springfield Nights BBS</title>"),
            std::string::npos);
  EXPECT_NE(out.out.find("<section aria-label=\"screen 6 of 6\">"), std::string::npos);
  EXPECT_EQ(out.out.find("screen 7"), std::string::npos);

  ASSERT_EQ(mkdir(dir.file("www").c_str(), 0755), 0);
  dir.write("www/index.html", "the page of yesterday");
  const RunResult page = view(dir, {"--html=www/index.html"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out, "");
  EXPECT_EQ(dir.read("www/index.html"), out.out);
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG", "STATS.BBS",
                                      "vostrel.cfg", "vostrel.hst", "www"}));
  EXPECT_EQ(test_support::run_command({"ls", "-A", "www"}, dir.path()).out, "index.html\n");

  // A named file is titled with its own name.
  const RunResult named = view(dir, {"--html", "STATS.BBS"});
  EXPECT_NE(named.out.find("<title>STATS.BBS</title>"), std::string::npos);

  // A page that cannot be written: one line, the old page as it was.
  ASSERT_EQ(chmod(dir.file("www").c_str(), 0555), 0);
  dir.write("R.BBS", "@CLS@x@PAUSE@");
  const RunResult refused = view(dir, {"--html=www/index.html", "R.BBS"});
  ASSERT_EQ(chmod(dir.file("www").c_str(), 0755), 0);
  if (geteuid() != 0) {  // root writes anywhere
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "vostview: cannot write www/index.html: Permission denied\n");
    EXPECT_EQ(dir.read("www/index.html"), out.out);
  }
  const RunResult no_dir = view(dir, {"--html=none/index.html", "R.BBS"});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_EQ(no_dir.err, "vostview: cannot write none/index.html: No such file or directory\n");
  EXPECT_EQ(no_dir.out, "");
}

TEST(ViewerPage, LinksToTheTrendPageOnlyWhenAsked) {
  TempDir dir;
  set_up_sample(dir);
  const RunResult plain = view(dir, {"--html"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("<a "), std::string::npos);
  const RunResult linked = view(dir, {"--html=page.html", "--link", "trend.html"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out, "");
  const std::string page = dir.read("page.html");
  EXPECT_NE(page.find("<body>\n<nav><a href=\"trend.html\">Statistics over time</a></nav>\n"
                      "<main>\n<section aria-label=\"screen 1 of 6\">"),
            std::string::npos);
  EXPECT_EQ(page.find("<a "), page.rfind("<a "));  // the one link
  // Without --html nothing is written and nothing shown.
  const RunResult alone = view(dir, {"--link=trend.html"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err, "vostview: --link goes with --html (see vostview --help)\n");
  EXPECT_EQ(alone.out, "");
}

// --- Publishing into a directory others may write to -----------------------------------

TEST(ViewerPublish, LinksInTheWebDirectoryAreReplacedAndWhatTheyPointAtIsUntouched) {
  TempDir dir;
  set_up_sample(dir);
  ASSERT_EQ(mkdir(dir.file("web").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.file("outside").c_str(), 0755), 0);
  dir.write("outside/secret", "the sysop's own\n");
  // Left by whoever else writes to the web directory: links to a file outside, to the
  // board's history, to a directory and to a name that is not there.
  const std::pair<const char*, std::string> planted[] = {
      {"web/index.html", "../outside/secret"},    {"web/screen-1.png", dir.file("outside/secret")},
      {"web/screen-2.png", "../vostrel.hst"},     {"web/screen-3.png", "../outside"},
      {"web/screen-4.png", "../outside/new.png"},
  };
  for (const auto& [name, to] : planted) ASSERT_EQ(symlink(to.c_str(), dir.file(name).c_str()), 0);
  const std::string history = dir.read("vostrel.hst");

  const RunResult page = view(dir, {"--html=web/index.html"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "");
  const RunResult pictures = view(dir, {"--png", "web/"});
  ASSERT_EQ(pictures.status, 0) << pictures.err;
  EXPECT_EQ(pictures.err, "");
  EXPECT_EQ(pictures.out,
            "web/screen-1.png\nweb/screen-2.png\nweb/screen-3.png\nweb/screen-4.png\n"
            "web/screen-5.png\nweb/screen-6.png\n");

  for (const auto& [name, to] : planted) {
    struct stat st;
    ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is still a link";
  }
  EXPECT_EQ(dir.read("web/index.html"), view(dir, {"--html"}).out);
  for (int n = 1; n <= 6; ++n) {
    const auto picture = read_png(dir.read("web/screen-" + std::to_string(n) + ".png"));
    EXPECT_TRUE(picture.ok) << n;
    EXPECT_EQ(picture.width, 640) << n;
  }
  EXPECT_EQ(dir.read("vostrel.hst"), history);
  EXPECT_EQ(dir.read("outside/secret"), "the sysop's own\n");
  EXPECT_EQ(test_support::run_command({"ls", "-A", "outside"}, dir.path()).out, "secret\n");
  EXPECT_EQ(test_support::run_command({"ls", "-A", "web"}, dir.path()).out,
            "index.html\nscreen-1.png\nscreen-2.png\nscreen-3.png\nscreen-4.png\nscreen-5.png\n"
            "screen-6.png\n");
}

// --- Memory: the output is written as it is made ----------------------------------------

// Runs vostview with args in dir, its address space limited to about 200 MB, its standard
// output to the file out in dir.
RunResult view_in_little_memory(const TempDir& dir, const std::vector<std::string>& args,
                                const std::string& out) {
  std::vector<std::string> argv = {"bash", "-c", "ulimit -v 200000 && exec \"$@\" > \"$0\"",
                                   dir.file(out), VOSTVIEW_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_command(argv, dir.path());
}

TEST(ViewerMemory, APageOfFourMegabytesOfPausesIsWrittenAsItIsMade) {
  if (kAddressSanitized)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
  TempDir dir;
  // As many pauses as fit in the largest display file, 4 MiB: every pause ends a screen, so
  // 599186 empty screens, each a section of one blank row.
  const size_t screens = (size_t{4} << 20) / 7;
  std::string file;
  for (size_t i = 0; i < screens; ++i) file += "@PAUSE@";
  dir.write("PAUSES.BBS", file);
  dir.write("ONE.BBS", "@PAUSE@");
  const RunResult one = view(dir, {"--html", "ONE.BBS"});
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string section =
      "<section aria-label=\"screen 1 of 1\"><pre>" + std::string(80, ' ') + "</pre></section>\n";
  const size_t at = one.out.find(section);
  ASSERT_NE(at, std::string::npos);
  const std::string head = one.out.substr(0, at);
  const std::string tail = one.out.substr(at + section.size());
  ASSERT_EQ(tail, "</main>\n</body>\n</html>\n");

  for (const bool to_file : {true, false}) {
    SCOPED_TRACE(to_file ? "--html=PAGE" : "--html");
    const RunResult r = view_in_little_memory(
        dir, {to_file ? "--html=page.html" : "--html", "PAUSES.BBS"}, "out.html");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string page = dir.read(to_file ? "page.html" : "out.html");
    std::string expected = std::regex_replace(head, std::regex("ONE\\.BBS"), "PAUSES.BBS");
    for (size_t n = 1; n <= screens; ++n) {
      expected += "<section aria-label=\"screen " + std::to_string(n) + " of " +
                  std::to_string(screens) + "\"><pre>" + std::string(80, ' ') +
                  "</pre></section>\n";
    }
    expected += tail;
    EXPECT_EQ(page.size(), expected.size());
    EXPECT_TRUE(page == expected);
  }
}

TEST(ViewerMemory, TheTextOfAScreenShownAtEveryPauseIsWrittenAsItIsMade) {
  if (kAddressSanitized)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
  TempDir dir;
  // A full screen, then a pause after pause: each shows the same 25 rows again, 2000 bytes
  // of text for 7 of the file, 300 MB in all.
  std::string screen;
  std::string file;
  for (int r = 0; r < 25; ++r) {
    const std::string row(79, static_cast<char>('A' + r));
    screen += row + "\n";
    file += r < 24 ? row + "\n" : row;
  }
  constexpr size_t kPauses = 150000;
  for (size_t i = 0; i < kPauses; ++i) file += "@PAUSE@";
  dir.write("FULL.BBS", file);
  for (const char* option : {"--ansi", "--"}) {
    SCOPED_TRACE(option);
    const RunResult r = view_in_little_memory(dir, {option, "FULL.BBS"}, "out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Read back a screen at a time: the screens, a form feed between each two.
    std::FILE* out = std::fopen(dir.file("out.txt").c_str(), "rb");
    ASSERT_NE(out, nullptr);
    std::string got(screen.size() + 1, '\0');
    size_t matching = 0;
    for (size_t n = 0; n < kPauses; ++n) {
      const std::string want = n == 0 ? screen : "\f" + screen;
      if (std::fread(got.data(), 1, want.size(), out) != want.size()) break;
      if (got.compare(0, want.size(), want) != 0) break;
      ++matching;
    }
    EXPECT_EQ(std::fgetc(out), EOF);
    std::fclose(out);
    EXPECT_EQ(matching, kPauses);
  }
}

// --- The web page in a browser and a checker ---------------------------------------------

bool program_missing(const std::string& program) {
  return test_support::run_command({"sh", "-c", "command -v " + program}, ".").status != 0;
}

// Debian's chromium, headless, with nothing of its own running in the background and a
// profile of its own in dir; as root only without its sandbox, which refuses root.
RunResult chromium(const TempDir& dir, const std::vector<std::string>& args) {
  static int profiles = 0;
  std::vector<std::string> argv = {
      "chromium",
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + dir.file(".chromium-" + std::to_string(++profiles))};
  if (geteuid() == 0) argv.emplace_back("--no-sandbox");
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_command(argv, dir.path(), "", 120);
}

// A cell of the report as written: its code page 437 byte and its attribute (background in
// the high four bits), read straight from the file's codes.
struct ReportCell {
  unsigned char glyph = ' ';
  int colours = 0x07;
};
using CellGrid = std::vector<std::vector<ReportCell>>;

// Each screen of a report as cells, row by row as report_screens has them.
std::vector<CellGrid> report_cells(const std::string& report) {
  std::vector<CellGrid> screens;
  CellGrid rows(1);
  int colours = 0x07;
  for (size_t i = 0; i < report.size();) {
    if (report.compare(i, 5, "@CLS@") == 0) {
      rows.assign(1, {});
      i += 5;
    } else if (report.compare(i, 7, "@PAUSE@") == 0) {
      while (!rows.empty() && rows.back().empty()) rows.pop_back();
      screens.push_back(rows);
      i += 7;
    } else if (report[i] == '@' && i + 3 < report.size() && isxdigit(report[i + 1]) &&
               isxdigit(report[i + 2]) && report[i + 3] == '@') {
      colours = std::stoi(report.substr(i + 1, 2), nullptr, 16);
      i += 4;
    } else if (report[i] == '\r') {
      ++i;
    } else if (report[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else {
      rows.back().push_back({static_cast<unsigned char>(report[i++]), colours});
      if (rows.back().size() == 80) rows.emplace_back();
    }
  }
  return screens;
}

// The text of each screen of a page as the browser's DOM gives it back: the label of each
// section and the rows of its <pre>, tags dropped, entities read.
std::vector<std::pair<std::string, std::vector<std::string>>> dom_screens(const std::string& dom) {
  std::vector<std::pair<std::string, std::vector<std::string>>> screens;
  const std::regex section("<section aria-label=\"([^\"]*)\"><pre>([^]*?)</pre></section>");
  for (std::sregex_iterator it(dom.begin(), dom.end(), section), end; it != end; ++it) {
    std::string text = std::regex_replace((*it)[2].str(), std::regex("<[^>]*>"), "");
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\u00a0"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
      text = std::regex_replace(text, std::regex(entity), character);
    std::vector<std::string> rows;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
      rows.push_back(text.substr(from, nl - from));
    rows.push_back(text.substr(from));
    screens.emplace_back((*it)[1].str(), rows);
  }
  return screens;
}

std::string without_trailing_blanks(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

class ViewerBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_missing("chromium"))
      GTEST_SKIP() << "chromium is not installed (VOSTREL_WANT_BROWSER=1 scripts/deps.sh)";
    set_up_sample(dir_);
    const RunResult page = view(dir_, {"--html=page.html"});
    ASSERT_EQ(page.status, 0) << page.err;
  }

  TempDir dir_;
};

TEST_F(ViewerBrowser, TheDomGivesBackEveryScreenRowByRow) {
  const auto screens = report_screens(dir_.read("STATS.BBS"));
  ASSERT_EQ(screens.size(), 6u);
  const RunResult dom = chromium(dir_, {"--dump-dom", "file://" + dir_.file("page.html")});
  ASSERT_EQ(dom.status, 0) << dom.err;
  const auto shown = dom_screens(dom.out);
  ASSERT_EQ(shown.size(), 6u) << dom.out.substr(0, 2000);
  for (size_t s = 0; s < 6; ++s) {
    EXPECT_EQ(shown[s].first, "screen " + std::to_string(s + 1) + " of 6");
    ASSERT_EQ(shown[s].second.size(), screens[s].size()) << "screen " << s + 1;
    for (size_t r = 0; r < screens[s].size(); ++r)
      EXPECT_EQ(without_trailing_blanks(shown[s].second[r]), screens[s][r])
          << "screen " << s + 1 << " row " << r + 1;
  }
  EXPECT_NE(dom.out.find("<title>Statistics for Springfield Nights BBS</title>"),
            std::string::npos);
  EXPECT_NE(dom.out.find("<html lang=\"en\">"), std::string::npos);
}

// The page at twice the pixels of a CSS pixel, so that every stroke of a glyph covers whole
// pixels of its own colour. Rows are 1rem * 1.125 = 18 CSS pixels apart (the page's style at
// the browser's default font size); the width of a cell is measured, as it is the font's.
TEST_F(ViewerBrowser, TheScreenshotShowsTheColoursAndTheBoxesLineUp) {
  const auto cells = report_cells(dir_.read("STATS.BBS"));
  ASSERT_EQ(cells.size(), 6u);
  const RunResult shot = chromium(
      dir_, {"--force-device-scale-factor=2", "--hide-scrollbars", "--window-size=1000,2400",
             "--screenshot=" + dir_.file("shot.png"), "file://" + dir_.file("page.html")});
  ASSERT_EQ(shot.status, 0) << shot.err;
  const auto picture = read_png(dir_.read("shot.png"));
  ASSERT_TRUE(picture.ok);
  ASSERT_EQ(picture.width, 2000);
  const Rgb black = {0, 0, 0};
  const auto row_is_black = [&](int y) {
    for (int x = 0; x < picture.width; ++x)
      if (picture.at(x, y) != black) return false;
    return true;
  };
  constexpr int kRow = 36;  // 18 CSS pixels
  int y = 0;
  while (y < picture.height && row_is_black(y)) ++y;
  ASSERT_LT(y, picture.height) << "the page is all black";
  // The top row of the first screen, the header box's top: 79 cells on blue, the 80th black.
  int left = 0;
  while (picture.at(left, y) == black) ++left;
  int right = left;
  while (right < picture.width && picture.at(right, y) != black) ++right;
  const double cell = (right - left) / 79.0;
  ASSERT_GT(cell, 10.0);

  // The distinct colours of the middle of cell (row, column) of a screen whose top is at top:
  // a few pixels off each edge, for the rows' backgrounds overlap by a fraction of a pixel.
  const auto inside = [&](int top, int row, int column, const Rgb& colour) {
    const int x0 = left + static_cast<int>(column * cell) + 2;
    const int x1 = left + static_cast<int>((column + 1) * cell) - 2;
    for (int py = top + row * kRow + 3; py < top + (row + 1) * kRow - 3; ++py)
      for (int px = x0; px < x1; ++px)
        if (picture.at(px, py) == colour) return true;
    return false;
  };
  // The first (or last) x of the frame's colour in a row's band within one cell.
  const auto frame_x = [&](int top, int row, int column, bool first) {
    int found = -1;
    const int x0 = left + static_cast<int>(column * cell) - 1;
    const int x1 = left + static_cast<int>((column + 1) * cell) + 1;
    for (int py = top + row * kRow + 3; py < top + (row + 1) * kRow - 3; ++py)
      for (int px = x0; px < x1; ++px)
        if (picture.at(px, py) == kVga[11] && (found < 0 || (first ? px < found : px > found)))
          found = px;
    return found;
  };

  for (size_t s = 0; s < cells.size(); ++s) {
    const std::string name = "screen " + std::to_string(s + 1);
    const CellGrid& screen = cells[s];
    const int rows = static_cast<int>(screen.size());
    ASSERT_LT(y + rows * kRow, picture.height) << name;
    // The screen ends where its rows do: the next pixel rows are the page's black.
    EXPECT_FALSE(row_is_black(y + rows * kRow - 4)) << name;
    EXPECT_TRUE(row_is_black(y + rows * kRow + 2)) << name;
    // The frame's top left corner: light cyan on blue, as in the pictures.
    EXPECT_EQ(screen[0][0].glyph, 0xC9) << name;
    EXPECT_TRUE(inside(y, 0, 0, kVga[11])) << name;
    EXPECT_TRUE(inside(y, 0, 0, kVga[1])) << name;
    // Row 2, column 2: a blank inside the frame, all blue.
    EXPECT_TRUE(inside(y, 1, 1, kVga[1])) << name;
    EXPECT_FALSE(inside(y, 1, 1, kVga[11])) << name;
    // The first digit the file writes in the numbers' colour, white on blue; screen 6 has
    // none (its scale and hours are in the labels' colour): there its first digit.
    int number_row = -1;
    size_t number_column = 0;
    for (bool value_colour : {true, false}) {
      for (int r = 0; r < rows && number_row < 0; ++r) {
        const auto& row = screen[static_cast<size_t>(r)];
        for (size_t c = 0; c < row.size() && number_row < 0; ++c) {
          if (isdigit(row[c].glyph) && (!value_colour || row[c].colours == 0x1F)) {
            number_row = r;
            number_column = c;
          }
        }
      }
      if (number_row >= 0) break;
    }
    const bool number = number_row >= 0;
    if (number) {
      const ReportCell& at = screen[static_cast<size_t>(number_row)][number_column];
      const std::string where = name + " row " + std::to_string(number_row + 1);
      EXPECT_EQ(at.colours >> 4, 1) << where;
      EXPECT_TRUE(inside(y, number_row, static_cast<int>(number_column), kVga[at.colours & 15]))
          << where;
      EXPECT_TRUE(inside(y, number_row, static_cast<int>(number_column), kVga[1])) << where;
      EXPECT_FALSE(inside(y, number_row, static_cast<int>(number_column), kVga[11])) << where;
    }
    EXPECT_TRUE(number) << name;
    // The left border (╔ ║ ╠ ╚) and, in the rows of 79 columns, the right border (╗ ║ ╣ ╝)
    // each at one x in every row.
    std::set<int> lefts;
    std::set<int> rights;
    int bordered = 0;
    for (int r = 0; r < rows; ++r) {
      const auto& row = screen[static_cast<size_t>(r)];
      if (row.empty() || std::string("\xC9\xBA\xCC\xC8").find(static_cast<char>(row[0].glyph)) ==
                             std::string::npos)
        continue;
      ++bordered;
      lefts.insert(frame_x(y, r, 0, true));
      if (row.size() == 79 &&
          std::string("\xBB\xBA\xB9\xBC").find(static_cast<char>(row[78].glyph)) !=
              std::string::npos)
        rights.insert(frame_x(y, r, 78, false));
    }
    EXPECT_GE(bordered, 8) << name;
    EXPECT_EQ(lefts.size(), 1u) << name;
    EXPECT_EQ(rights.size(), 1u) << name;
    EXPECT_EQ(lefts.count(-1), 0u) << name;
    EXPECT_EQ(rights.count(-1), 0u) << name;
    // On to the next screen, past the black between them.
    y += rows * kRow + 2;
    while (y < picture.height && row_is_black(y)) ++y;
  }
}

// Every byte a display file can hold, markup and entities among them, comes out as text: the
// page's only tags are its own, no control byte reaches it, and the browser builds no element
// from the file.
TEST(ViewerPage, NothingInADisplayFileBecomesMarkup) {
  TempDir dir;
  std::string bytes = "@CLS@@1F@<script>alert(1)</script> & &amp; \" ' <!-- <b>\n";
  for (int b = 0; b < 256; ++b) {
    // A line end and a CR are the file's own; Ctrl-Z ends it, so it comes last.
    if (b != '\n' && b != '\r' && b != 0x1A) bytes += static_cast<char>(b);
  }
  bytes += "@PAUSE@";
  dir.write("odd.bbs", bytes + "\x1a<script>after the end</script>");
  dir.write("vostrel.cfg", "</title><script>x</script> & \"\nodd.bbs\n");
  const RunResult page = view(dir, {"--html=page.html"});
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string html = dir.read("page.html");
  // The tags of the page itself, and nothing else.
  const std::regex own(
      "^<(!DOCTYPE html|/?html( lang=\"en\")?|/?head|meta [^<>]*|/?title|/?style|/?body|/?main|"
      "section aria-label=\"screen 1 of 1\"|/section|/?pre|span class=\"f15 b1\"|/span)>");
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    EXPECT_TRUE(std::regex_search(html.substr(at, 80), own)) << html.substr(at, 80);
  }
  for (char c : html) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  EXPECT_NE(html.find("<title>Statistics for &lt;/title&gt;&lt;script&gt;x&lt;/script&gt; &amp; "
                      "\"</title>"),
            std::string::npos);
  EXPECT_EQ(html.find("after the end"), std::string::npos);

  // The rows as text: row 1 the markup, rows 2 to 5 the other bytes, 80 a row, each as the
  // terminal shows it.
  std::string rest;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n' && b != '\r' && b != 0x1A) rest += static_cast<char>(b);
  }
  std::vector<std::string> expected = {"<script>alert(1)</script> & &amp; \" ' <!-- <b>"};
  for (size_t from = 0; from < rest.size(); from += 80) {
    std::string row = to_utf8(rest.substr(from, 80));
    expected.push_back(row);
  }
  expected[0] += std::string(80 - expected[0].size(), ' ');
  expected.back() += std::string(80 - rest.size() % 80, ' ');
  const auto found = dom_screens(html);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].second, expected);

  if (program_missing("chromium")) GTEST_SKIP() << "chromium is not installed";
  const RunResult dom = chromium(dir, {"--dump-dom", "file://" + dir.file("page.html")});
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_EQ(dom.out.find("<script"), std::string::npos);
  EXPECT_EQ(dom.out.find("<b>"), std::string::npos);
  EXPECT_EQ(dom.out.find("<!--"), std::string::npos);
  const auto shown = dom_screens(dom.out);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, expected);
}

TEST(ViewerHtmlCheck, TidyFindsNothingToSay) {
  if (program_missing("tidy"))
    GTEST_SKIP() << "tidy is not installed (VOSTREL_WANT_BROWSER=1 scripts/deps.sh)";
  TempDir dir;
  set_up_sample(dir);
  dir.write("odd.bbs", "@CLS@@4F@<script>&\"\x01\x7f@PAUSE@@PAUSE@tail");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--html=page.html"},
                                               {"--html=page.html", "odd.bbs"},
                                               {"--html=page.html", "--link=trend.html?a&b"}}) {
    const RunResult page = view(dir, args);
    ASSERT_EQ(page.status, 0) << page.err;
    const RunResult checked =
        test_support::run_command({"tidy", "-q", "-e", "-utf8", "page.html"}, dir.path());
    EXPECT_EQ(checked.status, 0) << args.back() << ":\n" << checked.out << checked.err;
    EXPECT_EQ(checked.err, "") << args.back();
  }
}

// --- The pages at the widths of a phone, a small window and a large one ----------------

// A probe added to a copy of a page (the page has no script of its own): what the browser laid
// out, one line a thing, posted to the frame around the page, every <details> opened. The
// right frame is the cell in column 79 of each screen's first row; a chart's bars are its
// rects of class "bar".
constexpr const char* kLayoutProbe = R"(<script>
for (const details of document.querySelectorAll('details')) details.open = true;
const d = document.documentElement;
const lines = ['page ' + innerWidth + ' ' + d.scrollWidth + ' ' + d.clientWidth];
for (const section of document.querySelectorAll('section, .figures'))
  lines.push('section ' + section.scrollWidth + ' ' + section.clientWidth);
for (const pre of document.querySelectorAll('pre')) {
  const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  let offset = 78, node;
  while ((node = walker.nextNode()) && offset >= node.length) offset -= node.length;
  const range = document.createRange();
  range.setStart(node, offset);
  range.setEnd(node, offset + 1);
  const box = range.getBoundingClientRect();
  lines.push('frame ' + range.toString() + ' ' + box.left + ' ' + box.right + ' ' +
             getComputedStyle(pre).fontSize);
}
for (const svg of document.querySelectorAll('svg')) {
  const box = svg.getBoundingClientRect();
  lines.push('chart ' + svg.querySelectorAll('rect.bar').length + ' ' + box.left + ' ' +
             box.right + ' ' + box.width + ' ' + box.height);
}
parent.postMessage(lines.join('\n'), '*');
</script>)";

constexpr int kWidths[] = {360, 800, 1280};

// What the probe saw of page (a file in dir) in a frame of each of kWidths, by width: the
// frames hold a copy of the page with the probe; the browser's own window has a smallest
// width above a phone's. Each line split into its words.
std::map<int, std::vector<std::vector<std::string>>> layouts(const TempDir& dir,
                                                             const std::string& page) {
  std::string probed = dir.read(page);
  probed.insert(probed.rfind("</body>"), kLayoutProbe);
  dir.write("probed.html", probed);
  std::string frames =
      "<!DOCTYPE html><html><body><pre id=\"out\"></pre><script>addEventListener('message', "
      "e => { document.getElementById('out').textContent += e.data + '\\n\\n'; });</script>";
  for (int width : kWidths)
    frames += "<iframe src=\"probed.html\" width=\"" + std::to_string(width) +
              "\" height=\"700\"></iframe>";
  dir.write("frames.html", frames + "</body></html>");
  const RunResult dom = chromium(dir, {"--window-size=1400,900", "--virtual-time-budget=20000",
                                       "--dump-dom", "file://" + dir.file("frames.html")});
  std::map<int, std::vector<std::vector<std::string>>> seen;
  EXPECT_EQ(dom.status, 0) << dom.err;
  const size_t from = dom.out.find("<pre id=\"out\">");
  if (from == std::string::npos) return seen;
  const std::string out = dom.out.substr(from + 14, dom.out.find("</pre>", from) - from - 14);
  int width = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> split;
    for (std::string word; words >> word;) split.push_back(word);
    if (split.empty()) continue;
    if (split[0] == "page") width = std::stoi(split[1]);
    seen[width].push_back(split);
  }
  return seen;
}

// Every line of a layout whose first word is kind.
std::vector<std::vector<std::string>> lines_of(const std::vector<std::vector<std::string>>& seen,
                                               const std::string& kind) {
  std::vector<std::vector<std::string>> found;
  for (const auto& line : seen)
    if (line[0] == kind) found.push_back(line);
  return found;
}

// No horizontal scroll bar, of the page or of any of its sections.
void expect_no_sideways_scroll(const std::vector<std::vector<std::string>>& seen, int width) {
  const auto page = lines_of(seen, "page");
  ASSERT_EQ(page.size(), 1u) << width;
  EXPECT_LE(std::stoi(page[0][2]), std::stoi(page[0][3])) << width;
  for (const auto& section : lines_of(seen, "section"))
    EXPECT_LE(std::stoi(section[1]), std::stoi(section[2])) << width;
}

class PagesInTheBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_missing("chromium"))
      GTEST_SKIP() << "chromium is not installed (VOSTREL_WANT_BROWSER=1 scripts/deps.sh)";
  }
  TempDir dir_;
};

TEST_F(PagesInTheBrowser, EveryScreenOfTheReportFitsThePhoneAndTheWindow) {
  set_up_sample(dir_);
  const RunResult page = view(dir_, {"--html=page.html", "--link=trend.html"});
  ASSERT_EQ(page.status, 0) << page.err;
  const auto seen = layouts(dir_, "page.html");
  for (int width : kWidths) {
    const auto& at = seen.count(width) ? seen.at(width) : decltype(seen.at(width)){};
    ASSERT_FALSE(at.empty()) << "nothing from the frame of " << width;
    expect_no_sideways_scroll(at, width);
    const int inside = std::stoi(lines_of(at, "page")[0][3]);
    const auto frames = lines_of(at, "frame");
    ASSERT_EQ(frames.size(), 6u) << width;
    for (const auto& frame : frames) {
      EXPECT_EQ(frame[1], "╗") << width;  // each screen's first row is its frame's top
      EXPECT_GE(std::stod(frame[2]), 0) << width;
      EXPECT_LE(std::stod(frame[3]), inside) << width;
      // As large as before where it fits, smaller only where it must be.
      const double font = std::stod(frame[4]);
      if (width == 1280) {
        EXPECT_EQ(frame[4], "16px");
      } else if (width == 800) {
        EXPECT_GT(font, 14) << "scaled down more than needed";
      } else {
        EXPECT_LT(font, 8) << "not scaled down";
      }
    }
  }
}

TEST_F(PagesInTheBrowser, TheTrendsChartsAreDrawnAndFitThePhoneAndTheWindow) {
  const RunResult written =
      test_support::run_command({WRITE_TREND_PAGE_BIN, "trend.html", "index.html"}, dir_.path());
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string source = dir_.read("trend.html");
  // The bars of each chart in the page's text, to be found again in the browser's drawing.
  std::vector<size_t> bars;
  for (size_t at = source.find("<svg"); at != std::string::npos; at = source.find("<svg", at + 1)) {
    const std::string svg = source.substr(at, source.find("</svg>", at) - at);
    size_t n = 0;
    for (size_t r = svg.find("<rect class=\"bar"); r != std::string::npos;
         r = svg.find("<rect class=\"bar", r + 1))
      ++n;
    bars.push_back(n);
  }
  // Twelve weeks less a gap of five days: 79 days with runs, of three months.
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[0], 79u);
  EXPECT_EQ(bars[1], 158u);
  EXPECT_GE(bars[2], 3u);
  EXPECT_EQ(bars[3], 3u);
  const auto seen = layouts(dir_, "trend.html");
  for (int width : kWidths) {
    const auto& at = seen.count(width) ? seen.at(width) : decltype(seen.at(width)){};
    ASSERT_FALSE(at.empty()) << "nothing from the frame of " << width;
    expect_no_sideways_scroll(at, width);
    const int inside = std::stoi(lines_of(at, "page")[0][3]);
    const auto charts = lines_of(at, "chart");
    ASSERT_EQ(charts.size(), 4u) << width;
    for (size_t c = 0; c < charts.size(); ++c) {
      EXPECT_EQ(std::stoul(charts[c][1]), bars[c]) << width << " chart " << c + 1;
      EXPECT_GE(std::stod(charts[c][2]), 0) << width;
      EXPECT_LE(std::stod(charts[c][3]), inside) << width;
      // Drawn at its own shape, 800 by 250, as wide as the page lets it be.
      const double drawn_width = std::stod(charts[c][4]);
      EXPECT_NEAR(std::stod(charts[c][5]), drawn_width * 250 / 800, 1) << width;
      EXPECT_GT(drawn_width, width < 1000 ? inside * 0.8 : 700) << width;
    }
  }
}

TEST(PagesChecked, TheTrendPageTidyFindsNothingToSay) {
  if (program_missing("tidy"))
    GTEST_SKIP() << "tidy is not installed (VOSTREL_WANT_BROWSER=1 scripts/deps.sh)";
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"trend.html", "index.html"}, {"--empty", "trend.html"}}) {
    std::vector<std::string> argv = {WRITE_TREND_PAGE_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult written = test_support::run_command(argv, dir.path());
    ASSERT_EQ(written.status, 0) << written.err;
    const RunResult checked =
        test_support::run_command({"tidy", "-q", "-e", "-utf8", "trend.html"}, dir.path());
    EXPECT_EQ(checked.status, 0) << args[0] << ":\n" << checked.out << checked.err;
    EXPECT_EQ(checked.err, "") << args[0];
  }
}

// --- On a terminal ----------------------------------------------------------------------

class ViewerTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
    set_up_sample(dir_);
  }

  TempDir dir_;
};

TEST_F(ViewerTerminal, ScreenByScreenWithColoursThenTheTerminalAsItWas) {
  const auto screens = report_screens(dir_.read("STATS.BBS"));
  ASSERT_EQ(screens.size(), 6u);
  Tmux tmux(dir_, 80, 25, ":", {VOSTVIEW_BIN});
  for (size_t s = 0; s < screens.size(); ++s) {
    auto expected = screens[s];
    expected.resize(24);
    expected.push_back(kPrompt);
    // Screens 1 to 3 begin alike: the whole screen is waited for.
    wait_until([&] { return tmux.screen() == expected; });
    const auto shown = tmux.screen();
    ASSERT_EQ(shown.size(), 25u);
    for (size_t r = 0; r < 25; ++r)
      EXPECT_EQ(shown[r], expected[r]) << "screen " << s + 1 << " row " << r + 1;
    if (s == 0) {
      const auto colours = colours_of(tmux.tmux({"capture-pane", "-p", "-e", "-t", "e2e"}));
      ASSERT_GE(colours.size(), 5u);
      EXPECT_EQ(colours[0][0], kFrameSgr);  // ╔
      // Total Calls on row 5: its count in the numbers' colour.
      const size_t number = cell_column(shown[4], "10");
      ASSERT_NE(number, std::string::npos) << shown[4];
      EXPECT_EQ(colours[4][number], kNumberSgr);
      EXPECT_EQ(colours[4][number + 1], kNumberSgr);
      EXPECT_EQ(colours[4][0], kFrameSgr);  // ║
    }
    // Any key but q and Escape goes on, the keys of a PC keyboard's cursor block included.
    const char* const kGoOn[] = {"Space", "Enter", "PageDown", "Down", "F1", "End"};
    tmux.keys({kGoOn[s % 6]});
  }
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
  EXPECT_EQ(tmux.err(), "");
}

TEST_F(ViewerTerminal, QAtTheFirstPauseEndsWithTheTerminalRestored) {
  Tmux tmux(dir_, 80, 25, ":", {VOSTVIEW_BIN});
  ASSERT_TRUE(tmux.screen_shows(kPrompt));
  ASSERT_TRUE(tmux.screen_shows("Caller Statistics"));
  tmux.keys({"q"});
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
  EXPECT_EQ(tmux.err(), "");
  for (const auto& row : tmux.screen()) EXPECT_EQ(row, "");
}

TEST_F(ViewerTerminal, NoColorShowsTheTextWithoutColours) {
  Tmux tmux(dir_, 80, 25, "NO_COLOR=1; export NO_COLOR", {VOSTVIEW_BIN});
  ASSERT_TRUE(tmux.screen_shows(kPrompt));
  ASSERT_TRUE(tmux.screen_shows("Caller Statistics"));
  const std::string capture = tmux.tmux({"capture-pane", "-p", "-e", "-t", "e2e"});
  EXPECT_EQ(capture.find("\x1b["), std::string::npos);
  tmux.keys({"Escape"});
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
}

TEST_F(ViewerTerminal, SigtermAtAPauseGivesTheTerminalBack) {
  Tmux tmux(dir_, 80, 25, ":", {VOSTVIEW_BIN});
  ASSERT_TRUE(tmux.screen_shows(kPrompt));
  const pid_t pid = program_pid(dir_, VOSTVIEW_BIN);
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(tmux.wait_status(), 128 + 15) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
}

TEST_F(ViewerTerminal, AFileEndingWithoutAPauseLeavesItsLastScreen) {
  dir_.write("HELLO.BBS", "@CLS@@1E@Hello\r\n@07@there");
  Tmux tmux(dir_, 80, 25, ":", {VOSTVIEW_BIN, "HELLO.BBS"});
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
  const auto shown = tmux.screen();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Hello");
  EXPECT_EQ(shown[1], "there");
}

TEST_F(ViewerTerminal, KeysRunningOutEndTheShow) {
  Tmux tmux(dir_, 80, 25, "exec < /dev/null", {VOSTVIEW_BIN});
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
  EXPECT_EQ(tmux.err(), "");
}

bool less_missing() {
  return test_support::run_command({"sh", "-c", "command -v less"}, ".").status != 0;
}

constexpr const char* kTooSmall =
    "vostview: the terminal is 70x20, not 80x25: the screens as plain text";

TEST_F(ViewerTerminal, ASmallTerminalGetsThePlainTextPagedByLess) {
  if (less_missing()) GTEST_SKIP() << "less is not installed";
  const auto screens = report_screens(dir_.read("STATS.BBS"));
  ASSERT_EQ(screens.size(), 6u);
  Tmux tmux(dir_, 70, 20, "unset LESS PAGER", {VOSTVIEW_BIN});
  ASSERT_TRUE(tmux.screen_shows(kTooSmall));
  // The report is longer than 20 rows: less shows its first page and waits at its prompt.
  ASSERT_TRUE(wait_until([&] { return tmux.screen().size() == 20 && tmux.screen()[19] == ":"; }))
      << tmux.screen().back();
  const auto shown = tmux.screen();
  EXPECT_EQ(shown[0], kTooSmall);
  // Rows of 79 columns wrap on 70: the first row is the header box's top, cut at column 70.
  const std::string& top = screens[0][0];
  size_t cut = 0;
  for (int cells = 0; cut < top.size() && cells <= 70; ++cut)
    cells += (static_cast<unsigned char>(top[cut]) & 0xC0) != 0x80;
  EXPECT_EQ(shown[1], top.substr(0, cut - 1));
  EXPECT_EQ(tmux.wait_status(), -1);  // still paging
  tmux.keys({"q"});
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
  EXPECT_EQ(tmux.err(), "");
}

TEST_F(ViewerTerminal, ShortTextOnASmallTerminalIsWrittenWithoutWaiting) {
  if (less_missing()) GTEST_SKIP() << "less is not installed";
  dir_.write("HELLO.BBS", "@CLS@@1E@Hello\r\n@07@there@PAUSE@");
  Tmux tmux(dir_, 70, 20, "unset LESS PAGER", {VOSTVIEW_BIN, "HELLO.BBS"});
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  EXPECT_TRUE(tmux.terminal_restored());
  const auto shown = tmux.screen();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], kTooSmall);
  EXPECT_EQ(shown[1], "Hello");
  EXPECT_EQ(shown[2], "there");
}

TEST_F(ViewerTerminal, AResizeDrawsTheScreenAgainWithItsColours) {
  Tmux tmux(dir_, 80, 25, ":", {VOSTVIEW_BIN});
  ASSERT_TRUE(tmux.screen_shows(kPrompt));
  tmux.resize(100, 30);
  ASSERT_TRUE(wait_until([&] { return tmux.pane_size().rfind("100x30", 0) == 0; }));
  ASSERT_TRUE(tmux.screen_shows(kPrompt));
  ASSERT_TRUE(wait_until([&] {
    const auto colours = colours_of(tmux.tmux({"capture-pane", "-p", "-e", "-t", "e2e"}));
    return !colours.empty() && !colours[0].empty() && colours[0][0] == kFrameSgr;
  }));
  tmux.keys({"q"});
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
}

// --- Memory that cannot be had -----------------------------------------------------------

// vostview under a limit of kilobytes of address space, its output to out in dir.
RunResult view_under_limit(const TempDir& dir, long kilobytes, const std::string& file) {
  return test_support::run_command({"bash", "-c", "ulimit -v \"$1\" && exec \"$2\" \"$3\" > out",
                                    "bash", std::to_string(kilobytes), VOSTVIEW_BIN, file},
                                   dir.path());
}

TEST(ViewerMemory, MemoryThatCannotBeHadEndsTheRunWithOneLine) {
  if (kAddressSanitized)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
  TempDir dir;
  dir.write("SMALL.BBS", "hello\r\n");
  // The largest display file, 4 MiB, read whole: megabytes more than a small one needs.
  dir.write("LARGE.BBS", std::string(size_t{4} << 20, 'x'));
  // The least address space (to a megabyte) in which the program starts and shows the small
  // file: what its libraries take on this machine.
  const long least = least_address_space(
      [&](long kilobytes) { return view_under_limit(dir, kilobytes, "SMALL.BBS").status == 0; });
  ASSERT_GT(least, 0);
  const RunResult r = view_under_limit(dir, least, "LARGE.BBS");
  EXPECT_EQ(r.status, 1);  // not ended by the runtime (134)
  EXPECT_EQ(r.err, "vostview: out of memory\n");
}

}  // namespace
}  // namespace vostrel::e2e
