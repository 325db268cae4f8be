#include "editor/import_checks.h"

#include "console/command_line.h"
#include "store/sha256.h"
#include "store/stats_record.h"

namespace vostrel {

namespace {

// source as a word the shell takes back unchanged: quoted when it holds anything but the
// characters of a plain path.
std::string shell_word(const std::string& source) {
  const bool plain = !source.empty() && source.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_./+-=:,@%") == std::string::npos;
  if (plain) return source;
  std::string quoted = "'";
  for (char c : source) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return without_controls(quoted + "'");
}

std::string restore_instead(const std::string& source) {
  return "restore it with vostedit --restore " + shell_word(source);
}

}  // namespace

ExportedFrom exported_from(const std::string& board_directory, const HistoryFile& history) {
  return {board_directory, history.present ? sha256_hex(history.bytes) : kNoHistory};
}

bool may_replace_history(ImportMode mode, const ImportedHistory& imported,
                         const std::string& board_directory, const HistoryFile& now,
                         const std::string& source, std::string* err) {
  if (mode == ImportMode::kRestore) return true;
  if (!imported.exported_from) {
    // Nothing says which history it was made from: it may well be older than the last night.
    *err =
        "no /exported_from to tell which history this was exported from (written by hand or by "
        "an older vostedit): export again and repeat the change, or " +
        restore_instead(source);
    return false;
  }
  const ExportedFrom& from = *imported.exported_from;
  // Compared as the document would write this board: its name with any byte that is not UTF-8
  // replaced, as the export replaced it. A directory not known absolute matches none.
  if (board_directory.empty() || board_directory[0] != '/' ||
      from.board != as_document_text(board_directory)) {
    *err = "this was exported from another board, " + without_controls(from.board) +
           ": import it there, or " + restore_instead(source) + " to take its figures here";
    return false;
  }
  // Saving what the history already holds undoes nothing: the same document imported again.
  const bool unchanged = now.present && now.bytes == encode_record(imported.record);
  if (from.history_sha256 != exported_from(board_directory, now).history_sha256 && !unchanged) {
    *err =
        "the history has changed since this was exported: a run counted since? export again "
        "and repeat the change, or " +
        restore_instead(source);
    return false;
  }
  return true;
}

std::string restored_line(const HistoryFile& before, const StatsRecord& after,
                          const std::string& shown_source) {
  const std::string was =
      before.present ? "total calls " + std::to_string(before.record.total_calls) : "no history";
  return "restored the history from " + shown_source + ": " + was + " before, total calls " +
         std::to_string(after.total_calls) + " now";
}

}  // namespace vostrel
