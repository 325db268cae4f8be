#include "store/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/command_line.h"
#include "store/board_message.h"
#include "store/dos_text.h"
#include "store/paths.h"
#include "store/whole_file.h"

namespace vostrel {

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool list_directory(int fd, std::vector<std::string>* names) {
  names->clear();
  const int own = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return false;
  DIR* listing = fdopendir(own);
  if (listing == nullptr) {
    const int error = errno;
    close(own);
    errno = error;
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  const int error = errno;
  closedir(listing);
  errno = error;
  return error == 0;
}

bool is_activity_log_name(std::string_view name) {
  constexpr std::string_view kStem = "activity";
  if (name.size() < kStem.size() || !equal_ignoring_case(name.substr(0, kStem.size()), kStem))
    return false;
  if (name.size() == kStem.size()) return true;
  if (name[kStem.size()] != '.') return false;
  const std::string_view extension = name.substr(kStem.size() + 1);
  return !extension.empty() && extension.size() <= 3 &&
         extension.find('.') == std::string_view::npos;
}

bool pick_board_file(const std::vector<std::string>& entries, const std::string& name,
                     std::string* found, std::string* err) {
  *found = name;
  std::vector<std::string> matches;
  for (const std::string& entry : entries) {
    if (equal_ignoring_case(entry, name)) matches.push_back(entry);
  }
  if (matches.size() == 1) *found = matches[0];
  if (matches.size() <= 1) return true;

  // The exact name first, as the sysop will look for it; the others in byte order.
  std::sort(matches.begin(), matches.end(), [&name](const std::string& a, const std::string& b) {
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  std::string names;
  for (size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) names += i + 1 == matches.size() ? " and " : ", ";
    names += matches[i];
  }
  *err = names + (matches.size() == 2 ? " both" : " all") + " stand for " + name +
         "; rename or remove all but one";
  return false;
}

Board::~Board() {
  if (fd_ >= 0) close(fd_);
}

bool Board::open(const std::string& directory, Locking locking, std::string* err) {
  directory_ = directory;
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    *err = "Cannot open the board directory " + without_controls(shown_directory()) + ": " +
           std::strerror(errno);
    return false;
  }
  // Taken first, so that a run which has to give way has read nothing.
  bool busy = false;
  if (locking != Locking::kNone && !lock_.acquire_on(fd_, shown_directory(), err, &busy)) {
    if (!busy || locking == Locking::kTake) return false;
    in_use_ = *err;
    err->clear();
  }
  return list(err);
}

bool Board::list(std::string* err) {
  std::vector<std::string> entries;
  if (!list_directory(fd_, &entries)) {
    *err = "Cannot read the board directory " + without_controls(shown_directory()) + ": " +
           std::strerror(errno);
    return false;
  }
  if (!pick_board_file(entries, kConfigFile, &config_name_, err) ||
      !pick_board_file(entries, kHistoryFile, &history_name_, err))
    return false;
  log_names_.clear();
  for (const std::string& name : entries) {
    if (!is_activity_log_name(name)) continue;
    // Links followed: a link to a log counts, a dangling link or a FIFO does not, and nothing
    // is opened to find out.
    struct stat info;
    if (fstatat(fd_, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode))
      log_names_.push_back(name);
  }
  std::sort(log_names_.begin(), log_names_.end());
  return true;
}

std::string Board::shown_directory() const {
  return absolute_directory(directory_);
}

std::string Board::path(const std::string& name) const {
  return directory_ == "." ? name : directory_ + "/" + name;
}

bool Board::read_configuration(ConfigVariant variant, ConfigRecord* config, std::string* err,
                               std::string* text) const {
  std::string bytes, why;
  bool missing = false;
  if (!read_whole_file(fd_, config_name_, kConfigLimit, &bytes, &missing, &why)) {
    // Both texts as they have always read, the editor's ":OVSTREL.CFG." included: sysops'
    // scripts match them.
    *err = variant == ConfigVariant::kAnalyser ? "Cannot open output file :VOSTREL.CFG."
                                               : "Cannot open output file :OVSTREL.CFG.";
    return false;
  }
  const std::string dos = dos_text(bytes);
  ConfigParse parse = parse_configuration(dos, variant);
  if (!parse.ok) {
    *err = parse.error;
    return false;
  }
  *config = std::move(parse.config);
  if (text != nullptr) *text = dos;
  return true;
}

bool Board::read_history(HistoryFile* history, std::string* err) const {
  *history = HistoryFile{};
  bool missing = false;
  std::string why;
  if (read_whole_file(fd_, history_name_, kHistoryLimit, &history->bytes, &missing, &why)) {
    history->present = true;
    history->record = decode_record(
        std::string_view(history->bytes).substr(0, std::min(history->bytes.size(), kRecordSize)));
    return true;
  }
  // A first run; a link to nothing is one too, as the save creates its target.
  if (missing) return true;
  *err = "Cannot read input file " + without_controls(history_name_) + ": " + why;
  return false;
}

int Board::open_log(const std::string& name, struct stat* info) const {
  return open_regular_file(fd_, name, info);
}

bool Board::is_own_file(const std::string& path, std::string* what) const {
  what->clear();
  const auto own = [&](const std::string& name) {
    if (name == config_name_) return "the board's configuration " + name;
    if (name == history_name_) return "the board's history " + name;
    return "the board's log " + name;
  };
  std::vector<std::string> names{config_name_, history_name_};
  names.insert(names.end(), log_names_.begin(), log_names_.end());
  // The file it is now, links followed.
  struct stat target;
  if (fstatat(fd_, path.c_str(), &target, 0) == 0) {
    for (const std::string& name : names) {
      struct stat board_file;
      if (fstatat(fd_, name.c_str(), &board_file, 0) == 0 && same_file(target, board_file)) {
        *what = own(name);
        return true;
      }
    }
  }
  // A name that would be created: one of the board's names in the board's own directory.
  struct stat directory, board;
  const std::string parent = directory_of(path);
  const std::string base = base_of(path);
  if (fstatat(fd_, parent.c_str(), &directory, 0) != 0 || fstat(fd_, &board) != 0 ||
      !same_file(directory, board))
    return false;
  if (equal_ignoring_case(base, kConfigFile)) {
    *what = own(config_name_);
  } else if (equal_ignoring_case(base, kHistoryFile)) {
    *what = own(history_name_);
  } else if (is_activity_log_name(base)) {
    *what = "a log of the board, " + base;
  }
  return !what->empty();
}

}  // namespace vostrel
