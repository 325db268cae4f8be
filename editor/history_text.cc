#include "editor/history_text.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/command_line.h"
#include "console/posix_io.h"
#include "editor/import_checks.h"
#include "store/atomic_file.h"
#include "store/board.h"
#include "store/board_message.h"
#include "store/config.h"
#include "store/dos_text.h"
#include "store/history.h"
#include "store/history_json.h"
#include "store/paths.h"

namespace vostrel {

namespace {

// A history document is some ten kilobytes; anything past this is not one, and reading on
// (from /dev/zero, say) would only fill the memory.
constexpr size_t kLargestDocument = size_t{16} << 20;

// The program's name before a message: every line of failed(), and those lines about the board
// that the editor's own checks give (the board's files' messages read as they always have,
// without it).
std::string named(const std::string& message) {
  return "vostedit: " + message;
}

int failed(const std::string& message) {
  std::fprintf(stderr, "%s\n", named(message).c_str());
  return 1;
}

// A failure about the board (reading it, saving its history, where the export goes): worded
// as every message about a board is.
int failed_on(const Board& board, const std::string& message) {
  std::fprintf(stderr, "%s\n", about_board(board.shown_directory(), message).c_str());
  return 1;
}

// The source as messages name it: "standard input" for "-", else the path with its controls
// replaced.
std::string source_name(const std::string& source) {
  return source == kStandardStream ? std::string("standard input") : without_controls(source);
}

// The whole of source into *text, or false with the reason in *err.
bool read_source(const std::string& source, std::string* text, std::string* err) {
  const bool standard = source == kStandardStream;
  const int fd = standard ? STDIN_FILENO : open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot open " + source_name(source) + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = read_all(fd, text, kLargestDocument);
  if (!ok) {
    const int error = errno;
    *err = error == EFBIG ? source_name(source) + ": more than 16 MiB, not a history document"
                          : "cannot read " + source_name(source) + ": " + std::strerror(error);
  }
  if (!standard) close(fd);
  return ok;
}

// The file a save to path writes: links followed, its directory made absolute.
std::string destination(const std::string& path) {
  std::string target = probe_output(path, Devices::kWrite).target;
  char resolved[PATH_MAX];
  if (realpath(directory_of(target).c_str(), resolved) == nullptr) return target;
  return std::string(resolved) + "/" + base_of(target);
}

// Why target may not take the export: one of the board's own files, or the report the callers
// read (line 2 of the configuration). "" when it may.
std::string refused_target(const Board& board, const std::string& config_text,
                           const std::string& target) {
  std::string what;
  if (board.is_own_file(destination(target), &what)) return what;
  const std::vector<std::string_view> lines = text_lines(config_text);
  if (lines.size() > 1 && !lines[1].empty()) {
    const std::string report(lines[1]);
    if (destination(report) == destination(target)) return "the board's report " + report;
  }
  return "";
}

}  // namespace

int export_history(const std::string& target, const std::string& directory) {
  Board board;
  ConfigRecord config;
  HistoryFile history;
  std::string config_text, err;
  if (!board.open(directory, Locking::kNone, &err) ||
      !board.read_configuration(ConfigVariant::kEditor, &config, &err, &config_text) ||
      !board.read_history(&history, &err))
    return failed_on(board, err);
  const std::string text = history_to_json(history.record, labels_of(config),
                                           exported_from(board.shown_directory(), history));
  if (target.empty() || target == kStandardStream) {
    if (!write_all(STDOUT_FILENO, text))
      return failed_on(
          board, named(std::string("cannot write to standard output: ") + std::strerror(errno)));
    return 0;
  }
  // A slip of the keyboard must not put the text in place of the record it came from, a log
  // or the callers' report.
  const std::string refused = refused_target(board, config_text, target);
  if (!refused.empty()) return failed_on(board, named("will not write the export over " + refused));
  if (!save_file(target, text, "Cannot open output file " + target, &err, Devices::kWrite))
    return failed_on(board, err);
  return 0;
}

namespace {

// An import or a restore: the document read whole, then the board locked and its history read,
// the checks, the save.
int take_document(const std::string& source, ImportMode mode, const std::string& directory) {
  std::string text, err;
  if (!read_source(source, &text, &err)) return failed(err);
  ImportedHistory imported;
  if (!history_from_json(text, &imported, &err)) return failed(source_name(source) + ": " + err);

  // Like an editor session's save: not while a run works on the history.
  Board board;
  ConfigRecord config;
  HistoryFile now;
  if (!board.open(directory, Locking::kTake, &err) ||
      !board.read_configuration(ConfigVariant::kEditor, &config, &err) ||
      !board.read_history(&now, &err))
    return failed_on(board, err);
  if (!may_replace_history(mode, imported, board.shown_directory(), now, source, &err))
    return failed(source_name(source) + ": " + err);
  for (const std::string& line : label_differences(imported, labels_of(config)))
    std::fprintf(stderr, "%s\n", named("warning: " + source_name(source) + ": " + line).c_str());
  if (!save_history(imported.record, &err, board.path(board.history_name())))
    return failed_on(board, err);
  if (mode == ImportMode::kRestore) {
    std::fprintf(stderr, "%s\n",
                 named(restored_line(now, imported.record, source_name(source))).c_str());
  }
  return 0;
}

}  // namespace

int import_history(const std::string& source, const std::string& directory) {
  return take_document(source, ImportMode::kImport, directory);
}

int restore_history(const std::string& source, const std::string& directory) {
  return take_document(source, ImportMode::kRestore, directory);
}

}  // namespace vostrel
