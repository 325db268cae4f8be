#include "store/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/command_line.h"
#include "console/posix_io.h"
#include "store/board_message.h"
#include "store/dos_text.h"
#include "store/ownership.h"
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

// Two absolute paths of one directory: the same text, or the same directory now (one through
// a link, say).
bool same_directory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && S_ISDIR(first.st_mode) &&
         same_file(first, second);
}

// Six hex digits for a hidden name beside a board file.
std::string hidden_suffix() {
  unsigned char bytes[3] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    const auto seed = static_cast<unsigned long>(getpid()) * 2654435761ul;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> 8 * i);
  }
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
  return text;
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

bool Board::open(const std::string& directory, Locking locking, std::string* err,
                 const std::string& settling) {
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
  if (!list(err)) return false;
  // The logs in the board may have been counted by the run the marker names: only the
  // --archive run into its DIR may go on, and it settles that run first.
  unsettled_ = marker_problem_;
  if (has_marker_ && (settling.empty() || !same_directory(absolute(settling), marker_.archive)))
    unsettled_ = unsettled_line(marker_, marker_name_, history_name_);
  if (locking == Locking::kTake && !unsettled_.empty()) {
    *err = unsettled_;
    return false;
  }
  return true;
}

bool Board::list(std::string* err) {
  std::vector<std::string> entries;
  if (!list_directory(fd_, &entries)) {
    *err = "Cannot read the board directory " + without_controls(shown_directory()) + ": " +
           std::strerror(errno);
    return false;
  }
  if (!pick_board_file(entries, kConfigFile, &config_name_, err) ||
      !pick_board_file(entries, kHistoryFile, &history_name_, err) ||
      !pick_board_file(entries, kMarkerFile, &marker_name_, err))
    return false;
  read_marker();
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

void Board::read_marker() {
  has_marker_ = false;
  marker_problem_.clear();
  std::string bytes, why;
  bool missing = false;
  // Never followed: a link here is no marker a run made.
  if (read_whole_file(fd_, marker_name_, kMarkerLimit, &bytes, &missing, &why, O_NOFOLLOW)) {
    has_marker_ = parse_marker(bytes, &marker_, &why);
  } else if (missing) {
    return;
  }
  if (!has_marker_) marker_problem_ = damaged_marker_line(marker_name_, why);
}

bool Board::write_marker(const ArchiveMarker& marker, std::string* err) {
  const std::string bytes = format_marker(marker);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const std::string hidden = "." + marker_name_ + "." + hidden_suffix();
    const int fd =
        openat(fd_, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      continue;
    }
    // The board's user's, as the history stays theirs when root runs the night: what root
    // leaves here must not lock them out of their own board. Not every caller may give it.
    struct stat board;
    if (fstat(fd_, &board) == 0 && fchown(fd, board.st_uid, board.st_gid) != 0) errno = 0;
    const bool written = write_all(fd, bytes) && fsync(fd) == 0;
    error = written ? 0 : errno;
    if (close(fd) != 0 && written) error = errno;
    if (error == 0 && renameat(fd_, hidden.c_str(), fd_, marker_name_.c_str()) == 0) {
      // Not every file system can sync a directory; the rename itself has happened.
      fsync(fd_);
      marker_ = marker;
      has_marker_ = true;
      marker_problem_.clear();
      return true;
    }
    if (error == 0) error = errno;
    unlinkat(fd_, hidden.c_str(), 0);
    break;
  }
  *err = "Cannot write " + without_controls(marker_name_) +
         " in the board: " + std::strerror(error) + "; nothing saved";
  return false;
}

bool Board::remove_marker(std::string* err) {
  if (unlinkat(fd_, marker_name_.c_str(), 0) != 0 && errno != ENOENT) {
    *err = "Cannot remove " + without_controls(marker_name_) +
           " from the board: " + std::strerror(errno);
    return false;
  }
  // What a write of the marker killed midway left beside it: a file of the hidden name only.
  const std::string stem = "." + marker_name_ + ".";
  std::vector<std::string> names;
  if (list_directory(fd_, &names)) {
    for (const std::string& name : names) {
      struct stat info;
      if (name.size() == stem.size() + 6 && name.compare(0, stem.size(), stem) == 0 &&
          fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        unlinkat(fd_, name.c_str(), 0);
    }
  }
  fsync(fd_);
  has_marker_ = false;
  marker_problem_.clear();
  return true;
}

std::string Board::absolute(const std::string& path) const {
  if (!path.empty() && path[0] == '/') return path;
  const std::string board = shown_directory();
  return board.empty() || board.back() == '/' ? board + path : board + "/" + path;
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
  ConfigRecord parsed;
  if (!parse_configuration(dos, variant, &parsed, err)) return false;
  *config = std::move(parsed);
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
  *err = "Cannot read input file " + without_controls(history_name_) + ": " + why +
         access_note(fd_, history_name_, R_OK, path(history_name_), false);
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
    if (name == marker_name_) return "the board's marker " + name;
    return "the board's log " + name;
  };
  std::vector<std::string> names{config_name_, history_name_, marker_name_};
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
  } else if (equal_ignoring_case(base, kMarkerFile)) {
    *what = own(marker_name_);
  } else if (is_activity_log_name(base)) {
    *what = "a log of the board, " + base;
  }
  return !what->empty();
}

}  // namespace vostrel
