// The history as text, end to end: vostedit --export and --import on a board, every refusal,
// vostrel --report, and the recipes of the README's "Correcting the figures" run as written
// through jq.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/history_lock.h"
#include "store/sha256.h"
#include "store/stats_record.h"
#include "tests/e2e_util.h"

namespace vostrel::e2e {
namespace {

// Runs the built vostedit and vostrel as child processes in temporary board directories and judges
// them by exit status, both output streams and the bytes left on disk. Histories are built by hand
// from byte offsets, so the encoder under test does not supply its own expected values. Tests of
// failures take a snapshot first and require an equal one afterwards. Expected reports come from a
// second, log-free run in another directory. The recipe tests cut shell blocks out of the README
// and run them with stub programs placed first on PATH.
const std::string kSomeMinute = "Created on 05/03/1994 at 09:07";

// The sample board's history of one night, byte by byte from the record's offsets.
std::string night_one() {
  // Fields not set below stay zero, and the counters are little-endian, so a small value such as
  // 41 needs just its lowest byte.
  std::string image(kRecordSize, '\0');
  image[0] = 41;  // total_calls
  // reserved_speed at 28: 0x01020304, little-endian.
  image[28] = 4;
  // Four different byte values make any mix-up of byte order visible: read correctly, 0x01020304
  // is exported as 16909060.
  image[29] = 3;
  image[30] = 2;
  image[31] = 1;
  // cps_average[7][2] at 232 + 44 * 7 + 4 * 2 = 548: 1200 = 0x04B0.
  image[548] = '\xB0';
  // The high half of the pair: 0x04 * 256 + 0xB0 = 1024 + 176 = 1200. A row of averages is 44
  // bytes, eleven columns of four bytes; a row of sample counts is 22, eleven of two.
  image[549] = 0x04;
  image[830] = 3;        // cps_samples[7][2] at 672 + 22 * 7 + 2 * 2
  image[944] = 41;       // calls_by_hour[13] at 892 + 4 * 13
  image[992] = 41;       // calls_by_weekday[1] at 988 + 4
  // The field covers bytes 1012 to 1015, so this is its top byte and the last byte of the record.
  // It makes the value negative, and it is the first thing lost when a test cuts the image short.
  image[1015] = '\xFF';  // calls_by_weekday[6]: 0xFF000000, -16777216
  return image;
}

// The next night: one call more, at 13 o'clock.
std::string night_two() {
  // Building on the first night keeps the two images apart in two bytes only, which is why the
  // diff recipe can be expected to print exactly two changed lines.
  std::string image = night_one();
  image[0] = 42;
  image[944] = 42;
  return image;
}

// Ten slots are written even when fewer are configured: the unused ones appear as empty strings,
// so an index in this array is a slot number.
const std::string kProtocolNamesLine =
    "    \"protocol_names\": [\"Xmodem\", \"Ymodem\", \"Zmodem\", \"Kermit\", \"Ymodem-G\", \"\", "
    "\"\", \"\", \"\", \"\"]\n";

// Changes the first occurrence only. When the wanted text is absent it records a failure and
// returns the text unchanged, so a case cannot quietly run on a document that was never altered.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// What a full run writes for history in a board with no log: the reference for --report.
struct FullRun {
  std::string report;
  std::string err;  // its board named as the board of the run compared with it, as_board
};
FullRun full_run_without_logs(const std::string& history, const TempDir* as_board = nullptr) {
  TempDir other;
  copy_sample_board(other);
  for (const char* log : {"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG"})
    std::remove(other.file(log).c_str());
  other.write("vostrel.hst", history);
  const RunResult r = run(VOSTREL_BIN, other, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(other.read("vostrel.hst"), history);  // nothing to count, nothing changed
  std::string err = r.err;
  if (as_board != nullptr) {
    const std::string from = on_board(other, "\n"), to = on_board(*as_board, "\n");
    const std::string board = from.substr(0, from.size() - 1);  // "<directory>: "
    for (size_t at = err.find(board); at != std::string::npos; at = err.find(board, at)) {
      err.replace(at, board.size(), to.substr(0, to.size() - 1));
      at += to.size() - 1;
    }
  }
  return {with_created(other.read("STATS.BBS"), kSomeMinute), err};
}

// --- Export and import -----------------------------------------------------------------------

TEST(HistoryText, SampleBoardHistoryComesBackByteForByte) {
  TempDir dir;
  copy_sample_board(dir);
  ASSERT_EQ(run(VOSTREL_BIN, dir, {}).status, 0);  // the history of the sample logs
  const std::string history = dir.read("vostrel.hst");
  const RunResult exported = run(VOSTEDIT_BIN, dir, {"--export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(
      exported.out.rfind("{\n  \"labels\": {\n    \"board_name\": \"Springfield Nights BBS\",\n" +
                             kProtocolNamesLine + "  },\n  \"total_calls\": ",
                         0),
      0u)
      << exported.out;
  // "-" and a file give the same document.
  EXPECT_EQ(run(VOSTEDIT_BIN, dir, {"--export", "-"}).out, exported.out);
  ASSERT_EQ(run(VOSTEDIT_BIN, dir, {"--export", "night.json"}).status, 0);
  EXPECT_EQ(dir.read("night.json"), exported.out);

  // Over another history the document is restored (an import would be refused: the history
  // is no longer the one it was exported from); 0x55555555 is 1431655765.
  const std::string calls = std::to_string(decode_record(history).total_calls);
  dir.write("vostrel.hst", std::string(kRecordSize, '\x55'));
  const RunResult from_file = run(VOSTEDIT_BIN, dir, {"--restore", "night.json"});
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(from_file.out, "");
  EXPECT_EQ(from_file.err,
            "vostedit: restored the history from night.json: total calls 1431655765 "
            "before, total calls " +
                calls + " now\n");
  EXPECT_EQ(dir.read("vostrel.hst"), history);

  dir.write("vostrel.hst", std::string(kRecordSize, '\x55'));
  const RunResult from_stdin = run(VOSTEDIT_BIN, dir, {"--restore=-"}, exported.out);
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(dir.read("vostrel.hst"), history);
  // Over the history it was exported from, an import takes it as it is.
  const RunResult imported = run(VOSTEDIT_BIN, dir, {"--import", "-"}, exported.out);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out + imported.err, "");
  EXPECT_EQ(dir.read("vostrel.hst"), history);
  // And the document the program wrote is written again the same.
  EXPECT_EQ(run(VOSTEDIT_BIN, dir, {"--export"}).out, exported.out);
}

TEST(HistoryText, ExportShowsEachFieldFromItsOffset) {
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.hst", night_one());
  const std::string out = run(VOSTEDIT_BIN, dir, {"--export"}).out;
  for (const std::string& line : {
           std::string("  \"total_calls\": 41,\n"),
           std::string("  \"reserved_speed\": 16909060,\n"),
           std::string("  \"local_logins\": 0,\n"),
           std::string("    [0, 0, 1200, 0, 0, 0, 0, 0, 0, 0, 0],\n"),
           std::string("    [0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0],\n"),
           std::string("  \"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0, 0, "
                       "0, 0, 0, 0, 0, 0, 0],\n"),
           std::string("  \"calls_by_weekday\": [0, 41, 0, 0, 0, 0, -16777216],\n"),
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
  // Last, what it was exported from: the board's directory and the digest of the history.
  const std::string board = std::filesystem::canonical(dir.path()).string();
  const auto exported_from = [&board](const std::string& digest) {
    return ",\n  \"exported_from\": {\n    \"board\": \"" + board +
           "\",\n    \"history_sha256\": \"" + digest + "\"\n  }\n}\n";
  };
  EXPECT_TRUE(out.ends_with("-16777216]" + exported_from(sha256_hex(night_one())))) << out;
  // A history of another length is exported as the programs load it: the missing bytes zero;
  // the digest is of the bytes as read.
  dir.write("vostrel.hst", night_one().substr(0, 1013));
  EXPECT_TRUE(run(VOSTEDIT_BIN, dir, {"--export"})
                  .out.ends_with("[0, 41, 0, 0, 0, 0, 0]" +
                                 exported_from(sha256_hex(night_one().substr(0, 1013)))));
  // No history yet: "none".
  std::remove(dir.file("vostrel.hst").c_str());
  EXPECT_TRUE(run(VOSTEDIT_BIN, dir, {"--export"}).out.ends_with(exported_from("none")));
}

TEST(HistoryText, EveryFaultIsOneLineAndChangesNothing) {
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.hst", night_one());
  const std::string doc = run(VOSTEDIT_BIN, dir, {"--export"}).out;
  const std::string range = "expected a whole number from -2147483648 to 2147483647, found ";
  struct Case {
    const char* what;
    std::string doc;
    std::vector<std::string> args;
    std::string err;  // the whole of standard error, or its start when it ends in "..."
  };
  const std::vector<Case> cases = {
      {"a comma missing: the parser stops at the end of the next key, line 7, column 16",
       replaced(doc, "\"total_calls\": 41,", "\"total_calls\": 41"),
       {"--import", "doc.json"},
       "vostedit: doc.json: line 7, column 16: expected ',' or '}', found a string\n"},
      {"a number past 64 bits, as written",
       replaced(
           doc, "\"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,",
           "\"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 123456789012345678901234567890,"),
       {"--import", "doc.json"},
       "vostedit: doc.json: /calls_by_hour/10: " + range + "123456789012345678901234567890\n"},
      {"a number past what the parser reads",
       replaced(doc, "\"total_calls\": 41,", "\"total_calls\": 1e400,"),
       {"--import", "doc.json"},
       "vostedit: doc.json: /total_calls: " + range + "1e400\n"},
      {"cut short", doc.substr(0, 200), {"--import", "doc.json"}, "vostedit: doc.json: line ..."},
      {"missing",
       replaced(doc, "  \"calls_mnp\": 0,\n", ""),
       {"--import", "doc.json"},
       "vostedit: doc.json: /calls_mnp: missing\n"},
      {"given twice",
       replaced(doc, "  \"calls_mnp\": 0,\n", "  \"calls_mnp\": 0,\n  \"calls_mnp\": 1,\n"),
       {"--import", "doc.json"},
       "vostedit: doc.json: /calls_mnp: given twice\n"},
      {"unknown",
       replaced(doc, "\"calls_mnp\"", "\"calls_mnp2\""),
       {"--import", "doc.json"},
       "vostedit: doc.json: /calls_mnp2: unknown field\n"},
      {"out of range",
       replaced(doc, "\"total_calls\": 41,", "\"total_calls\": 4294967337,"),
       {"--import", "doc.json"},
       "vostedit: doc.json: /total_calls: " + range + "4294967337\n"},
      {"sample count out of int16",
       replaced(doc, "[0, 0, 3, 0,", "[0, 0, 65539, 0,"),
       {"--import", "doc.json"},
       "vostedit: doc.json: /cps_samples/7/2: expected a whole number from -32768 to 32767, "
       "found 65539\n"},
      {"too short",
       replaced(doc, "[0, 41, 0, 0, 0, 0, -16777216]", "[0, 41, 0, 0, 0, 0]"),
       {"--import", "doc.json"},
       "vostedit: doc.json: /calls_by_weekday: expected an array of 7 whole numbers, found an "
       "array of 6\n"},
      {"too long",
       replaced(doc, "[0, 41, 0, 0, 0, 0, -16777216]", "[0, 41, 0, 0, 0, 0, -16777216, 0]"),
       {"--import", "doc.json"},
       "vostedit: doc.json: /calls_by_weekday: expected an array of 7 whole numbers, found an "
       "array of 8\n"},
      {"wrong type",
       replaced(doc, "\"total_calls\": 41,", "\"total_calls\": \"41\","),
       {"--import", "doc.json"},
       "vostedit: doc.json: /total_calls: " + range + "a string\n"},
      {"written by hand: nothing says what it was exported from",
       doc.substr(0, doc.find(",\n  \"exported_from\"")) + "\n}\n",
       {"--import", "doc.json"},
       "vostedit: doc.json: no /exported_from to tell which history this was exported from "
       "(written by hand or by an older vostedit): export again and repeat the change, or "
       "restore it with vostedit --restore doc.json\n"},
      {"empty file",
       "",
       {"--import", "doc.json"},
       "vostedit: doc.json: empty input: no history document\n"},
      {"empty standard input",
       "",
       {"--import", "-"},
       "vostedit: standard input: empty input: no history document\n"},
      {"no such file",
       "",
       {"--import", "nothere.json"},
       "vostedit: cannot open nothere.json: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("doc.json", c.doc);
    const auto before = snapshot(dir);
    const RunResult r = run(VOSTEDIT_BIN, dir, c.args, c.doc);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (c.err.ends_with("...")) {
      EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(snapshot(dir), before);
  }
  EXPECT_EQ(dir.read("vostrel.hst"), night_one());
}

TEST(HistoryText, LabelsThatDifferAreWarnedAboutAndTheFiguresSaved) {
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.hst", night_one());
  std::string doc = run(VOSTEDIT_BIN, dir, {"--export"}).out;
  doc = replaced(doc, "\"Springfield Nights BBS\"", "\"Shelbyville BBS\"");
  // Exchanging two neighbours puts both slots at odds with the configuration, so one edit must
  // give two warnings, in slot order.
  doc = replaced(doc, "\"Ymodem\", \"Zmodem\"", "\"Zmodem\", \"Ymodem\"");
  // A figure is changed too, so that a successful save can be told from an import that warned and
  // then wrote nothing.
  doc = replaced(doc, "\"total_calls\": 41,", "\"total_calls\": 7,");
  const RunResult r = run(VOSTEDIT_BIN, dir, {"--import", "-"}, doc);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "vostedit: warning: standard input: /labels/board_name is \"Shelbyville BBS\", the "
            "board's name is \"Springfield Nights BBS\"\n"
            "vostedit: warning: standard input: /labels/protocol_names/1 is \"Zmodem\", slot 1 is "
            "\"Ymodem\" in the configuration: its figures go to that slot\n"
            "vostedit: warning: standard input: /labels/protocol_names/2 is \"Ymodem\", slot 2 is "
            "\"Zmodem\" in the configuration: its figures go to that slot\n");
  std::string expected = night_one();
  // Only the figure reaches the history. The averages stay in their columns although the names
  // were exchanged, because figures go by slot and not by label.
  expected[0] = 7;
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
}

TEST(HistoryText, AnExportIsNeverWrittenOverTheBoardsOwnFiles) {
  TempDir dir;
  copy_sample_board(dir);
  dir.write("VOSTREL.HST", night_one());
  const auto before = snapshot(dir);
  struct Case {
    const char* target;
    std::string err;
  };
  const Case cases[] = {
      {"VOSTREL.HST", "vostedit: will not write the export over the board's history VOSTREL.HST\n"},
      {"./VOSTREL.HST",
       "vostedit: will not write the export over the board's history VOSTREL.HST\n"},
      {"vostrel.cfg",
       "vostedit: will not write the export over the board's configuration vostrel.cfg\n"},
      {"ACTIVITY.001", "vostedit: will not write the export over the board's log ACTIVITY.001\n"},
      // Not there yet, but the name a log of the board would have.
      {"activity.new",
       "vostedit: will not write the export over a log of the board, activity.new\n"},
      // The callers' report, line 2 of the configuration, whether it is there yet or not.
      {"STATS.BBS", "vostedit: will not write the export over the board's report STATS.BBS\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(VOSTEDIT_BIN, dir, {"--export", c.target});
    EXPECT_EQ(r.status, 1) << c.target;
    EXPECT_EQ(r.err, on_board(dir, c.err));
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST(HistoryText, ExportAndImportNeedTheBoardsConfiguration) {
  TempDir dir;
  dir.write("vostrel.hst", night_one());
  dir.write("doc.json", "{}");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export"}, std::vector<std::string>{"--export", "out.json"}}) {
    const RunResult r = run(VOSTEDIT_BIN, dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, on_board(dir, "Cannot open output file :OVSTREL.CFG.\n"));
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"doc.json", "vostrel.hst"}));
  const RunResult missing = run(VOSTEDIT_BIN, dir, {"--import"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vostedit: '--import' needs FILE after it (see vostedit --help)\n");
}

// --- Memory that cannot be had ---------------------------------------------------------------

// vostedit --restore FILE under a limit of kilobytes of address space.
RunResult restore_under_limit(const TempDir& dir, long kilobytes, const std::string& file) {
  return test_support::run_command(
      {"bash", "-c", "ulimit -v \"$1\" && exec \"$2\" --restore \"$3\"", "bash",
       std::to_string(kilobytes), VOSTEDIT_BIN, file},
      dir.path());
}

TEST(HistoryText, MemoryThatCannotBeHadEndsARestoreWithOneLine) {
#if defined(VOSTREL_ADDRESS_SANITIZED)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
#endif
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.hst", std::string(1016, '\0'));
  ASSERT_EQ(run(VOSTEDIT_BIN, dir, {"--export", "small.json"}).status, 0);
  // The largest document taken, 16 MiB, of one string: megabytes more than an export needs.
  dir.write("large.json", "{\"x\": \"" + std::string((size_t{16} << 20) - 16, 'x') + "\"}\n");
  const std::string history = dir.read("vostrel.hst");
  // The least address space (to a megabyte) in which the small document is restored.
  const long least = least_address_space([&](long kilobytes) {
    return restore_under_limit(dir, kilobytes, "small.json").status == 0;
  });
  ASSERT_GT(least, 0);
  const RunResult r = restore_under_limit(dir, least, "large.json");
  EXPECT_EQ(r.status, 1);  // not ended by the runtime (134)
  EXPECT_EQ(r.err, "vostedit: out of memory; history not saved\n");
  EXPECT_EQ(dir.read("vostrel.hst"), history);
}

// --- vostrel --report -------------------------------------------------------------------------

TEST(ReportOnly, WritesWhatAFullRunWithoutLogsWouldAndTouchesNothingElse) {
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.hst", night_one());
  dir.write("STATS.BBS", "@CLS@the report of last night\r\n@PAUSE@\r\n");
  std::string doc = run(VOSTEDIT_BIN, dir, {"--export"}).out;
  doc = replaced(doc, "\"total_calls\": 41,", "\"total_calls\": 40,");
  ASSERT_EQ(run(VOSTEDIT_BIN, dir, {"--import", "-"}, doc).status, 0);
  std::string corrected = night_one();
  corrected[0] = 40;
  ASSERT_EQ(dir.read("vostrel.hst"), corrected);

  auto before = snapshot(dir);
  const RunResult r = run(VOSTREL_BIN, dir, {"--report"});
  EXPECT_EQ(r.status, 0) << r.err;
  const FullRun reference = full_run_without_logs(corrected, &dir);
  EXPECT_EQ(r.err, reference.err);  // the banner and the warnings, as a run shows them
  EXPECT_EQ(r.out, "");             // no log, no progress line
  auto after = snapshot(dir);
  ASSERT_EQ(after.count("STATS.BBS"), 1u);
  EXPECT_EQ(with_created(after["STATS.BBS"], kSomeMinute), reference.report);
  // The corrected figure on the first screen, in the value colour (line 7 of the sample's
  // configuration: 15 on background 1), in eight columns.
  EXPECT_NE(reference.report.find("            Total Calls :@1F@      40     "), std::string::npos);
  after.erase("STATS.BBS");
  before.erase("STATS.BBS");
  EXPECT_EQ(after, before);  // the history and every log as they were
}

TEST(ReportOnly, RefusedWhileTheHistoryIsInUse) {
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.hst", night_one());
  dir.write("STATS.BBS", "old\r\n");
  const auto before = snapshot(dir);
  HistoryLock lock;
  std::string err;
  ASSERT_TRUE(lock.acquire(&err, dir.path()));
  const RunResult r = run(VOSTREL_BIN, dir, {"--report"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with(
      "\n\n" + on_board(dir,
                        "vostrel.hst is in use by another vostrel or vostedit run; try again when "
                        "it has ended\n")))
      << r.err;
  EXPECT_EQ(snapshot(dir), before);
}

TEST(ReportOnly, AReportThatCannotBeWrittenIsTheRunsFailure) {
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.cfg",
            replaced(dir.read("vostrel.cfg"), "STATS.BBS\r\n", "nodir/STATS.BBS\r\n"));
  dir.write("vostrel.hst", night_one());
  const auto before = snapshot(dir);
  const RunResult r = run(VOSTREL_BIN, dir, {"--report"});
  EXPECT_EQ(r.status, 1);
  // The run's warning about the history (Sunday's 0xFF000000), then its failure.
  EXPECT_TRUE(
      r.err.ends_with("\n\n" + on_board(dir,
                                        "warning: counters below zero: calls_by_weekday[6] "
                                        "-16777216; correct them with vostedit, or with vostedit "
                                        "--export and --import\n"
                                        "Cannot open output file :nodir/STATS.BBS\n")))
      << r.err;
  EXPECT_EQ(snapshot(dir), before);
}

// --- The README's recipes ----------------------------------------------------------------------

// The command blocks of the README's "Correcting the figures", in order.
std::vector<std::string> recipes() {
  const std::string readme = read_file(std::string(EXAMPLES_DIR) + "/../README.md");
  // Without the heading this is npos, the loop below does not start, and the empty result fails
  // the callers' check for four blocks.
  const size_t start = readme.find("\n## Correcting the figures\n");
  // Searching from start + 1 skips the section's own heading. If no further section follows, the
  // result is npos and the loop runs to the end of the text.
  const size_t end = readme.find("\n## ", start + 1);
  std::vector<std::string> blocks;
  std::string block;
  // Rests on the newline before the line to be read next, which is why the line itself begins at
  // at + 1.
  size_t at = start;
  while (at < end) {
    const size_t eol = readme.find('\n', at + 1);
    const std::string line = readme.substr(at + 1, eol - at - 1);
    // Four leading spaces mark a command line, as in Markdown; they are cut off, and deeper
    // indentation is kept.
    if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else if (!block.empty()) {
      // Any line without the indentation closes the block, an empty one included, so a blank line
      // inside a recipe would split it and shift the indexes the tests use. The last block needs
      // such a line after it too.
      blocks.push_back(block);
      block.clear();
    }
    at = eol;
  }
  return blocks;
}

// A directory of the programs the recipes call, the built ones and a date fixed by the test.
class RecipeShell {
 public:
  RecipeShell() {
    link("vostedit", VOSTEDIT_BIN);
    link("vostrel", VOSTREL_BIN);
    set_date("2024-03-01");
  }
  // May be called again to move to another day: the stub is rewritten in place and the next recipe
  // sees the new date.
  void set_date(const std::string& day) {
    bin_.write("date", "#!/bin/sh\necho " + day + "\n");
    chmod(bin_.file("date").c_str(), 0755);
  }
  RunResult run(const std::string& block, const TempDir& board) const {
    // The stubs come first on PATH and hide the system's date, while jq, diff and the rest are
    // still found behind them. With -e and pipefail, a failure in the middle of a pipeline fails
    // the whole block instead of being covered by the last command's status.
    return test_support::run_command({"env", "PATH=" + bin_.path() + ":" + std::getenv("PATH"),
                                      "bash", "-e", "-o", "pipefail", "-c", block},
                                     board.path());
  }

 private:
  void link(const char* name, const char* target) {
    // A wrapper script instead of a copy: exec hands on the program's exit status, and the quoted
    // "$@" keeps arguments with blanks whole.
    bin_.write(name, "#!/bin/sh\nexec " + std::string(target) + " \"$@\"\n");
    chmod(bin_.file(name).c_str(), 0755);
  }
  // Separate from the board's directory, so the stubs never appear among the board's files.
  TempDir bin_;
};

TEST(Recipes, TheReadmeSaysWhatTheTestsRun) {
  const std::vector<std::string> blocks = recipes();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0],
            "vostedit --export | jq '.cps_average[7][2] = 1650' | vostedit --import -\n"
            "vostrel --report\n");
  EXPECT_EQ(blocks[1], "diff archive/2024-03-01/history.json archive/2024-03-02/history.json\n");
  EXPECT_EQ(blocks[2], "vostedit --restore archive/2024-03-01/history.json\nvostrel --report\n");
}

TEST(Recipes, ChangeOneFigureWithJq) {
  const std::vector<std::string> blocks = recipes();
  ASSERT_EQ(blocks.size(), 3u);
  TempDir dir;
  copy_sample_board(dir);
  dir.write("vostrel.hst", night_one());
  const auto logs_before = snapshot(dir);
  RecipeShell shell;
  const RunResult r = shell.run(blocks[0], dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // cps_average[7][2] at 548: 1650 = 0x0672 in place of 1200; nothing else.
  std::string expected = night_one();
  expected[548] = 0x72;
  expected[549] = 0x06;
  EXPECT_EQ(dir.read("vostrel.hst"), expected);
  // The report is the one of the corrected history.
  EXPECT_EQ(with_created(dir.read("STATS.BBS"), kSomeMinute),
            full_run_without_logs(expected).report);
  for (const char* log : {"ACTIVITY.001", "ACTIVITY.002", "ACTIVITY.LOG"})
    EXPECT_EQ(dir.read(log), logs_before.at(log));
}

// Two nights' run directories with the backup vostrel-nightly leaves in each, the export of the
// history that night's run saved (tests/nightly_e2e_test.sh checks that it does); the history
// is the second night's.
void two_nights_archived(const TempDir& dir) {
  copy_sample_board(dir);
  const auto export_of = [&dir](const std::string& record) {
    dir.write("vostrel.hst", record);
    return run(VOSTEDIT_BIN, dir, {"--export"}).out;
  };
  for (const char* name : {"archive", "archive/2024-03-01", "archive/2024-03-02"})
    ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
  dir.write("archive/2024-03-01/history.json", export_of(night_one()));
  dir.write("archive/2024-03-02/history.json", export_of(night_two()));
}

TEST(Recipes, TheDiffOfTwoNightlyBackups) {
  const std::vector<std::string> blocks = recipes();
  ASSERT_EQ(blocks.size(), 3u);
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(two_nights_archived(dir));
  // Line 6 is total_calls (after "{" and the four lines of the labels), line 70 the hours
  // (after the 36 counters, the four transfer lines and the two tables of twelve lines each).
  const RunResult diff = RecipeShell().run(blocks[1], dir);
  EXPECT_EQ(diff.status, 1);  // diff: the files differ
  EXPECT_EQ(
      diff.out,
      "6c6\n"
      "<   \"total_calls\": 41,\n"
      "---\n"
      ">   \"total_calls\": 42,\n"
      "70c70\n"
      "<   \"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0, 0, 0, 0, 0, 0, "
      "0, 0, 0],\n"
      "---\n"
      ">   \"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0, "
      "0, 0, 0],\n"
      // And line 74, the digest of the history each was exported from (after the weekdays,
      // "exported_from" and its board).
      "74c74\n"
      "<     \"history_sha256\": \"" +
          sha256_hex(night_one()) +
          "\"\n"
          "---\n"
          ">     \"history_sha256\": \"" +
          sha256_hex(night_two()) + "\"\n");
}

TEST(Recipes, RestoringANightlyBackup) {
  const std::vector<std::string> blocks = recipes();
  ASSERT_EQ(blocks.size(), 3u);
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(two_nights_archived(dir));
  // The backup of the first night is older than the history: an import refuses it, a restore
  // is the way to put it back.
  const RunResult refused = run(VOSTEDIT_BIN, dir, {"--import", "archive/2024-03-01/history.json"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(dir.read("vostrel.hst"), night_two());
  const RunResult restore = RecipeShell().run(blocks[2], dir);
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_NE(restore.err.find("vostedit: restored the history from "
                             "archive/2024-03-01/history.json: total calls 42 before, total calls "
                             "41 now\n"),
            std::string::npos)
      << restore.err;
  EXPECT_EQ(dir.read("vostrel.hst"), night_one());
  EXPECT_EQ(with_created(dir.read("STATS.BBS"), kSomeMinute),
            full_run_without_logs(night_one()).report);
}

}  // namespace
}  // namespace vostrel::e2e
