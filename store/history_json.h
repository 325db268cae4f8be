// The history as a JSON document: every field of the record under its name, for backups in
// plain text, diffs between two nights and corrections made with any JSON tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/config.h"
#include "store/stats_record.h"

namespace vostrel {

// What a document carries besides the record, for the reader: the board's name and the
// protocol names of the ten slots (UTF-8). The record keeps its figures by slot, so these are
// never read back into it.
struct HistoryLabels {
  std::string board_name;
  std::string protocol_names[kProtocolSlots];
};

// The labels of a configuration: its system name and the name of each slot ("" for none).
HistoryLabels labels_of(const ConfigRecord& config);

// What a document was exported from: the board's directory (absolute) and the SHA-256 of the
// history's bytes as the export read them (kNoHistory for a board without one), so that an
// import can tell whether the history it would replace is still the one the document shows.
struct ExportedFrom {
  std::string board;
  std::string history_sha256;
  bool operator==(const ExportedFrom&) const = default;
};

// history_sha256 of a board that had no history file.
constexpr const char* kNoHistory = "none";

// text as a document carries it, read back: any byte that is not UTF-8 replaced by U+FFFD, as
// the writer replaces it.
std::string as_document_text(const std::string& text);

// The document: one object, the labels first, then every field of the record in file order,
// one a line; lists on one line, the rate tables one row a line; last, when given, what it was
// exported from. Ends with a newline.
std::string history_to_json(const StatsRecord& record, const HistoryLabels& labels,
                            const std::optional<ExportedFrom>& from = std::nullopt);

struct ImportedHistory {
  StatsRecord record;
  // The labels as the document gives them; absent when it has none.
  std::optional<std::string> board_name;
  std::optional<std::vector<std::string>> protocol_names;
  // Absent in a document written by hand or by a vostedit older than the member.
  std::optional<ExportedFrom> exported_from;
};

// Reads a document: one object holding every field of the record exactly once, each a whole
// number in the range of its type, every list and table of its length, nothing else but the
// labels and what it was exported from. On any fault returns false with one line in *err (no
// newline), in this program's words: "line L, column C: expected ..., found ..." for text that
// is not JSON, else the JSON pointer of the field at fault and what is wrong, numbers as the
// document writes them.
bool history_from_json(std::string_view text, ImportedHistory* imported, std::string* err);

// Where a document's labels differ from the configuration's, or are absent, one line each (no
// newline), in the order of the labels.
std::vector<std::string> label_differences(const ImportedHistory& imported,
                                           const HistoryLabels& configured);

}  // namespace vostrel
