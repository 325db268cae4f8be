// The history file vostrel.hst: loading and saving the statistics record.
#pragma once

#include <string>

#include "store/stats_record.h"

namespace vostrel {

constexpr const char* kHistoryFile = "vostrel.hst";

// Fills record (all zero on entry) from the history file as far as the file goes. A missing,
// unreadable or short file leaves the rest zero; nothing is reported.
void load_history(StatsRecord& record, const std::string& path = kHistoryFile);

// Replaces the history file with the record's 1016-byte image, atomically. On failure writes
// one line to standard error ("Cannot open output file vostrel.hst" when the file cannot be
// created or opened for writing) and returns false; the old file is then left whole.
bool save_history(const StatsRecord& record, const std::string& path = kHistoryFile);

}  // namespace vostrel
