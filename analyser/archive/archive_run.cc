#include "analyser/archive/archive_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "analyser/scan/log_head.h"
#include "analyser/scan/log_reader.h"
#include "analyser/scan/progress.h"
#include "console/command_line.h"
#include "console/posix_io.h"
#include "store/ownership.h"
#include "store/paths.h"
#include "store/sha256.h"
#include "store/whole_file.h"

namespace vostrel {

namespace {

// The hidden name a run directory is made under, before it holds its manifest.
constexpr const char* kUnfinishedStem = ".vostrel-run.";
constexpr size_t kSuffixLength = 6;
// The hidden name a manifest is rewritten under, in its run directory.
constexpr const char* kManifestStem = ".MANIFEST.";
constexpr int kNameAttempts = 100;

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string reason(int error) {
  return std::strerror(error);
}

// Six hex digits nobody can guess: the suffix of a hidden name made with mkdirat or openat,
// which have no mkdtemp of their own.
std::string random_suffix() {
  unsigned char bytes[3] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long seed =
        static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 8);
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> 8 * i);
  }
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
  return text;
}

bool has_stem(const std::string& name, const char* stem) {
  const size_t length = std::strlen(stem);
  return name.size() == length + kSuffixLength && name.compare(0, length, stem) == 0;
}

bool is_unfinished_name(const std::string& name) {
  return has_stem(name, kUnfinishedStem);
}

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Names in the directory of dir_fd, without "." and "..", sorted; false with errno set when it
// cannot be listed.
bool list_at(int dir_fd, std::vector<std::string>* names) {
  if (!list_directory(dir_fd, names)) return false;
  std::sort(names->begin(), names->end());
  return true;
}

void sync_fd(int fd) {
  // Not every file system can sync a directory; the renames themselves have happened.
  if (fd >= 0) fsync(fd);
}

void sync_board() {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  sync_fd(fd);
  if (fd >= 0) close(fd);
}

// What stands at name in dir_fd, the name itself (a link is a link).
enum class Entry { kMissing, kLink, kDirectory, kFile, kOther };

Entry entry_at(int dir_fd, const std::string& name, struct stat* info = nullptr) {
  struct stat own;
  if (info == nullptr) info = &own;
  if (fstatat(dir_fd, name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Entry::kMissing : Entry::kOther;
  }
  if (S_ISLNK(info->st_mode)) return Entry::kLink;
  if (S_ISDIR(info->st_mode)) return Entry::kDirectory;
  if (S_ISREG(info->st_mode)) return Entry::kFile;
  return Entry::kOther;
}

const char* entry_words(Entry entry) {
  switch (entry) {
    case Entry::kLink:
      return "a symbolic link";
    case Entry::kDirectory:
      return "a directory";
    case Entry::kFile:
      return "a file";
    case Entry::kMissing:
    case Entry::kOther:
      break;
  }
  return "a special file";
}

// The refusal for an entry that is not what the run made there (a directory or a file).
std::string not_its_own(const std::string& path, Entry found, const char* kept) {
  return without_controls(path) + " is " + entry_words(found) + ", where vostrel --archive keeps " +
         kept + " of its own: remove it; nothing counted";
}

// A directory under dir_fd, never through a link; -1 with errno set (ELOOP or ENOTDIR for a
// link) otherwise.
int open_directory_at(int dir_fd, const std::string& name) {
  return openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string not_a_manifest(const std::string& path, const std::string& why) {
  return without_controls(path) + " is not a manifest of vostrel --archive (" + why + ")";
}

// The manifest of the run directory run_fd (shown as path) of the archive archive, read whole
// within its limit. True with *exists false when there is none: a directory of a run's name
// without a manifest is not a run's (an older archive, say).
bool read_manifest_at(int run_fd, const std::string& path, const std::string& archive,
                      Manifest* manifest, bool* exists, std::string* err) {
  *exists = false;
  struct stat info;
  const Entry entry = entry_at(run_fd, kManifestFile, &info);
  if (entry == Entry::kMissing) return true;
  *exists = true;
  if (entry == Entry::kLink) {
    *err = not_its_own(path, entry, "a file");
    return false;
  }
  if (entry == Entry::kDirectory) {
    *err = not_a_manifest(path, "a directory, not a file");
    return false;
  }
  if (entry != Entry::kFile) {
    *err = not_a_manifest(path, "not a regular file");
    return false;
  }
  std::string text, why;
  bool missing = false;
  if (!read_whole_file(run_fd, kManifestFile, static_cast<size_t>(kManifestLimit), &text, &missing,
                       &why, O_NOFOLLOW)) {
    *err = info.st_size > kManifestLimit
               ? not_a_manifest(path, "larger than 4 MiB, more than any run's list of logs")
               : "Cannot read " + without_controls(path) + ": " +
                     (missing ? std::string(reason(ENOENT)) : why) +
                     access_note(run_fd, kManifestFile, R_OK, archive, true);
    return false;
  }
  if (!parse_manifest(text, manifest, &why)) {
    *err = not_a_manifest(path, why);
    return false;
  }
  return true;
}

// A new file name in dir_fd holding bytes, flushed to disk; never through a link. Every file
// the run puts in the archive is made here, so that each belongs to whoever the archive
// directory like belongs to (given away only by root: a root run must leave the archive usable
// by the board's user), with its mode less the execute bits.
bool write_new_file_at(int dir_fd, const std::string& name, const std::string& bytes,
                       const struct stat& like, int* error) {
  // Nobody else's to open before its owner and mode are set.
  const int fd =
      openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  if (!give_owner_of(fd, like) || fchmod(fd, like.st_mode & 0666) != 0 || !write_all(fd, bytes) ||
      fsync(fd) != 0) {
    *error = errno;
    close(fd);
    unlinkat(dir_fd, name.c_str(), 0);
    return false;
  }
  if (close(fd) != 0) {
    *error = errno;
    unlinkat(dir_fd, name.c_str(), 0);
    return false;
  }
  return true;
}

// The manifest of the run directory run_fd of the archive open as dir_fd replaced whole:
// written under a hidden name beside it, flushed, and renamed over it.
bool replace_manifest_at(int dir_fd, int run_fd, const std::string& path, const std::string& bytes,
                         std::string* err) {
  int error = EEXIST;
  struct stat like;
  if (fstat(dir_fd, &like) != 0) error = errno;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    const std::string temporary = kManifestStem + random_suffix();
    if (!write_new_file_at(run_fd, temporary, bytes, like, &error)) continue;
    if (renameat(run_fd, temporary.c_str(), run_fd, kManifestFile) == 0) {
      sync_fd(run_fd);
      return true;
    }
    error = errno;
    unlinkat(run_fd, temporary.c_str(), 0);
    break;
  }
  *err = "Cannot write " + without_controls(path) + ": " + reason(error);
  return false;
}

// What a run killed while it rewrote the manifest left beside it.
void remove_manifest_temporaries(int run_fd) {
  std::vector<std::string> names;
  if (!list_at(run_fd, &names)) return;
  for (const std::string& name : names) {
    if (has_stem(name, kManifestStem) && entry_at(run_fd, name) == Entry::kFile)
      unlinkat(run_fd, name.c_str(), 0);
  }
}

// A new directory name in dir_fd, open; -1 with *error otherwise, and nothing left behind.
// Every directory of a run is made here: it takes the owner, group and mode of the archive
// directory like, as the files in it do.
int make_directory_at(int dir_fd, const std::string& name, const struct stat& like, int* error) {
  if (mkdirat(dir_fd, name.c_str(), 0700) != 0) {
    *error = errno;
    return -1;
  }
  const int fd = open_directory_at(dir_fd, name);
  struct stat own;
  if (fd >= 0 && fstat(fd, &own) == 0 && own.st_uid != geteuid()) {
    // Not the one made here: another's, put under the name since, is left alone.
    close(fd);
    *error = EEXIST;
    return -1;
  }
  if (fd < 0 || !give_owner_of(fd, like) || fchmod(fd, like.st_mode & 07777) != 0) {
    *error = errno;
    if (fd >= 0) close(fd);
    unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    return -1;
  }
  return fd;
}

// The archive directory path, made (as mkdir(1) without -p makes it) and open; -1 with *error
// otherwise. Made here, it takes the owner and group of the directory it is made in (the
// board's, usually); its mode is a new directory's. One that stands there already (made
// meanwhile) is opened as the sysop's path, links followed, and left as it is.
int make_archive_directory(const std::string& path, int* error) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string base = base_of(trimmed);
  int fd = -1;
  const int above = base.empty() || base == "." || base == ".."
                        ? -1
                        : open(directory_of(trimmed).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (above >= 0 && mkdirat(above, base.c_str(), 0777) == 0) {
    fd = open_directory_at(above, base);
    struct stat own, place;
    if (fd >= 0 && (fstat(fd, &own) != 0 || fstat(above, &place) != 0 ||
                    (own.st_uid == geteuid() && !give_owner_of(fd, place)))) {
      *error = errno;
      close(fd);
      unlinkat(above, base.c_str(), AT_REMOVEDIR);
      close(above);
      return -1;
    }
  } else if (above < 0 || errno == EEXIST) {
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) *error = errno;
  if (above >= 0) close(above);
  return fd;
}

// Renames from_fd/from to to_fd/to, never over an entry that is there (EEXIST).
bool move_at(int from_fd, const std::string& from, int to_fd, const std::string& to) {
  if (renameat2(from_fd, from.c_str(), to_fd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without the no-replace rename: under the lock, a name that is free now
  // stays free.
  if (entry_at(to_fd, to) != Entry::kMissing) {
    errno = EEXIST;
    return false;
  }
  return renameat(from_fd, from.c_str(), to_fd, to.c_str()) == 0;
}

// Removes the hidden directory name of dir_fd: a run cut short while it made it, or one taken
// away. It holds only files the run made (the history copies and the manifest; the plan refused
// anything else); only regular files are removed, never through a link.
void remove_unfinished_at(int dir_fd, const std::string& name) {
  const int fd = open_directory_at(dir_fd, name);
  if (fd < 0) return;
  std::vector<std::string> names;
  if (list_at(fd, &names)) {
    for (const std::string& entry : names) {
      if (entry_at(fd, entry) == Entry::kFile) unlinkat(fd, entry.c_str(), 0);
    }
  }
  close(fd);
  unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
}

// Moves a counted log of the board to to_fd/name, as long as it is still the file counted
// (device, inode and size); *size_after is the size of that file once moved. False with
// *problem otherwise.
bool move_counted(int to_fd, const std::string& name, dev_t device, ino_t inode, int64_t size,
                  int64_t* size_after, std::string* problem) {
  struct stat info;
  // The file itself, held open, so that its size after the move is the counted file's even
  // when the name is a link (moved as the link).
  const int fd = open_log(name, &info);
  if (fd < 0 || info.st_dev != device || info.st_ino != inode || info.st_size != size) {
    if (fd >= 0) close(fd);
    *problem = "it is no longer the file that was read";
    return false;
  }
  if (!move_at(AT_FDCWD, name, to_fd, name)) {
    *problem = reason(errno);
    close(fd);
    return false;
  }
  *size_after = fstat(fd, &info) == 0 ? info.st_size : size;
  close(fd);
  return true;
}

std::string grown_line(const std::string& name, int64_t counted, int64_t archived,
                       const std::string& run) {
  char bytes[32];
  std::snprintf(bytes, sizeof bytes, "%lld", static_cast<long long>(archived - counted));
  return without_controls(name) + " grew by " + bytes +
         " bytes after it was counted: they are archived uncounted in " +
         without_controls(join(run, name)) + ", and its manifest says so";
}

std::string counted_logs(size_t count) {
  return count == 1 ? "1 log" : std::to_string(count) + " logs";
}

const LogDigest* digest_named(const std::vector<LogDigest>& logs, const std::string& name) {
  for (const LogDigest& log : logs) {
    if (log.name == name) return &log;
  }
  return nullptr;
}

std::string number(int64_t value) {
  return std::to_string(value);
}

}  // namespace

bool digest_logs(const std::vector<std::string>& names, std::vector<LogDigest>* digests,
                 std::string* err) {
  digests->clear();
  for (const std::string& name : names) {
    LogDigest log;
    log.name = name;
    struct stat info;
    const int fd = open_log(name, &info);
    bool ok = fd >= 0 && sha256_file(fd, &log.digest);
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!ok) {
      const bool regular = stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
      *err = "Cannot archive " + without_controls(name) + ": " +
             (regular || error == ENOENT ? reason(error) : "not a regular file or a link to one") +
             "; nothing counted";
      return false;
    }
    digests->push_back(log);
  }
  return true;
}

ArchiveRun::~ArchiveRun() {
  close_all();
}

void ArchiveRun::close_all() {
  close_fd(&dir_fd_);
  close_fd(&pending_fd_);
  close_fd(&run_fd_);
}

bool ArchiveRun::refuse_log(const std::string& name, const std::string& why,
                            std::string* err) const {
  *err = "Cannot archive " + without_controls(name) + ": " + why + "; nothing counted";
  return false;
}

bool ArchiveRun::plan(const std::string& history_name, const HistoryFile& history,
                      const std::vector<std::string>& logs, const Timestamp& when,
                      std::string* err) {
  close_all();
  plan_ = ArchivePlan{};
  planned_ = false;
  counted_.clear();
  counted_dirs_.clear();
  plan_.date = run_date(when);
  history_name_ = history_name;
  history_before_ = history.bytes;
  had_history_ = history.present;
  const std::string history_now = had_history_ ? sha256_hex(history_before_) : "";

  std::vector<std::string> names;
  std::vector<std::string> run_names;
  if (!open_archive_to_read(&names, err) || !sort_entries(names, &run_names, err) ||
      !read_manifests(run_names, err))
    return false;

  std::vector<LogDigest> digests;
  if (!digest_logs(listed_by_pending(logs), &digests, err) ||
      !plan_settling(digests, history_now, err))
    return false;
  taken_.clear();
  for (const std::string& name : names) {
    // The name of a run the settling takes away is free again.
    if (plan_.action != PendingAction::kUndo || name != plan_.pending_name) taken_.push_back(name);
  }
  plan_.to_count.clear();
  for (const std::string& name : logs) {
    // Counted by the run cut short already, and moved on by its finishing.
    if (digest_named(plan_.finish_moves, name) == nullptr) plan_.to_count.push_back(name);
  }
  return true;
}

bool ArchiveRun::open_archive_to_read(std::vector<std::string>* names, std::string* err) {
  // DIR as the sysop named it, links followed; once open, nothing under it is reached by a
  // path again.
  dir_fd_ = open(archive_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0 || !list_at(dir_fd_, names)) {
    // Nothing archived there yet; whether a log can be moved there is checked with the logs.
    if (errno != ENOENT && errno != ENOTDIR) {
      const int error = errno;
      *err = "Cannot read the archive directory " + without_controls(archive_dir_) + ": " +
             reason(error) + access_note(AT_FDCWD, archive_dir_, R_OK | X_OK, archive_dir_, true);
      return false;
    }
    close_fd(&dir_fd_);
  }
  return true;
}

bool ArchiveRun::sort_entries(const std::vector<std::string>& names,
                              std::vector<std::string>* run_names, std::string* err) {
  for (const std::string& name : names) {
    const std::string path = join(archive_dir_, name);
    std::string date;
    int sequence = 0;
    const bool run = parse_run_directory_name(name, &date, &sequence);
    if (!run && !is_unfinished_name(name)) continue;
    const Entry entry = entry_at(dir_fd_, name);
    if (entry == Entry::kLink) {
      *err = not_its_own(path, entry, "a directory");
      return false;
    }
    // A plain file of a run's name is not a run's; it only takes the name.
    if (entry != Entry::kDirectory) continue;
    if (run) {
      run_names->push_back(name);
      continue;
    }
    if (!check_leftover(name, path, err)) return false;
    plan_.leftovers.push_back(name);
  }
  return true;
}

bool ArchiveRun::check_leftover(const std::string& name, const std::string& path,
                                std::string* err) const {
  // Left by a run cut short while it made its directory: only files the run made in it.
  const int fd = open_directory_at(dir_fd_, name);
  std::vector<std::string> inside;
  if (fd < 0 || !list_at(fd, &inside)) {
    const std::string why = reason(errno);
    *err = "Cannot read " + without_controls(path) + ": " + why +
           access_note(dir_fd_, name, R_OK | X_OK, archive_dir_, true);
    if (fd >= 0) close(fd);
    return false;
  }
  for (const std::string& file : inside) {
    const Entry found = entry_at(fd, file);
    if (found != Entry::kFile) {
      *err = not_its_own(join(path, file), found, "only files");
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

bool ArchiveRun::read_manifests(std::vector<std::string> run_names, std::string* err) {
  // Every run's manifest, oldest run first; the newest that is not complete is kept open.
  std::sort(run_names.begin(), run_names.end(),
            [](const std::string& a, const std::string& b) { return run_directory_before(a, b); });
  for (const std::string& name : run_names) {
    const std::string path = join(archive_dir_, name);
    const int fd = open_directory_at(dir_fd_, name);
    if (fd < 0) {
      const std::string why = reason(errno);
      *err = "Cannot read " + without_controls(path) + ": " + why +
             access_note(dir_fd_, name, R_OK | X_OK, archive_dir_, true);
      return false;
    }
    Manifest manifest;
    bool exists = false;
    if (!read_manifest_at(fd, join(path, kManifestFile), archive_dir_, &manifest, &exists, err)) {
      close(fd);
      return false;
    }
    if (!exists) {
      close(fd);
      continue;
    }
    note_sizes_that_differ(fd, path, manifest);
    keep_manifest(fd, name, path, std::move(manifest));
  }
  return true;
}

void ArchiveRun::note_sizes_that_differ(int run_fd, const std::string& path,
                                        const Manifest& manifest) {
  for (const ManifestLog& log : manifest.logs) {
    struct stat info;
    if (entry_at(run_fd, log.name, &info) != Entry::kFile || info.st_size == log.size) continue;
    std::string line =
        without_controls(join(path, log.name)) + " has " + number(info.st_size) + " bytes, ";
    if (info.st_size == log.archived_size) {
      line += "of which its run counted " + number(log.size) +
              ": it grew after it was counted, as its manifest says";
    } else {
      line += "its manifest lists " + number(log.size);
    }
    plan_.size_differs.push_back(line);
  }
}

void ArchiveRun::keep_manifest(int run_fd, const std::string& name, const std::string& path,
                               Manifest manifest) {
  if (manifest.complete) {
    close(run_fd);
  } else if (!of_this_board(manifest)) {
    // Its logs and its history are another board's: that board's own run settles it.
    close(run_fd);
    plan_.others.push_back(
        "the --archive run of " + without_controls(path) + " was cut short, but it is the board " +
        without_controls(manifest.board) + "'s, not this board's (" +
        without_controls(board_directory_) + "): it is left for that board's own --archive run");
  } else {
    close_fd(&pending_fd_);
    pending_fd_ = run_fd;
    plan_.pending = true;
    plan_.pending_name = name;
    plan_.pending_manifest = manifest;
  }
  counted_.push_back(std::move(manifest));
  counted_dirs_.push_back(path);
}

std::vector<std::string> ArchiveRun::listed_by_pending(const std::vector<std::string>& logs) const {
  // The logs of the board that the run cut short listed: finishing it needs their digests,
  // and they are read for nothing else (a log finishing moves is not counted again).
  std::vector<std::string> listed;
  if (plan_.pending) {
    for (const std::string& name : logs) {
      for (const ManifestLog& log : plan_.pending_manifest.logs) {
        if (log.name == name) listed.push_back(name);
      }
    }
  }
  return listed;
}

bool ArchiveRun::of_this_board(const Manifest& manifest) const {
  // A manifest of version 1 or 2 names no board: as before, the run's own.
  if (manifest.board.empty() || manifest.board == board_directory_) return true;
  struct stat named, board;
  return stat(manifest.board.c_str(), &named) == 0 && stat(".", &board) == 0 &&
         named.st_dev == board.st_dev && named.st_ino == board.st_ino;
}

bool ArchiveRun::plan_logs(const std::vector<LogFacts>& counted, std::string* err) {
  std::vector<LogDigest> digests;
  for (const LogFacts& log : counted) {
    LogDigest digest;
    digest.name = log.name;
    digest.digest.hex = log.sha256;
    digest.digest.size = log.hashed;
    digest.digest.device = log.device;
    digest.digest.inode = log.inode;
    digest.head = log.head;
    digest.first_bytes = log.first_bytes;
    digests.push_back(std::move(digest));
  }
  if (!plan_logs(digests, taken_, err)) return false;
  for (size_t i = 0; i < plan_.logs.size(); ++i) {
    plan_.logs[i].lines = counted[i].lines;
    plan_.logs[i].ctrl_z_at = counted[i].ctrl_z_at;
  }
  planned_ = true;
  return true;
}

bool ArchiveRun::plan_settling(const std::vector<LogDigest>& logs, const std::string& history_now,
                               std::string* err) {
  if (!plan_.pending) return true;
  const std::string run = join(archive_dir_, plan_.pending_name);
  const Manifest& manifest = plan_.pending_manifest;
  plan_.action = decide_pending(manifest, history_now);

  if (plan_.action == PendingAction::kRefuse) {
    *err = describe_pending(plan_.action, run, history_name_);
    return false;
  }
  // Finishing moves logs into the run's directory and rewrites its manifest; taking it away
  // empties it and renames it in DIR. Refused here when the run may not, so that --check says so.
  for (const int fd : {pending_fd_, plan_.action == PendingAction::kUndo ? dir_fd_ : -1}) {
    if (fd < 0 || faccessat(fd, ".", W_OK | X_OK, 0) == 0) continue;
    const std::string why = reason(errno);
    *err = "Cannot write " + without_controls(fd == dir_fd_ ? archive_dir_ : run) + ": " + why +
           access_note(fd, ".", W_OK | X_OK, archive_dir_, true);
    return false;
  }

  return plan_.action == PendingAction::kFinish ? plan_finishing(logs, run, err)
                                                : plan_undoing(run, err);
}

bool ArchiveRun::plan_finishing(const std::vector<LogDigest>& logs, const std::string& run,
                                std::string* err) {
  const Manifest& manifest = plan_.pending_manifest;
  // Every log still in the board must be the very bytes that were counted, or its lines
  // since then would be archived uncounted.
  for (const ManifestLog& log : manifest.logs) {
    const Entry archived = entry_at(pending_fd_, log.name);
    if (archived == Entry::kLink) {
      *err = not_its_own(join(run, log.name), archived, "a file");
      return false;
    }
    if (archived != Entry::kMissing) continue;
    if (entry_at(AT_FDCWD, log.name) == Entry::kMissing) {
      plan_.finish_missing.push_back(log.name);
      continue;
    }
    const LogDigest* board = digest_named(logs, log.name);
    if (board == nullptr) {
      *err = "Cannot read " + without_controls(log.name) + " to finish the --archive run of " +
             without_controls(run) + ": not a regular file or a link to one";
      return false;
    }
    if (board->digest.size != log.size || board->digest.hex != log.sha256) {
      *err = without_controls(log.name) + " is not the log the --archive run of " +
             without_controls(run) + " counted before it was cut short (" + number(log.size) +
             " bytes then, " + number(board->digest.size) +
             " now); nothing done: see vostrel(1) on a run cut short";
      return false;
    }
    plan_.finish_moves.push_back(*board);
  }
  return true;
}

bool ArchiveRun::plan_undoing(const std::string& run, std::string* err) {
  const Manifest& manifest = plan_.pending_manifest;
  // Undo: only what the run put there goes, and a log goes back only as the bytes it listed.
  const auto refuse = [&](const std::string& why) {
    *err = "Cannot take away " + without_controls(run) + ": " + why + "; nothing done";
    return false;
  };
  std::vector<std::string> inside;
  if (!list_at(pending_fd_, &inside)) {
    *err = "Cannot read " + without_controls(run) + ": " + reason(errno);
    return false;
  }
  for (const std::string& name : inside) {
    const Entry entry = entry_at(pending_fd_, name);
    const bool listed = std::any_of(manifest.logs.begin(), manifest.logs.end(),
                                    [&name](const ManifestLog& log) { return log.name == name; });
    const bool own = name == kManifestFile || name == manifest.history_name ||
                     name == history_after_name(manifest.history_name) ||
                     has_stem(name, kManifestStem) || listed;
    if (entry == Entry::kLink || (own && entry != Entry::kFile)) {
      *err = not_its_own(join(run, name), entry, "a file");
      return false;
    }
    if (!own)
      return refuse("it holds " + without_controls(name) + ", which its run did not put there");
    if (!listed) continue;
    const ManifestLog& log =
        *std::find_if(manifest.logs.begin(), manifest.logs.end(),
                      [&name](const ManifestLog& l) { return l.name == name; });
    struct stat info;
    const int fd = open_regular_file(pending_fd_, name, &info, O_NOFOLLOW);
    FileDigest digest;
    const bool read = fd >= 0 && sha256_file(fd, &digest);
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!read) return refuse(without_controls(name) + " cannot be read: " + reason(error));
    if (digest.size != log.size || digest.hex != log.sha256) {
      return refuse("its " + without_controls(name) + " is not the log its manifest lists (" +
                    number(digest.size) + " bytes, " + number(log.size) + " listed)");
    }
    if (entry_at(AT_FDCWD, name) != Entry::kMissing)
      return refuse(without_controls(name) + " stands both there and in the board");
    plan_.undo_moves.push_back(name);
  }
  return true;
}

// What the runs of DIR counted before, from every manifest but that of a run the settling
// takes away.
struct ArchiveRun::CountedBefore {
  struct Head {
    std::string where;
    int64_t size = 0;
  };
  std::map<std::string, std::string> bytes;  // SHA-256 -> where those bytes are
  std::map<std::string, Head> heads;         // SHA-256 of a head -> the log counted with it
  std::set<int64_t> short_sizes;             // of the short logs among them
};

bool ArchiveRun::plan_logs(const std::vector<LogDigest>& logs,
                           const std::vector<std::string>& taken, std::string* err) {
  if (logs.empty()) return true;
  const std::string& first = logs[0].name;
  if (!manifest_can_name(board_directory_)) {
    return refuse_log(first,
                      "the board's directory " + without_controls(board_directory_) +
                          " holds a control byte, which its manifest cannot name",
                      err);
  }
  if (!check_archive_place(first, err)) return false;

  const CountedBefore before = counted_before();
  for (const LogDigest& counted : logs) {
    PlannedLog log;
    if (!identify_log(counted, &log, err)) return false;
    if (log.size > 0) {
      if (!check_not_counted_before(log, before, err) || !check_not_shared(log, err)) return false;
    }
    plan_.logs.push_back(log);
  }

  plan_.run_name = next_run_directory_name(plan_.date, taken);
  if (plan_.run_name.empty()) {
    return refuse_log(
        first,
        "every run number of " + plan_.date + " is taken in " + without_controls(archive_dir_),
        err);
  }
  return true;
}

bool ArchiveRun::check_archive_place(const std::string& first, std::string* err) const {
  // DIR, or the directory it is made in. Only DIR itself is made, as mkdir(1) without -p
  // would: a mistyped path made whole would start an empty archive, in which no log counted
  // before is known.
  struct stat dir_info;
  if (dir_fd_ >= 0) {
    if (fstat(dir_fd_, &dir_info) != 0) return refuse_log(first, reason(errno), err);
    if (faccessat(dir_fd_, ".", W_OK | X_OK, 0) != 0)
      return refuse_log(first,
                        without_controls(archive_dir_) + " is not writable" +
                            access_note(dir_fd_, ".", W_OK | X_OK, archive_dir_, true),
                        err);
  } else {
    std::string existing = archive_dir_;
    if (stat(existing.c_str(), &dir_info) != 0) {
      if (errno != ENOENT) {
        return refuse_log(first,
                          without_controls(existing) + " cannot be reached: " + reason(errno), err);
      }
      while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
      existing = directory_of(existing);
      if (stat(existing.c_str(), &dir_info) != 0) {
        const int error = errno;
        return refuse_log(first,
                          "the archive directory " + without_controls(archive_dir_) +
                              " cannot be made: " + without_controls(existing) +
                              (error == ENOENT ? std::string(" does not exist")
                                               : " cannot be reached: " + reason(error)),
                          err);
      }
    }
    if (!S_ISDIR(dir_info.st_mode))
      return refuse_log(first, without_controls(existing) + " is not a directory", err);
    if (access(existing.c_str(), W_OK | X_OK) != 0)
      return refuse_log(first, without_controls(existing) + " is not writable", err);
  }
  return check_board_file_system(first, dir_info, err);
}

bool ArchiveRun::check_board_file_system(const std::string& first, const struct stat& dir_info,
                                         std::string* err) const {
  struct stat board_info;
  if (stat(".", &board_info) != 0) return refuse_log(first, "the board cannot be read", err);
  if (board_info.st_dev != dir_info.st_dev) {
    return refuse_log(first,
                      without_controls(archive_dir_) +
                          " is on another file system than the board, and a log is moved, never "
                          "copied",
                      err);
  }
  return true;
}

ArchiveRun::CountedBefore ArchiveRun::counted_before() const {
  // Every manifest but that of a run the settling takes away.
  CountedBefore before;
  for (size_t i = 0; i < counted_.size(); ++i) {
    if (plan_.action == PendingAction::kUndo &&
        counted_dirs_[i] == join(archive_dir_, plan_.pending_name))
      continue;
    for (const ManifestLog& log : counted_[i].logs) {
      if (log.size == 0) continue;
      before.bytes.emplace(log.sha256, join(counted_dirs_[i], log.name));
      if (log.head.empty()) continue;
      before.heads.emplace(log.head,
                           CountedBefore::Head{join(counted_dirs_[i], log.name), log.size});
      if (log.size < static_cast<int64_t>(kShortLogBelow)) before.short_sizes.insert(log.size);
    }
  }
  return before;
}

bool ArchiveRun::identify_log(const LogDigest& digest, PlannedLog* planned,
                              std::string* err) const {
  PlannedLog& log = *planned;
  const std::string& name = digest.name;
  if (!manifest_can_name(name)) return refuse_log(name, "its name holds a control byte", err);
  if (!is_manifest_log_name(name))
    return refuse_log(name, "its name is not the plain name of an activity log", err);
  log.name = name;
  struct stat entry;
  struct stat target;
  if (lstat(name.c_str(), &entry) != 0) return refuse_log(name, reason(errno), err);
  log.link = S_ISLNK(entry.st_mode);
  if (stat(name.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
    return refuse_log(name, "not a regular file or a link to one", err);
  if (digest.digest.device != target.st_dev || digest.digest.inode != target.st_ino)
    return refuse_log(name, "it was replaced while it was read", err);
  log.entry_device = entry.st_dev;
  log.entry_inode = entry.st_ino;
  log.device = digest.digest.device;
  log.inode = digest.digest.inode;
  log.size = digest.digest.size;
  log.sha256 = digest.digest.hex;
  log.head = digest.head;
  log.first_bytes = digest.first_bytes;
  return true;
}

bool ArchiveRun::check_not_counted_before(const PlannedLog& log, const CountedBefore& before,
                                          std::string* err) const {
  const std::string& name = log.name;
  const auto bytes = before.bytes.find(log.sha256);
  if (bytes != before.bytes.end()) {
    return refuse_log(
        name,
        "its bytes were counted before, as " + without_controls(bytes->second) + "; move it away",
        err);
  }
  auto head = log.head.empty() ? before.heads.end() : before.heads.find(log.head);
  // Or a grown copy of a short log, whose head is all of it.
  for (auto size = before.short_sizes.begin();
       head == before.heads.end() && size != before.short_sizes.end(); ++size) {
    const std::string within = short_log_head_within(log.first_bytes, log.size, *size);
    if (within.empty()) break;
    head = before.heads.find(within);
  }
  if (head != before.heads.end()) {
    return refuse_shared(name, shared_beginning(log.size, head->second.size, false),
                         head->second.where + ", counted before",
                         "counting it would count those calls twice", err);
  }
  return true;
}

bool ArchiveRun::check_not_shared(const PlannedLog& log, std::string* err) const {
  const std::string& name = log.name;
  for (const PlannedLog& other : plan_.logs) {
    if (other.size > 0 && other.sha256 == log.sha256) {
      return refuse_log(
          name,
          "it holds the same bytes as " + without_controls(other.name) + "; move one of them away",
          err);
    }
    const bool shared =
        !log.head.empty() && !other.head.empty() &&
        (other.head == log.head ||
         short_log_head_within(log.first_bytes, log.size, other.size) == other.head ||
         short_log_head_within(other.first_bytes, other.size, log.size) == log.head);
    if (other.size > 0 && shared) {
      return refuse_shared(name, shared_beginning(log.size, other.size, false), other.name,
                           "counting both would count the calls they share twice; move one "
                           "of them away",
                           err);
    }
  }
  return true;
}

bool ArchiveRun::refuse_shared(const std::string& name, SharedBeginning how,
                               const std::string& other, const char* then, std::string* err) const {
  // The calls a copy shares with another log would be counted twice.
  return refuse_log(
      name, "it " + shared_beginning_words(how, without_controls(other)) + ": " + then, err);
}

std::vector<PlanLine> ArchiveRun::describe() const {
  std::vector<PlanLine> lines;
  for (const std::string& line : plan_.others) lines.push_back({"other board", line});
  for (const std::string& name : plan_.leftovers) {
    lines.push_back({"left over", "the next --archive run removes " +
                                      without_controls(join(archive_dir_, name)) +
                                      ", left half made by a run cut short"});
  }
  if (plan_.pending) {
    lines.push_back(
        {"cut short",
         describe_pending(plan_.action, join(archive_dir_, plan_.pending_name), history_name_)});
  }
  if (planned_) {
    std::string text = "the next --archive run counts ";
    if (plan_.logs.empty()) {
      text += "no log and makes no directory";
    } else {
      text += counted_logs(plan_.logs.size()) +
              (plan_.logs.size() == 1 ? " and moves it into " : " and moves them into ") +
              without_controls(join(archive_dir_, plan_.run_name));
    }
    lines.push_back({"next run", text});
  }
  for (const std::string& line : plan_.size_differs) lines.push_back({"size differs", line});
  return lines;
}

bool ArchiveRun::settle(std::string* said, std::string* err) {
  said->clear();
  for (const std::string& line : plan_.others) *said += (said->empty() ? "" : "\n") + line;
  for (const std::string& name : plan_.leftovers) remove_unfinished_at(dir_fd_, name);
  if (!plan_.pending) return true;
  const std::string others = *said;
  const std::string run = join(archive_dir_, plan_.pending_name);
  return plan_.action == PendingAction::kFinish ? finish_pending(others, run, said, err)
                                                : undo_pending(others, run, said, err);
}

bool ArchiveRun::finish_pending(const std::string& others, const std::string& run,
                                std::string* said, std::string* err) {
  Manifest complete = plan_.pending_manifest;
  std::string grown;
  if (!move_finishing_logs(run, &complete, &grown, err)) return false;
  sync_fd(pending_fd_);
  sync_board();
  complete.complete = true;
  // An older vostrel's manifest names no board: it was this board's run, and is written so.
  if (complete.board.empty()) complete.board = board_directory_;
  if (!replace_manifest_at(dir_fd_, pending_fd_, join(run, kManifestFile),
                           format_manifest(complete), err))
    return false;
  // What a run killed while it marked this directory complete left of that save.
  remove_manifest_temporaries(pending_fd_);
  *said = others + (others.empty() ? "" : "\n") + "Finished the --archive run of " +
          without_controls(run) + ", cut short after it saved the history: moved " +
          counted_logs(plan_.finish_moves.size()) + " into it";
  if (!plan_.finish_missing.empty()) {
    *said += "; not found in the board or there:";
    for (const std::string& name : plan_.finish_missing) *said += " " + without_controls(name);
  }
  *said += grown;
  return true;
}

bool ArchiveRun::move_finishing_logs(const std::string& run, Manifest* complete, std::string* grown,
                                     std::string* err) {
  for (const LogDigest& moved : plan_.finish_moves) {
    const std::string& name = moved.name;
    ManifestLog& log = *std::find_if(complete->logs.begin(), complete->logs.end(),
                                     [&name](const ManifestLog& l) { return l.name == name; });
    int64_t size_after = 0;
    std::string problem;
    if (!move_counted(pending_fd_, name, moved.digest.device, moved.digest.inode, log.size,
                      &size_after, &problem)) {
      *err = "Cannot move " + without_controls(name) + " into " + without_controls(run) + ": " +
             problem;
      return false;
    }
    if (size_after > log.size) {
      log.archived_size = size_after;
      *grown += "\n" + grown_line(name, log.size, size_after, run);
    }
  }
  return true;
}

bool ArchiveRun::undo_pending(const std::string& others, const std::string& run, std::string* said,
                              std::string* err) {
  // Undo: the run never took effect. Logs first (none should be there, by the order of the
  // run), the manifest last, so that a kill meanwhile leaves a directory the next run undoes.
  for (const std::string& name : plan_.undo_moves) {
    if (!move_at(pending_fd_, name, AT_FDCWD, name)) {
      *err = "Cannot move " + without_controls(join(run, name)) + " back: " + reason(errno);
      return false;
    }
  }
  sync_board();
  if (!take_away_pending(run, err)) return false;
  *said = others + (others.empty() ? "" : "\n") + "Took away " + without_controls(run) +
          ": its --archive run was cut short before it saved the history, so its logs are "
          "counted now";
  return true;
}

bool ArchiveRun::take_away_pending(const std::string& run, std::string* err) {
  // Out of the way under a hidden name in one rename, so that a kill from here on leaves
  // what the next run sweeps away, never a run directory without its manifest.
  int error = EEXIST;
  std::string hidden;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    hidden = kUnfinishedStem + random_suffix();
    error = move_at(dir_fd_, plan_.pending_name, dir_fd_, hidden) ? 0 : errno;
    if (error == ENOTEMPTY) error = EEXIST;
  }
  if (error != 0) {
    *err = "Cannot take away " + without_controls(run) + ": " + reason(error);
    return false;
  }
  sync_fd(dir_fd_);
  close_fd(&pending_fd_);
  remove_unfinished_at(dir_fd_, hidden);
  return true;
}

bool ArchiveRun::still_the_file_read(const PlannedLog& log, bool size_too) const {
  struct stat entry;
  struct stat target;
  if (lstat(log.name.c_str(), &entry) != 0 || stat(log.name.c_str(), &target) != 0) return false;
  return entry.st_dev == log.entry_device && entry.st_ino == log.entry_inode &&
         target.st_dev == log.device && target.st_ino == log.inode &&
         (!size_too || target.st_size == log.size);
}

bool ArchiveRun::prepare(const std::string& history_after, std::string* err) {
  if (plan_.logs.empty()) return true;
  for (const PlannedLog& log : plan_.logs) {
    if (!still_the_file_read(log, true)) {
      *err = without_controls(log.name) + " changed during the run; nothing saved";
      return false;
    }
  }
  int error = 0;
  struct stat archive;
  std::string hidden;
  if (open_archive_to_write(&archive, &error) &&
      write_unfinished_run(history_after, archive, &hidden, &error) &&
      name_run_directory(hidden, &error))
    return true;
  *err = "Cannot write the archive directory " + without_controls(archive_dir_) + ": " +
         reason(error) + "; nothing saved";
  return false;
}

bool ArchiveRun::open_archive_to_write(struct stat* archive, int* error) {
  if (dir_fd_ < 0) {
    // DIR itself, in the directory plan_logs found there: the sysop's own path.
    dir_fd_ = make_archive_directory(archive_dir_, error);
    if (dir_fd_ < 0) return false;
  }
  // What the run makes in DIR is whoever DIR belongs to, with DIR's mode.
  if (fstat(dir_fd_, archive) == 0) return true;
  *error = errno;
  return false;
}

bool ArchiveRun::write_unfinished_run(const std::string& history_after, const struct stat& archive,
                                      std::string* hidden, int* error) {
  manifest_ = Manifest{};
  manifest_.board = board_directory_;
  manifest_.history_name = history_name_;
  manifest_.history_before = had_history_ ? sha256_hex(history_before_) : "";
  manifest_.history_after = sha256_hex(history_after);
  for (const PlannedLog& log : plan_.logs) {
    manifest_.logs.push_back(
        ManifestLog{log.name, log.size, log.sha256, log.lines, log.ctrl_z_at, -1, log.head});
  }

  *error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && *error == EEXIST; ++attempt) {
    *hidden = kUnfinishedStem + random_suffix();
    run_fd_ = make_directory_at(dir_fd_, *hidden, archive, error);
    if (run_fd_ >= 0) *error = 0;
  }
  if (*error != 0) return false;
  if ((had_history_ &&
       !write_new_file_at(run_fd_, history_name_, history_before_, archive, error)) ||
      !write_new_file_at(run_fd_, history_after_name(history_name_), history_after, archive,
                         error) ||
      !write_new_file_at(run_fd_, kManifestFile, format_manifest(manifest_), archive, error)) {
    close_fd(&run_fd_);
    remove_unfinished_at(dir_fd_, *hidden);
    return false;
  }
  sync_fd(run_fd_);
  return true;
}

bool ArchiveRun::name_run_directory(const std::string& hidden, int* error) {
  // Its own name, never over another's: the one planned, or, should that have been taken
  // since, the next free one of the day.
  std::string name = plan_.run_name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (move_at(dir_fd_, hidden, dir_fd_, name)) {
      sync_fd(dir_fd_);
      plan_.run_name = name;
      run_directory_ = join(archive_dir_, name);
      return true;
    }
    *error = errno;
    std::vector<std::string> taken;
    if ((*error != EEXIST && *error != ENOTEMPTY) || !list_at(dir_fd_, &taken)) break;
    name = next_run_directory_name(plan_.date, taken);
    if (name.empty()) break;
  }
  close_fd(&run_fd_);
  remove_unfinished_at(dir_fd_, hidden);
  return false;
}

bool ArchiveRun::move_logs(std::string* said, std::string* err) {
  said->clear();
  if (plan_.logs.empty()) return true;
  err->clear();
  for (size_t i = 0; i < plan_.logs.size(); ++i) {
    const PlannedLog& log = plan_.logs[i];
    std::string problem;
    int64_t size_after = log.size;
    if (!still_the_file_read(log, true)) {
      problem = "it is no longer the file that was read";
    } else if (move_counted(run_fd_, log.name, log.device, log.inode, log.size, &size_after,
                            &problem)) {
      // Lines the board wrote after the last check: archived, but not counted.
      if (size_after > log.size) {
        manifest_.logs[i].archived_size = size_after;
        *said += (said->empty() ? "" : "\n") +
                 grown_line(log.name, log.size, size_after, run_directory_);
      }
    }
    if (!problem.empty() && err->empty()) {
      *err = "Cannot move " + without_controls(log.name) + " into " +
             without_controls(run_directory_) + ": " + problem +
             "; it was counted and is left in the board";
    }
  }
  sync_fd(run_fd_);
  sync_board();
  if (!err->empty()) return false;
  manifest_.complete = true;
  return replace_manifest_at(dir_fd_, run_fd_, join(run_directory_, kManifestFile),
                             format_manifest(manifest_), err);
}

int64_t ArchiveRun::line_count() const {
  int64_t lines = 0;
  for (const PlannedLog& log : plan_.logs) lines += log.lines;
  return lines;
}

}  // namespace vostrel
