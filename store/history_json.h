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

// The document: one object, the labels first, then every field of the record in file order,
// one a line; lists on one line, the rate tables one row a line. Ends with a newline.
std::string history_to_json(const StatsRecord& record, const HistoryLabels& labels);

struct ImportedHistory {
  StatsRecord record;
  // The labels as the document gives them; absent when it has none.
  std::optional<std::string> board_name;
  std::optional<std::vector<std::string>> protocol_names;
};

// Reads a document: one object holding every field of the record exactly once, each a whole
// number in the range of its type, every list and table of its length, nothing else but the
// labels. On any fault returns false with one line in *err (no newline): "line L, column C: ..."
// for text that is not JSON, else the JSON pointer of the field at fault and what is wrong.
bool history_from_json(std::string_view text, ImportedHistory* imported, std::string* err);

// Where a document's labels differ from the configuration's, or are absent, one line each (no
// newline), in the order of the labels.
std::vector<std::string> label_differences(const ImportedHistory& imported,
                                           const HistoryLabels& configured);

}  // namespace vostrel
