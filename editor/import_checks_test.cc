/*
 * Pins down, without touching a disk, when a document may replace a board's history and what the
 * user is told. Histories are built in memory from chosen bytes, so a known digest can stand for
 * the history an export came from. A table then runs documents against boards and histories,
 * comparing both the verdict and the exact message. The last test covers the line printed after a
 * restore.
 */
#include "editor/import_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "store/stats_record.h"

namespace vostrel {
namespace {

// SHA-256 of "abc", from FIPS 180-2's example.
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// bytes may be at most kRecordSize long: past that the unsigned subtraction wraps and building the
// padding throws. Only the decoded record sees the zero padding; history.bytes stays as given, so
// "abc" is hashed as three bytes and matches kAbcDigest.
HistoryFile history_of(const std::string& bytes) {
  HistoryFile history;
  history.present = true;
  history.bytes = bytes;
  history.record = decode_record(bytes + std::string(kRecordSize - bytes.size(), '\0'));
  return history;
}

TEST(ImportChecks, AnExportNamesItsBoardAndTheDigestOfTheHistorysBytes) {
  EXPECT_EQ(exported_from("/home/bbs", history_of("abc")), (ExportedFrom{"/home/bbs", kAbcDigest}));
  // The word is spelled out instead of using kNoHistory, so a change to that constant fails here.
  EXPECT_EQ(exported_from("/home/bbs", HistoryFile{}), (ExportedFrom{"/home/bbs", "none"}));
}

TEST(ImportChecks, AnImportIsTakenOnlyOverTheHistoryItWasExportedFrom) {
  const HistoryFile abc = history_of("abc");
  StatsRecord edited;
  edited.total_calls = 7;
  const std::string again = encode_record(edited);  // the history after this very import
  const std::string changed =
      "the history has changed since this was exported: a run counted since? export again and "
      "repeat the change, or restore it with vostedit --restore ";
  struct Case {
    const char* what;
    ImportMode mode;
    // nullopt stands for a document that does not say where it came from.
    std::optional<ExportedFrom> from;
    std::string board;
    HistoryFile now;
    std::string source;
    std::string err;  // "" when taken
  };
  // Each refusal is isolated from the checks around it. The other board's document carries the
  // matching digest, so only its board name can refuse it; the "." document names the same "." as
  // the board, so only the absolute path rule can. In the repeated import the digest of again
  // differs from kAbcDigest, and equality with the encoded record is what lets it through.
  const Case cases[] = {
      {"the same history", ImportMode::kImport, ExportedFrom{"/home/bbs", kAbcDigest},
       "/home/bbs", abc, "doc.json", ""},
      {"no history then, none now", ImportMode::kImport, ExportedFrom{"/home/bbs", "none"},
       "/home/bbs", HistoryFile{}, "-", ""},
      {"a run counted since", ImportMode::kImport,
       ExportedFrom{"/home/bbs", std::string(64, 'a')}, "/home/bbs", abc, "doc.json",
       changed + "doc.json"},
      {"no history then, one now", ImportMode::kImport, ExportedFrom{"/home/bbs", "none"},
       "/home/bbs", abc, "-", changed + "-"},
      {"the same document again: the history holds what it does", ImportMode::kImport,
       ExportedFrom{"/home/bbs", kAbcDigest}, "/home/bbs", history_of(again), "doc.json", ""},
      {"a name the shell must be given quoted", ImportMode::kImport,
       ExportedFrom{"/home/bbs", std::string(64, 'a')}, "/home/bbs", abc, "my sysop's.json",
       changed + "'my sysop'\\''s.json'"},
      {"another board", ImportMode::kImport, ExportedFrom{"/home/other", kAbcDigest}, "/home/bbs",
       abc, "doc.json",
       "this was exported from another board, /home/other: import it there, or restore it with "
       "vostedit --restore doc.json to take its figures here"},
      {"a board directory not known absolute matches none", ImportMode::kImport,
       ExportedFrom{".", kAbcDigest}, ".", abc, "doc.json",
       "this was exported from another board, .: import it there, or restore it with vostedit "
       "--restore doc.json to take its figures here"},
      {"written by hand", ImportMode::kImport, std::nullopt, "/home/bbs", abc, "doc.json",
       "no /exported_from to tell which history this was exported from (written by hand or by an "
       "older vostedit): export again and repeat the change, or restore it with vostedit "
       "--restore doc.json"},
      {"a restore takes any", ImportMode::kRestore, ExportedFrom{"/home/other", "none"},
       "/home/bbs", abc, "doc.json", ""},
      {"a restore takes one written by hand", ImportMode::kRestore, std::nullopt, "/home/bbs",
       HistoryFile{}, "doc.json", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportedHistory imported;
    imported.record = edited;
    imported.exported_from = c.from;
    std::string err;
    EXPECT_EQ(may_replace_history(c.mode, imported, c.board, c.now, c.source, &err),
              c.err.empty());
    // Also checked when the document is taken: success must leave err empty.
    EXPECT_EQ(err, c.err);
  }
}

TEST(ImportChecks, ARestoreSaysWhatItReplaced) {
  StatsRecord before;
  before.total_calls = 25;
  // Encoding and decoding again fills history.record, which is where restored_line reads the 25.
  HistoryFile now = history_of(encode_record(before));
  StatsRecord after;
  after.total_calls = 20;
  EXPECT_EQ(restored_line(now, after, "doc.json"),
            "restored the history from doc.json: total calls 25 before, total calls 20 now");
  EXPECT_EQ(restored_line(HistoryFile{}, after, "standard input"),
            "restored the history from standard input: no history before, total calls 20 now");
}

}  // namespace
}  // namespace vostrel
