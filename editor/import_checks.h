// What an import may replace: a document carries the board and the history it was exported
// from, and --import takes it only over that same history, so that an export made before a
// night cannot put the history back as it was and silently lose the night's counts (whose logs
// are gone into the archive). --restore takes a backup over whatever the history now holds, on
// purpose, and says what it replaced.
#pragma once

#include <string>

#include "store/board.h"
#include "store/history_json.h"

namespace vostrel {

enum class ImportMode {
  kImport,   // vostedit --import: over the history the document was exported from, only
  kRestore,  // vostedit --restore: over any history
};

// What a document exported now from the board in board_directory (absolute), holding history,
// says it was exported from.
ExportedFrom exported_from(const std::string& board_directory, const HistoryFile& history);

// Every check of an import before it saves, in one place: false with one line in *err (no
// newline, without the program's prefix) when the document may not replace the history `now`
// of the board in board_directory. source is the document's name as the sysop typed it ("-"
// for standard input), for the command the line suggests.
bool may_replace_history(ImportMode mode, const ImportedHistory& imported,
                         const std::string& board_directory, const HistoryFile& now,
                         const std::string& source, std::string* err);

// The one line a restore says once saved: the total calls of the history it replaced and of
// the one it saved.
std::string restored_line(const HistoryFile& before, const StatsRecord& after,
                          const std::string& shown_source);

}  // namespace vostrel
