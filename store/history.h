// The history file vostrel.hst: loading and saving the statistics record.
#pragma once

#include <string>

#include "store/atomic_file.h"
#include "store/stats_record.h"

namespace vostrel {

constexpr const char* kHistoryFile = "vostrel.hst";

// The history is read by Board::read_history (store/board.h), which refuses every failure but
// a missing file.

// Replaces the history file with the record's 1016-byte image, atomically, then removes what
// killed runs left of their saves beside it (the caller holds the history lock). On failure
// returns false with the message in *err, one line without its newline ("Cannot open output
// file vostrel.hst" when the file cannot be created or opened for writing); the old file is
// then left whole.
bool save_history(const StatsRecord& record, std::string* err,
                  const std::string& path = kHistoryFile);

// save_history in its two steps, for a run that changes the history and the report together.
// prepare_history writes the image to a temporary beside the history and flushes it; the
// history itself is untouched. commit_history puts it in place, then sweeps as save_history
// does. Each returns false with save_history's messages in *err.
bool prepare_history(const StatsRecord& record, PreparedFile* file, std::string* err,
                     const std::string& path = kHistoryFile);
bool commit_history(PreparedFile* file, std::string* err, const std::string& path = kHistoryFile);

}  // namespace vostrel
