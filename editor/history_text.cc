#include "editor/history_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/command_line.h"
#include "console/posix_io.h"
#include "store/atomic_file.h"
#include "store/board_files.h"
#include "store/config.h"
#include "store/history.h"
#include "store/history_json.h"
#include "store/history_lock.h"

namespace vostrel {

namespace {

// A history document is some ten kilobytes; anything past this is not one, and reading on
// (from /dev/zero, say) would only fill the memory.
constexpr size_t kLargestDocument = size_t{16} << 20;

int failed(const std::string& message) {
  std::fprintf(stderr, "vostedit: %s\n", message.c_str());
  return 1;
}

// The source as messages name it: "standard input" for "-", else the path with its controls
// replaced.
std::string source_name(const std::string& source) {
  return source == kStandardStream ? std::string("standard input") : without_controls(source);
}

// The board's configuration and the name its history stands under.
bool read_board(const std::string& directory, ConfigRecord* config, std::string* history_path,
                std::string* err, std::string* config_path = nullptr) {
  const auto in_directory = [&directory](const std::string& name) {
    return directory == "." ? name : directory + "/" + name;
  };
  std::string config_name, history_name;
  if (!find_board_file(directory, kConfigFile, &config_name, err) ||
      !find_board_file(directory, kHistoryFile, &history_name, err) ||
      !read_configuration(ConfigVariant::kEditor, config, err, in_directory(config_name)))
    return false;
  *history_path = in_directory(history_name);
  if (config_path) *config_path = in_directory(config_name);
  return true;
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

}  // namespace

int export_history(const std::string& target, const std::string& directory) {
  ConfigRecord config;
  std::string history_path, config_path, err;
  if (!read_board(directory, &config, &history_path, &err, &config_path)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  const std::string text = history_to_json(load_history(history_path), labels_of(config));
  if (target.empty() || target == kStandardStream) {
    if (!write_all(STDOUT_FILENO, text))
      return failed(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 0;
  }
  // A slip of the keyboard must not put the text in place of the record it came from.
  std::error_code ec;
  for (const std::string& board_file : {history_path, config_path}) {
    if (std::filesystem::equivalent(target, board_file, ec))
      return failed("will not write the export over the board's own " + board_file);
  }
  if (!save_file(target, text, "Cannot open output file " + target, &err, Devices::kWrite)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  return 0;
}

int import_history(const std::string& source, const std::string& directory) {
  std::string text, err;
  if (!read_source(source, &text, &err)) return failed(err);
  ImportedHistory imported;
  if (!history_from_json(text, &imported, &err)) return failed(source_name(source) + ": " + err);

  // Like an editor session's save: not while a run works on the history.
  HistoryLock lock;
  ConfigRecord config;
  std::string history_path;
  if (!lock.acquire(&err, directory) || !read_board(directory, &config, &history_path, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  for (const std::string& line : label_differences(imported, labels_of(config)))
    std::fprintf(stderr, "vostedit: warning: %s: %s\n", source_name(source).c_str(), line.c_str());
  if (!save_history(imported.record, &err, history_path)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vostrel
