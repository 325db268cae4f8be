// vostview --trend DIR on an archive made by real vostrel --archive runs: the runs of one day,
// a gap of days, a vostedit correction between two runs, a run cut short before it saved the
// history and taken away by the next. The runs are given their dates by renaming each run's
// directory once it is made (a manifest names no date, so it stays as it was written), and
// each night's figures are checked against a plain run of that night's logs on a board of its
// own, read back with vostedit --export.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_util.h"
#include "tests/editor_terminal.h"

namespace vostrel {
namespace {

using e2e::kThreeProtocolConfig;
using e2e::RunResult;
using e2e::TempDir;
namespace fs = std::filesystem;

// One night's log: callers numbered from first, the first new_users of them new, the first
// downloads of them downloading and the first uploads uploading, at 2400 and 9600 bps in turn.
std::string night_log(int night, int callers, int new_users, int downloads, int uploads) {
  std::string log = "------------------------  Tue, 01 Mar 1994  ------------------------\r\n";
  for (int c = 0; c < callers; ++c) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "%02d:05 Tue, 01 Mar 94  CALLER N%dC%d (Anytown) at %s bps on node 1\r\n",
                  8 + c % 12, night, c, c % 2 == 0 ? "2400" : "9600");
    log += line;
    if (c < new_users) log += "  * New user added\r\n";
    if (c < downloads) log += "  * File [GAME.ZIP] downloaded  Zmodem (CPS = 200)\r\n";
    if (c < uploads) log += "  * File [NOTE.TXT] uploaded Xmodem\r\n";
    std::snprintf(line, sizeof line,
                  "%02d:40 CALLER N%dC%d logged off NORMALLY  Time Logged: 35 min\r\n", 8 + c % 12,
                  night, c);
    log += line;
  }
  return log;
}

struct Night {
  std::string run;  // the run directory's name it is given
  std::map<std::string, std::string> logs;
};

// The nights of the archive: two runs on 1 March, one on the 2nd, none from the 3rd to the
// 5th, one on the 6th after a correction, two on the 7th (the first after a run taken away).
std::vector<Night> nights() {
  return {
      {"2026-03-01", {{"ACTIVITY.LOG", night_log(1, 3, 1, 2, 1)}}},
      {"2026-03-01.2", {{"ACTIVITY.LOG", night_log(2, 2, 0, 1, 0)}}},
      {"2026-03-02", {{"ACTIVITY.LOG", night_log(3, 5, 2, 3, 2)}}},
      {"2026-03-06", {{"ACTIVITY.LOG", night_log(4, 4, 1, 0, 3)}}},
      {"2026-03-07", {{"ACTIVITY.LOG", night_log(5, 6, 0, 4, 1)}}},
      {"2026-03-07.2",
       {{"ACTIVITY.001", night_log(6, 1, 1, 1, 1)}, {"ACTIVITY.002", night_log(7, 2, 0, 2, 0)}}},
  };
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos;
       start = end + separator.size())
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The counts of a vostedit --export document as the CSV names them: every field on a line of
// its own ("  "name": 3,") under its name, a list on one line as name[0], name[1], ...; the
// labels and the rate tables (an object, and lists of rows on lines of their own) left out.
std::vector<std::pair<std::string, long long>> counts_of_export(const std::string& json) {
  std::vector<std::pair<std::string, long long>> counts;
  for (const std::string& line : split(json, "\n")) {
    if (!line.starts_with("  \"")) continue;
    const size_t colon = line.find("\": ");
    const std::string name = line.substr(3, colon - 3);
    std::string value = line.substr(colon + 3);
    if (value.ends_with(",")) value.pop_back();
    if (value == "{" || value == "[") continue;
    if (value.starts_with("[")) {
      const std::vector<std::string> items = split(value.substr(1, value.size() - 2), ", ");
      for (size_t i = 0; i < items.size(); ++i)
        counts.emplace_back(name + "[" + std::to_string(i) + "]", std::stoll(items[i]));
    } else {
      counts.emplace_back(name, std::stoll(value));
    }
  }
  return counts;
}

// What a plain run of the night's logs counts on a board of their own, from an empty history.
std::vector<std::pair<std::string, long long>> plain_counts(const Night& night) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  for (const auto& [name, bytes] : night.logs) board.write(name, bytes);
  const RunResult run = e2e::run_program(VOSTREL_BIN, board.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const RunResult exported = e2e::run(VOSTEDIT_BIN, board, {"--export"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  return counts_of_export(exported.out);
}

// Every file under a directory with its bytes (a link as its target), for "left as it was".
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink()) {
      files[path] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[path] = e2e::read_file(path);
    } else {
      files[path] = "<directory>";
    }
  }
  return files;
}

// A board whose archive is made by vostrel --archive runs in it.
class ArchivedBoard {
 public:
  explicit ArchivedBoard(const TempDir& board) : board_(board) {
    board_.write("vostrel.cfg", kThreeProtocolConfig);
  }

  // Puts the night's logs in the board and runs vostrel --quiet --archive archive; the run
  // directory made is given the night's name. *lines is what the run said it counted.
  void run(const Night& night, long long* lines = nullptr) {
    for (const auto& [name, bytes] : night.logs) board_.write(name, bytes);
    const RunResult run = archive_run();
    ASSERT_EQ(run.status, 0) << run.err;
    name_new_run(night.run);
    // "Counted 2 logs, 10 lines; archived in ..."
    const size_t comma = run.out.find(", ");
    ASSERT_NE(comma, std::string::npos) << run.out;
    if (lines != nullptr) *lines = std::stoll(run.out.substr(comma + 2));
  }

  RunResult archive_run(const std::vector<std::string>& prefix = {}) const {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {VOSTREL_BIN, "--quiet", "--archive", "archive"});
    return test_support::run_command(argv, board_.path());
  }

  // The one run directory not named yet (today's), renamed to name.
  void name_new_run(const std::string& name) {
    std::vector<std::string> fresh;
    for (const auto& entry : fs::directory_iterator(board_.file("archive"))) {
      const std::string found = entry.path().filename().string();
      if (std::find(named_.begin(), named_.end(), found) == named_.end()) fresh.push_back(found);
    }
    ASSERT_EQ(fresh.size(), 1u);
    fs::rename(board_.file("archive/" + fresh[0]), board_.file("archive/" + name));
    named_.push_back(name);
  }

  // Adds to the history's total_calls and new_users with vostedit --export and --import.
  void correct(int calls, int new_users) const {
    const RunResult exported = e2e::run(VOSTEDIT_BIN, board_, {"--export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::string json = exported.out;
    for (const auto& [field, added] : {std::pair<std::string, int>{"total_calls", calls},
                                       std::pair<std::string, int>{"new_users", new_users}}) {
      const std::string key = "\n  \"" + field + "\": ";
      const size_t at = json.find(key) + key.size();
      const size_t end = json.find(',', at);
      json.replace(at, end - at, std::to_string(std::stoll(json.substr(at, end - at)) + added));
    }
    const RunResult imported = e2e::run(VOSTEDIT_BIN, board_, {"--import", "-"}, json);
    ASSERT_EQ(imported.status, 0) << imported.err;
  }

  RunResult trend(const std::vector<std::string>& args = {"--csv"}) const {
    std::vector<std::string> argv = {"--trend", "archive"};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::run(VOSTVIEW_BIN, board_, argv);
  }

 private:
  const TempDir& board_;
  std::vector<std::string> named_;
};

struct Csv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  long long number(size_t row, const std::string& column) const {
    const auto at = std::find(header.begin(), header.end(), column);
    EXPECT_NE(at, header.end()) << column;
    return at == header.end() ? 0 : std::stoll(rows[row][static_cast<size_t>(at - header.begin())]);
  }
};

Csv parse_csv(const std::string& text) {
  Csv csv;
  EXPECT_TRUE(text.ends_with("\r\n"));
  std::vector<std::string> lines = split(text, "\r\n");
  lines.pop_back();                              // after the last line end
  EXPECT_EQ(text.find('"'), std::string::npos);  // nothing here needs quoting
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return csv;
  csv.header = split(lines[0], ",");
  for (size_t i = 1; i < lines.size(); ++i) {
    csv.rows.push_back(split(lines[i], ","));
    EXPECT_EQ(csv.rows.back().size(), csv.header.size()) << lines[i];
  }
  return csv;
}

// The CSV's runs added up by day: calls, new users, downloads, uploads.
std::map<std::string, std::vector<long long>> day_totals(const Csv& csv) {
  std::map<std::string, std::vector<long long>> days;
  for (size_t r = 0; r < csv.rows.size(); ++r) {
    if (csv.rows[r][2] != "run") continue;
    long long downloads = csv.number(r, "other_downloads");
    long long uploads = csv.number(r, "other_uploads");
    for (int p = 0; p < 10; ++p) {
      downloads += csv.number(r, "protocol_downloads[" + std::to_string(p) + "]");
      uploads += csv.number(r, "protocol_uploads[" + std::to_string(p) + "]");
    }
    std::vector<long long>& day = days[csv.rows[r][1]];
    day.resize(4);
    day[0] += csv.number(r, "total_calls");
    day[1] += csv.number(r, "new_users");
    day[2] += downloads;
    day[3] += uploads;
  }
  return days;
}

// The archive of nights(): the runs, the correction before 6 March, the run cut short.
struct MadeArchive {
  TempDir board;
  ArchivedBoard archive{board};
  std::vector<long long> lines;  // each night's, as its run said
  RunResult while_cut_short;     // vostview --trend --csv just after the run cut short

  MadeArchive() {
    const std::vector<Night> all = nights();
    lines.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      if (i == 3) archive.correct(5, 1);
      if (i == 4) {
        // Cut short before it saved the history: the rename that would put it in place fails.
        for (const auto& [name, bytes] : all[i].logs) board.write(name, bytes);
        const RunResult cut =
            archive.archive_run({"env", "LD_PRELOAD=" FAIL_WRITE_LIB,
                                 "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                                 "FAIL_RENAME_MATCH=vostrel.hst"});
        EXPECT_EQ(cut.status, 1) << cut.err;
        while_cut_short = archive.trend();
      }
      archive.run(all[i], &lines[i]);
    }
  }
};

TEST(Trend, EachRunsRowIsWhatAPlainRunOfItsNightCounts) {
  MadeArchive made;
  if (testing::Test::HasFatalFailure()) return;
  const std::vector<Night> all = nights();
  const RunResult result = made.archive.trend();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const Csv csv = parse_csv(result.out);

  // The header: the run's five columns, then every count of the history document in its order.
  const auto reference = plain_counts(all[0]);
  std::vector<std::string> header = {"run", "date", "kind", "logs", "lines"};
  for (const auto& [name, value] : reference) header.push_back(name);
  EXPECT_EQ(csv.header, header);

  // Six runs in run order, and the correction of 5 calls and a new user before 6 March.
  ASSERT_EQ(csv.rows.size(), all.size() + 1);
  size_t row = 0;
  for (size_t night = 0; night < all.size(); ++night, ++row) {
    SCOPED_TRACE(all[night].run);
    if (night == 3) {
      EXPECT_EQ(std::vector<std::string>(csv.rows[row].begin(), csv.rows[row].begin() + 5),
                (std::vector<std::string>{"2026-03-06", "2026-03-06", "correction", "0", "0"}));
      for (size_t c = 5; c < header.size(); ++c) {
        const long long expected = header[c] == "total_calls" ? 5
                                   : header[c] == "new_users" ? 1
                                                              : 0;
        EXPECT_EQ(csv.number(row, header[c]), expected) << header[c];
      }
      ++row;
    }
    const std::vector<std::string> first = {all[night].run, all[night].run.substr(0, 10), "run",
                                            std::to_string(all[night].logs.size()),
                                            std::to_string(made.lines[night])};
    EXPECT_EQ(std::vector<std::string>(csv.rows[row].begin(), csv.rows[row].begin() + 5), first);
    for (const auto& [name, value] : plain_counts(all[night]))
      EXPECT_EQ(csv.number(row, name), value) << name;
  }

  // While the run of 7 March was cut short, its directory was named and left out.
  EXPECT_EQ(made.while_cut_short.status, 1);
  const std::vector<std::string> said = split(made.while_cut_short.err, "\n");
  ASSERT_EQ(said.size(), 2u) << made.while_cut_short.err;
  EXPECT_TRUE(said[0].starts_with("vostview: archive/")) << said[0];
  EXPECT_TRUE(said[0].ends_with(": its run was cut short: its manifest is not complete; left out"))
      << said[0];
  EXPECT_EQ(parse_csv(made.while_cut_short.out).rows.size(), 5u);  // 4 runs and the correction
}

TEST(Trend, TheTableShowsTheDayTotalsOfTheCsvAndTheCorrectionApart) {
  MadeArchive made;
  if (testing::Test::HasFatalFailure()) return;
  const std::map<std::string, std::vector<long long>> days =
      day_totals(parse_csv(made.archive.trend().out));
  ASSERT_EQ(days.size(), 4u);

  const RunResult table = made.archive.trend({});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);  // piped: no colours
  EXPECT_EQ(table.out.find('\f'), std::string::npos);    // and no screens
  std::vector<std::string> lines = split(table.out, "\n");
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_EQ(lines.size(), 3u + 4u + 1u + 1u + 1u) << table.out;  // a gap, a correction, a total
  EXPECT_EQ(lines[0], "What each vostrel --archive run added, by day");
  size_t day = 0;
  for (size_t i = 3; i < lines.size() - 1; ++i) {
    const std::string& line = lines[i];
    if (line == "2026-03-03 no run for 3 days") continue;
    if (line.find("correction") != std::string::npos) {
      EXPECT_EQ(line, "2026-03-06       +5         +1        +0       +0  correction, not a run");
      EXPECT_TRUE(lines[i + 1].starts_with("2026-03-06 ")) << "the correction before the day";
      continue;
    }
    const auto expected = std::next(days.begin(), static_cast<long>(day++));
    char figures[96];
    std::snprintf(figures, sizeof figures, "%s %8lld%11lld%10lld%9lld  ", expected->first.c_str(),
                  expected->second[0], expected->second[1], expected->second[2],
                  expected->second[3]);
    EXPECT_TRUE(line.starts_with(figures)) << line << "\n" << figures;
  }
  EXPECT_EQ(day, 4u);
  EXPECT_TRUE(lines.back().starts_with("Total ")) << lines.back();
  EXPECT_TRUE(lines.back().ends_with("  6 runs")) << lines.back();
}

// The rows of the page's table under caption: each row's heading and its numbers, the gaps
// ("no run") left out.
std::vector<std::pair<std::string, std::vector<long long>>> page_table(const std::string& page,
                                                                       const std::string& caption) {
  std::vector<std::pair<std::string, std::vector<long long>>> rows;
  const size_t start = page.find("<caption>" + caption + "</caption>");
  if (start == std::string::npos) return rows;
  const std::string table = page.substr(start, page.find("</table>", start) - start);
  const std::string row_head = "<tr><th scope=\"row\">";
  for (size_t at = table.find(row_head); at != std::string::npos;
       at = table.find(row_head, at + 1)) {
    const size_t name_end = table.find("</th>", at);
    const std::string name = table.substr(at + row_head.size(), name_end - at - row_head.size());
    const std::string row = table.substr(name_end, table.find("</tr>", at) - name_end);
    if (row.find("no run") != std::string::npos) continue;
    std::vector<long long> values;
    for (size_t cell = row.find("<td>"); cell != std::string::npos;
         cell = row.find("<td>", cell + 1))
      values.push_back(std::stoll(row.substr(cell + 4)));
    rows.emplace_back(name, values);
  }
  return rows;
}

// The page (vostview --trend --html) shows the same day totals as the CSV adds up and the
// table shows: calls, downloads and uploads of each day with a run, in date order.
TEST(Trend, ThePageShowsTheDayTotalsOfTheCsv) {
  MadeArchive made;
  if (testing::Test::HasFatalFailure()) return;
  const std::map<std::string, std::vector<long long>> days =
      day_totals(parse_csv(made.archive.trend().out));
  const RunResult page = made.archive.trend({"--html"});
  ASSERT_EQ(page.status, 0) << page.err;
  const auto calls = page_table(page.out, "Calls per day");
  const auto transfers = page_table(page.out, "Downloads and uploads per day");
  ASSERT_EQ(calls.size(), days.size()) << page.out;
  ASSERT_EQ(transfers.size(), days.size()) << page.out;
  size_t i = 0;
  for (const auto& [date, figures] : days) {
    SCOPED_TRACE(date);
    EXPECT_EQ(calls[i].second, std::vector<long long>{figures[0]}) << calls[i].first;
    EXPECT_EQ(transfers[i].second, (std::vector<long long>{figures[2], figures[3]}))
        << transfers[i].first;
    // The row names its day.
    EXPECT_NE(calls[i].first.find(std::to_string(std::stoi(date.substr(8)))), std::string::npos)
        << calls[i].first;
    ++i;
  }
  // The correction is marked on the page, not added to its day.
  EXPECT_NE(page.out.find("Corrections"), std::string::npos);
}

TEST(Trend, ARunOfAnEarlierVostrelTakesItsHistoryAfterFromTheNextRun) {
  MadeArchive made;
  if (testing::Test::HasFatalFailure()) return;
  const Csv whole = parse_csv(made.archive.trend().out);
  ASSERT_EQ(whole.rows.size(), 7u);
  // As an earlier vostrel left them: no history after in any run directory.
  for (const Night& night : nights())
    fs::remove(made.board.file("archive/" + night.run + "/vostrel.hst.after"));
  const RunResult older = made.archive.trend();
  // Each run's history after is the next one's before, but for the run before the correction:
  // what that run added and what the correction changed cannot be told apart.
  EXPECT_EQ(older.status, 1);
  EXPECT_EQ(older.err,
            "vostview: archive/2026-03-02: it keeps no history after it (an earlier vostrel's "
            "run), and the next run's history before is not the one its manifest says it saved; "
            "left out\n");
  const Csv kept = parse_csv(older.out);
  EXPECT_EQ(kept.header, whole.header);
  EXPECT_EQ(kept.rows,
            (std::vector<std::vector<std::string>>{whole.rows[0], whole.rows[1], whole.rows[4],
                                                   whole.rows[5], whole.rows[6]}));

  // The last run's is the board's history, until the history is edited.
  made.archive.correct(1, 0);
  const RunResult edited = made.archive.trend();
  EXPECT_EQ(edited.status, 1);
  EXPECT_EQ(edited.err,
            "vostview: archive/2026-03-02: it keeps no history after it (an earlier vostrel's "
            "run), and the next run's history before is not the one its manifest says it saved; "
            "left out\n"
            "vostview: archive/2026-03-07.2: it keeps no history after it (an earlier vostrel's "
            "run), and the board's history in the current directory is not the one its manifest "
            "says it saved; left out\n");
  EXPECT_EQ(parse_csv(edited.out).rows.size(), 4u);  // without the last run
}

TEST(Trend, AHostileRunDirectoryIsNamedAndLeftOut) {
  // Each case changes archive/2026-03-02 of an archive of three runs.
  const struct {
    const char* what;
    void (*damage)(const std::string& run);
    const char* why;
  } cases[] = {
      {"a damaged manifest",
       [](const std::string& run) { e2e::write_file(run + "/MANIFEST", "# my notes\n"); },
       "its MANIFEST is not a manifest of vostrel --archive (line 1: not the first line of a "
       "manifest (# vostrel --archive manifest 3))"},
      {"no manifest", [](const std::string& run) { fs::remove(run + "/MANIFEST"); },
       "there is no MANIFEST in it"},
      {"a history of the wrong size",
       [](const std::string& run) { fs::resize_file(run + "/vostrel.hst", 1000); },
       "its vostrel.hst has 1000 bytes, not the 1016 of a record"},
      {"a link in place of the history after",
       [](const std::string& run) {
         fs::remove(run + "/vostrel.hst.after");
         fs::create_symlink("../2026-03-03/vostrel.hst", run + "/vostrel.hst.after");
       },
       "its vostrel.hst.after cannot be read: a symbolic link"},
      {"a history that is not the one its SHA-256 names",
       [](const std::string& run) {
         std::string history = e2e::read_file(run + "/vostrel.hst");
         history[0] = static_cast<char>(history[0] + 1);
         e2e::write_file(run + "/vostrel.hst", history);
       },
       "its vostrel.hst is not the history its manifest names (another SHA-256)"},
      {"a link in place of the run directory",
       [](const std::string& run) {
         fs::rename(run, run + "-kept");
         fs::create_symlink("2026-03-02-kept", run);
       },
       "a symbolic link, not a run directory"},
      {"a FIFO in place of the manifest",
       [](const std::string& run) {
         fs::remove(run + "/MANIFEST");
         ASSERT_EQ(mkfifo((run + "/MANIFEST").c_str(), 0600), 0);
       },
       "its MANIFEST cannot be read: not a regular file"},
  };
  const std::vector<Night> all = nights();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir board;
    ArchivedBoard archive(board);
    const char* const names[] = {"2026-03-01", "2026-03-02", "2026-03-03"};
    for (size_t i = 0; i < 3; ++i) archive.run({names[i], all[i].logs});
    if (HasFatalFailure()) return;
    c.damage(board.file("archive/2026-03-02"));
    const auto before = tree(board.path());
    const RunResult result = archive.trend();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("vostview: archive/2026-03-02: ") + c.why + "; left out\n");
    const Csv csv = parse_csv(result.out);
    ASSERT_EQ(csv.rows.size(), 2u) << result.out;
    EXPECT_EQ(csv.rows[0][0], "2026-03-01");
    EXPECT_EQ(csv.rows[1][0], "2026-03-03");  // and no correction: the run before is not known
    EXPECT_EQ(csv.rows[1][2], "run");
    EXPECT_EQ(tree(board.path()), before);
  }
}

TEST(Trend, AnArchiveThatCannotBeShownIsOneLine) {
  TempDir board;
  board.write("vostrel.cfg", kThreeProtocolConfig);
  board.write("file", "");
  fs::create_directory(board.file("empty"));
  fs::create_directory(board.file("empty/notes"));
  const struct {
    std::string dir;
    std::string line;
  } cases[] = {
      {"missing", "vostview: cannot open the archive missing: No such file or directory\n"},
      {"file", "vostview: cannot open the archive file: Not a directory\n"},
      {"empty", "vostview: the archive empty holds no run directory of vostrel --archive\n"},
  };
  for (const auto& c : cases) {
    for (const char* csv : {"", "--csv"}) {
      std::vector<std::string> args = {"--trend", c.dir};
      if (*csv != '\0') args.push_back(csv);
      const RunResult result = e2e::run(VOSTVIEW_BIN, board, args);
      EXPECT_EQ(result.status, 1) << c.dir;
      EXPECT_EQ(result.err, c.line);
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST(Trend, PagedOnATerminalOf80x25) {
  if (e2e::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TempDir board;
  ArchivedBoard archive(board);
  // Twenty-five nights, a run each: 25 days and the total, two screens of 21 rows.
  for (int night = 1; night <= 25; ++night) {
    char name[16];
    std::snprintf(name, sizeof name, "2026-04-%02d", night);
    archive.run({name, {{"ACTIVITY.LOG", night_log(night, night % 5 + 1, 0, 0, 0)}}});
  }
  if (testing::Test::HasFatalFailure()) return;
  const std::vector<std::string> plain = split(archive.trend({}).out, "\n");
  ASSERT_EQ(plain.size(), 3u + 26u + 1u);

  e2e::Tmux tmux(board, 80, 25, ":", {VOSTVIEW_BIN, "--trend", "archive"});
  // The first screen: the headings and 21 rows, the prompt on the 25th.
  std::vector<std::string> first(plain.begin(), plain.begin() + 24);
  first.push_back("-- more (q ends) --");
  EXPECT_TRUE(e2e::wait_until([&] { return tmux.screen() == first; }));
  EXPECT_EQ(tmux.screen(), first);
  tmux.keys({"Space"});
  // The second: the headings again, the last 5 rows; it stays when the table has ended.
  std::vector<std::string> second(plain.begin(), plain.begin() + 3);
  second.insert(second.end(), plain.begin() + 24, plain.end() - 1);
  EXPECT_EQ(tmux.wait_status(), 0) << tmux.err();
  std::vector<std::string> shown = tmux.screen();
  shown.resize(second.size());
  EXPECT_EQ(shown, second);
  EXPECT_TRUE(tmux.terminal_restored());
  EXPECT_EQ(tmux.err(), "");
}

}  // namespace
}  // namespace vostrel
