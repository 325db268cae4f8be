/*
 * Moves counted logs into a run directory so that a run killed at any step can be settled by the
 * next. The order is settle_pending, check_logs, the counting, match_counted, prepare, the saving
 * of the history by the caller, then move_logs; read_history_before must come before prepare.
 * check_logs records the identity and digest of each log, and the later steps compare the files
 * with that record. prepare puts the manifest on disk before the history changes, which lets
 * find_pending_run tell from the history's digest how far a run got.
 */
#include "analyser/archive_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "analyser/log_reader.h"
#include "analyser/progress.h"
#include "console/command_line.h"
#include "console/posix_io.h"
#include "store/atomic_file.h"
#include "store/paths.h"
#include "store/sha256.h"

namespace vostrel {

namespace {

// The hidden name a run directory is made under, before it holds its manifest.
constexpr const char* kUnfinishedStem = ".vostrel-run.";
constexpr size_t kUnfinishedSuffix = 6;  // the XXXXXX of mkdtemp

std::string join(const std::string& directory, const std::string& name) {
  // An empty directory gives the bare name, and a trailing slash is not doubled.
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string reason(int error) {
  return std::strerror(error);
}

// Names in directory, without "." and ".."; false with errno set when it cannot be listed.
bool list_directory(const std::string& directory, std::vector<std::string>* names) {
  names->clear();
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return false;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(listing);
  return true;
}

void sync_directory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Not every file system can sync a directory; the renames themselves have happened.
  fsync(fd);
  close(fd);
}

// A regular file read whole. *exists false (and true returned) when there is no such file.
bool read_whole_file(const std::string& path, std::string* bytes, bool* exists, int* error) {
  bytes->clear();
  *exists = false;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
  // regular file then turns it down.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    // A missing file is an answer and not a failure: true is returned with *exists false, and
    // *error means nothing then.
    return errno == ENOENT;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = errno != 0 && !S_ISREG(info.st_mode) ? EINVAL : errno;
    close(fd);
    return false;
  }
  *exists = true;
  if (!read_all(fd, bytes)) {
    *error = errno;
    close(fd);
    return false;
  }
  close(fd);
  return true;
}

// A new file with bytes, flushed to disk.
bool write_new_file(const std::string& path, const std::string& bytes, int* error) {
  // O_EXCL makes this fail on an existing file instead of overwriting it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  if (!write_all(fd, bytes) || fsync(fd) != 0) {
    *error = errno;
    close(fd);
    return false;
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (close(fd) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

// Removes a hidden directory a run was making when it was cut short: it holds only the
// history copy and the manifest (the logs are moved only into a directory with its own name).
void remove_unfinished(const std::string& directory) {
  std::vector<std::string> names;
  if (!list_directory(directory, &names)) return;
  for (const std::string& name : names) {
    const std::string path = join(directory, name);
    struct stat info;
    // Only regular files are removed. If anything else is in the directory, the rmdir below fails
    // and the directory stays.
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
  }
  rmdir(directory.c_str());
}

bool is_unfinished_name(const std::string& name) {
  const std::string stem = kUnfinishedStem;
  return name.size() == stem.size() + kUnfinishedSuffix && name.compare(0, stem.size(), stem) == 0;
}

std::string not_a_manifest(const std::string& path, const std::string& why) {
  return path + " is not a manifest of vostrel --archive (" + why + ")";
}

std::string cannot_move(const std::string& name, const std::string& into, int error) {
  return "Cannot move " + without_controls(name) + " into " + without_controls(into) + ": " +
         reason(error);
}

// The run directories of DIR that hold a manifest, oldest first, each with its manifest.
bool load_runs(const std::string& archive_dir, std::vector<std::pair<std::string, Manifest>>* runs,
               std::string* err) {
  runs->clear();
  std::vector<std::string> names;
  // list_directory leaves its reason in errno, which has to be read before another call changes
  // it.
  if (!list_directory(archive_dir, &names)) {
    // Nothing archived there yet; whether a log can be moved there is checked with the logs.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    *err = "Cannot read the archive directory " + archive_dir + ": " + reason(errno);
    return false;
  }
  std::vector<std::string> run_names;
  for (const std::string& name : names) {
    std::string date;
    int sequence = 0;
    // Only the name is tested here, so a plain file named like a date gets in too and is dropped
    // when its manifest cannot be reached.
    if (parse_run_directory_name(name, &date, &sequence)) run_names.push_back(name);
  }
  // Sorted by date and sequence because find_pending_run walks the list from its end and
  // check_logs wants the oldest run first.
  std::sort(run_names.begin(), run_names.end(),
            [](const std::string& a, const std::string& b) { return run_directory_before(a, b); });
  for (const std::string& name : run_names) {
    const std::string path = join(join(archive_dir, name), kManifestFile);
    std::string text;
    bool exists = false;
    int error = 0;
    // A directory of that name without a manifest is not a run's (an older archive, say).
    if (!read_whole_file(path, &text, &exists, &error)) {
      // ENOTDIR means the entry is a file with a run directory's name, not a run.
      if (error == ENOTDIR) continue;
      *err = "Cannot read " + path + ": " + reason(error);
      return false;
    }
    if (!exists) continue;
    Manifest manifest;
    std::string why;
    // One bad manifest stops the whole load. Passing over it could hide an unfinished run, or logs
    // that were already counted.
    if (!parse_manifest(text, &manifest, &why)) {
      *err = not_a_manifest(path, why);
      return false;
    }
    runs->emplace_back(join(archive_dir, name), std::move(manifest));
  }
  return true;
}

// SHA-256 of the history now, "" when there is none.
bool history_digest(const std::string& history_name, std::string* digest, std::string* err) {
  std::string bytes;
  bool exists = false;
  int error = 0;
  if (!read_whole_file(history_name, &bytes, &exists, &error)) {
    *err = "Cannot read " + history_name + ": " + reason(error);
    return false;
  }
  *digest = exists ? sha256_hex(bytes) : "";
  return true;
}

// Hashes the file at path as the run opens a log.
bool digest_of(const std::string& path, FileDigest* digest, int* error) {
  const int fd = open_log(path);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  const bool ok = sha256_file(fd, digest);
  *error = errno;
  close(fd);
  return ok;
}

// lstat does not follow links, so a link whose target is gone still counts as an entry.
bool exists_entry(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string counted_logs(size_t count) {
  return count == 1 ? "1 log" : std::to_string(count) + " logs";
}

}  // namespace

bool find_pending_run(const std::string& archive_dir, const std::string& history_name,
                      PendingRun* pending, bool* found, std::string* err) {
  *found = false;
  std::vector<std::pair<std::string, Manifest>> runs;
  if (!load_runs(archive_dir, &runs, err)) return false;
  // Newest first, stopping at the first run that is not complete. The history is read and hashed
  // only when there is such a run.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->second.complete) continue;
    std::string now;
    if (!history_digest(history_name, &now, err)) return false;
    pending->directory = run->first;
    pending->manifest = run->second;
    pending->action = decide_pending(run->second, now);
    *found = true;
    return true;
  }
  return true;
}

// Returns true when the new run may go on. *said then tells what was settled and is empty when
// nothing was pending; on false, *err says why the run must stop.
bool ArchiveRun::settle_pending(const std::string& history_name, std::string* said,
                                std::string* err) {
  said->clear();
  std::vector<std::string> names;
  // A failed listing is passed over here because find_pending_run lists the directory again and
  // reports it. The sweep takes every hidden directory as abandoned, so no other run may be making
  // one at the same time.
  if (list_directory(archive_dir_, &names)) {
    for (const std::string& name : names) {
      if (is_unfinished_name(name)) remove_unfinished(join(archive_dir_, name));
    }
  }
  PendingRun pending;
  bool found = false;
  if (!find_pending_run(archive_dir_, history_name, &pending, &found, err)) return false;
  if (!found) return true;
  const std::string& run = pending.directory;
  const Manifest& manifest = pending.manifest;

  if (pending.action == PendingAction::kRefuse) {
    *err = describe_pending(pending.action, run, history_name);
    return false;
  }

  if (pending.action == PendingAction::kFinish) {
    // Every log still in the board must be the very bytes that were counted, or its lines
    // since then would be archived uncounted.
    std::vector<std::string> to_move, missing;
    // All logs are checked before the first is moved, so a refusal leaves the board as it was. A
    // log already in the run directory was moved before the cut and is skipped, which lets a
    // finish that was itself cut short be repeated.
    for (const ManifestLog& log : manifest.logs) {
      if (exists_entry(join(run, log.name))) continue;
      if (!exists_entry(log.name)) {
        // A log found in neither place does not stop the finish; its name goes into *said for the
        // user to see.
        missing.push_back(log.name);
        continue;
      }
      FileDigest digest;
      int error = 0;
      if (!digest_of(log.name, &digest, &error)) {
        *err = "Cannot read " + log.name + " to finish the --archive run of " + run + ": " +
               reason(error);
        return false;
      }
      // A log of 5000 bytes when counted and 5200 now has 200 bytes that no run has counted, and
      // moving it would lose them from the figures.
      if (digest.size != log.size || digest.hex != log.sha256) {
        *err = log.name + " is not the log the --archive run of " + run +
               " counted before it was cut short (" + std::to_string(log.size) + " bytes then, " +
               std::to_string(digest.size) +
               " now); nothing done: see vostrel(1) on a run cut short";
        return false;
      }
      to_move.push_back(log.name);
    }
    for (const std::string& name : to_move) {
      if (rename(name.c_str(), join(run, name).c_str()) != 0) {
        *err = cannot_move(name, run, errno);
        return false;
      }
    }
    // A move changes both directories. They are flushed before the manifest is marked complete, so
    // that "complete" does not reach the disk ahead of the moves it vouches for.
    sync_directory(run);
    sync_directory(".");
    Manifest complete = manifest;
    complete.complete = true;
    if (!save_file(join(run, kManifestFile), format_manifest(complete),
                   "Cannot write " + join(run, kManifestFile), err))
      return false;
    // What a run killed while it marked this directory complete left of that save.
    remove_leftover_temporaries(join(run, kManifestFile));
    *said = "Finished the --archive run of " + run +
            ", cut short after it saved the history: moved " + counted_logs(to_move.size()) +
            " into it";
    if (!missing.empty()) {
      *said += "; not found in the board or there:";
      for (const std::string& name : missing) *said += " " + name;
    }
    return true;
  }

  // Undo: the run never took effect. Logs first (none should be there, by the order of the
  // run), the manifest last, so that a kill meanwhile leaves a directory the next run undoes.
  for (const ManifestLog& log : manifest.logs) {
    const std::string archived = join(run, log.name);
    if (!exists_entry(archived)) continue;
    // rename would replace the log in the board without a word, so a name present in both places
    // is refused.
    if (exists_entry(log.name)) {
      *err = "Cannot take away " + run + ": " + log.name +
             " stands both there and in the board; nothing done";
      return false;
    }
    if (rename(archived.c_str(), log.name.c_str()) != 0) {
      *err = "Cannot move " + archived + " back: " + reason(errno);
      return false;
    }
  }
  sync_directory(".");
  // Out of the way under a hidden name in one rename, so that a kill from here on leaves
  // what the next run sweeps away, never a run directory without its manifest.
  std::string hidden = join(archive_dir_, std::string(kUnfinishedStem) + "XXXXXX");
  // mkdtemp makes an empty directory, and rename may put another directory in the place of an
  // empty one. The name is thus reserved first and then taken over in a single step.
  const bool made = mkdtemp(hidden.data()) != nullptr;
  if (!made || rename(run.c_str(), hidden.c_str()) != 0) {
    *err = "Cannot take away " + run + ": " + reason(errno);
    // The message is built before this call because rmdir may change errno.
    if (made) rmdir(hidden.c_str());
    return false;
  }
  // Flushed before the files are deleted, so that after a crash the manifest is not found gone
  // from a directory that still has its run name.
  sync_directory(archive_dir_);
  remove_unfinished(hidden);
  *said = "Took away " + run +
          ": its --archive run was cut short before it saved the history, so its logs are "
          "counted now";
  return true;
}

// Finds every reason to refuse before anything is counted, and fills logs_ with the identity, size
// and digest that match_counted and still_the_file_read compare against. With no names, the
// archive directory is not even looked at.
bool ArchiveRun::check_logs(const std::vector<std::string>& names, std::string* err) {
  logs_.clear();
  if (names.empty()) return true;
  const auto refuse = [&](const std::string& name, const std::string& why) {
    *err = "Cannot archive " + without_controls(name) + ": " + why + "; nothing counted";
    return false;
  };

  // DIR, or the nearest directory above it that exists: the run makes the rest.
  std::string existing = archive_dir_;
  struct stat dir_info;
  while (stat(existing.c_str(), &dir_info) != 0) {
    // Only a missing directory sends the search upwards: for "/a/b/c" with just "/a" present it
    // tries "/a/b" and then "/a". Another error, such as no permission, is refused.
    if (errno != ENOENT) return refuse(names[0], existing + " cannot be reached: " + reason(errno));
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    existing = directory_of(existing);
  }
  if (!S_ISDIR(dir_info.st_mode)) return refuse(names[0], existing + " is not a directory");
  // Making an entry in a directory needs both write and search permission.
  if (access(existing.c_str(), W_OK | X_OK) != 0)
    return refuse(names[0], existing + " is not writable");
  struct stat board_info;
  if (stat(".", &board_info) != 0) return refuse(names[0], "the board cannot be read");
  // rename cannot cross file systems. Found here, the problem costs nothing; found in move_logs,
  // the history would already be saved.
  if (board_info.st_dev != dir_info.st_dev) {
    return refuse(names[0], archive_dir_ +
                                " is on another file system than the board, and a log is "
                                "moved, never copied");
  }

  std::vector<std::pair<std::string, Manifest>> runs;
  if (!load_runs(archive_dir_, &runs, err)) return false;
  std::map<std::string, std::string> counted_before;  // SHA-256 -> where those bytes are
  for (const auto& [run, manifest] : runs) {
    for (const ManifestLog& log : manifest.logs) {
      // Empty logs are left out because they all share one digest, and a second empty log would be
      // refused as already counted. emplace keeps the first place found, which is in the oldest
      // run.
      if (log.size > 0) counted_before.emplace(log.sha256, join(run, log.name));
    }
  }

  for (const std::string& name : names) {
    if (!manifest_can_name(name)) return refuse(name, "its name holds a control byte");
    Log log;
    log.name = name;
    struct stat entry;
    struct stat target;
    // lstat describes the entry in the board and stat the file it leads to. For a link the two
    // differ, and both are kept so that a changed link and a changed target are each noticed
    // later.
    if (lstat(name.c_str(), &entry) != 0) return refuse(name, reason(errno));
    log.link = S_ISLNK(entry.st_mode);
    if (stat(name.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
      return refuse(name, "not a regular file or a link to one");
    log.entry_device = entry.st_dev;
    log.entry_inode = entry.st_ino;
    FileDigest digest;
    int error = 0;
    if (!digest_of(name, &digest, &error)) return refuse(name, reason(error));
    // The digest carries the identity of the file that was really opened. If it differs from what
    // stat saw, the name was given to another file in between.
    if (digest.device != target.st_dev || digest.inode != target.st_ino)
      return refuse(name, "it was replaced while it was read");
    log.device = digest.device;
    log.inode = digest.inode;
    log.size = digest.size;
    log.sha256 = digest.hex;
    if (log.size > 0) {
      const auto before = counted_before.find(log.sha256);
      if (before != counted_before.end()) {
        return refuse(name, "its bytes were counted before, as " +
                                without_controls(before->second) + "; move it away");
      }
      // Catches two copies within this run, which the earlier manifests cannot know about.
      for (const Log& other : logs_) {
        if (other.size > 0 && other.sha256 == log.sha256)
          return refuse(name, "it holds the same bytes as " + without_controls(other.name) +
                                  "; move one of them away");
      }
    }
    logs_.push_back(log);
  }
  return true;
}

// Compares what was counted with what was hashed, position by position, so counted must be in the
// order of the names given to check_logs. It also takes over the line counts and Ctrl-Z offsets,
// which prepare writes into the manifest.
bool ArchiveRun::match_counted(const std::vector<LogFacts>& counted, std::string* err) {
  if (counted.size() != logs_.size()) {
    *err = "The logs changed while they were read; nothing saved";
    return false;
  }
  for (size_t i = 0; i < logs_.size(); ++i) {
    Log& log = logs_[i];
    const LogFacts& read = counted[i];
    if (read.name != log.name || read.device != log.device || read.inode != log.inode ||
        read.size != log.size) {
      *err = without_controls(log.name) + " changed while it was read; nothing saved";
      return false;
    }
    log.lines = read.lines;
    log.ctrl_z_at = read.ctrl_z_at;
  }
  return true;
}

// Keeps the whole history in memory, as prepare both hashes it and writes the copy. had_history_
// tells an empty history file from none at all.
bool ArchiveRun::read_history_before(const std::string& history_name, std::string* err) {
  history_name_ = history_name;
  int error = 0;
  if (!read_whole_file(history_name, &history_before_, &had_history_, &error)) {
    *err = "Cannot read " + history_name + ": " + reason(error);
    return false;
  }
  return true;
}

// Looks at the directory entry and at the file behind it, so a log that was rotated away and made
// anew under the same name is noticed by its inode. size_too also catches a log that has grown.
bool ArchiveRun::still_the_file_read(const Log& log, bool size_too) const {
  struct stat entry;
  struct stat target;
  if (lstat(log.name.c_str(), &entry) != 0 || stat(log.name.c_str(), &target) != 0) return false;
  return entry.st_dev == log.entry_device && entry.st_ino == log.entry_inode &&
         target.st_dev == log.device && target.st_ino == log.inode &&
         (!size_too || target.st_size == log.size);
}

// Has to succeed before the caller saves history_after. Once the history is saved, only a manifest
// with its digest can show the next run that these logs were counted. On failure the hidden
// directory is taken away again and the history can stay as it was.
bool ArchiveRun::prepare(const std::string& history_after, const Timestamp& when,
                         std::string* err) {
  if (logs_.empty()) return true;
  // Checked once more because time has passed since the logs were read. Lines added meanwhile
  // would be archived without being counted.
  for (const Log& log : logs_) {
    if (!still_the_file_read(log, true)) {
      *err = without_controls(log.name) + " changed during the run; nothing saved";
      return false;
    }
  }
  const auto failed = [&](const std::string& what, int error) {
    *err = "Cannot write the archive directory " + without_controls(what) + ": " + reason(error) +
           "; nothing saved";
    return false;
  };

  // DIR itself, with every directory above it that is missing.
  for (size_t slash = archive_dir_.find('/', 1);; slash = archive_dir_.find('/', slash + 1)) {
    // The search starts at position 1 to step over a leading slash: "/a/b" makes "/a" and then
    // "/a/b". On the last round slash is npos and part is the whole path.
    const std::string part = archive_dir_.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      return failed(archive_dir_, errno);
    if (slash == std::string::npos) break;
  }

  manifest_ = Manifest{};
  manifest_.history_name = history_name_;
  // Taken from the bytes in memory, the same ones that are written as the copy, so digest and copy
  // agree.
  manifest_.history_before = had_history_ ? sha256_hex(history_before_) : "";
  manifest_.history_after = sha256_hex(history_after);
  for (const Log& log : logs_) {
    manifest_.logs.push_back(ManifestLog{log.name, log.size, log.sha256, log.lines, log.ctrl_z_at});
  }

  // Made inside the archive directory so that the later rename stays within one file system.
  std::string unfinished = join(archive_dir_, std::string(kUnfinishedStem) + "XXXXXX");
  if (mkdtemp(unfinished.data()) == nullptr) return failed(archive_dir_, errno);
  int error = 0;
  // Both files are flushed by write_new_file and their names by the sync that follows, all before
  // the directory gets its run name. A directory with that name is therefore never seen half
  // filled.
  if ((had_history_ && !write_new_file(join(unfinished, history_name_), history_before_, &error)) ||
      !write_new_file(join(unfinished, kManifestFile), format_manifest(manifest_), &error)) {
    remove_unfinished(unfinished);
    return failed(archive_dir_, error);
  }
  sync_directory(unfinished);

  // Its own name, never over another's: the first free one of the day.
  const std::string date = run_date(when);
  std::vector<std::string> taken;
  // Each try lists the directory again, since a failure with EEXIST means the name was taken after
  // the last listing. The limit ends the loop when no new name can be had, as once the day's
  // sequence has reached 999999.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!list_directory(archive_dir_, &taken)) {
      error = errno;
      break;
    }
    const std::string name = next_run_directory_name(date, taken);
    const std::string target = join(archive_dir_, name);
    // RENAME_NOREPLACE is needed because a plain rename takes the place of an existing empty
    // directory without an error.
    if (renameat2(AT_FDCWD, unfinished.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      sync_directory(archive_dir_);
      run_directory_ = target;
      return true;
    }
    error = errno;
    // A file system without the no-replace rename: under the lock, a name that is free now
    // stays free.
    if (error == EINVAL && !exists_entry(target)) {
      if (rename(unfinished.c_str(), target.c_str()) == 0) {
        sync_directory(archive_dir_);
        run_directory_ = target;
        return true;
      }
      error = errno;
    }
    // Only a taken name is worth another try; any other error would come back.
    if (error != EEXIST && error != ENOTEMPTY) break;
  }
  remove_unfinished(unfinished);
  // Uses the saved error because the clean-up above may have changed errno.
  return failed(archive_dir_, error);
}

// Called once the history is saved, so a failure here can no longer take the count back. It leaves
// the manifest without "complete", and the next run's settle_pending moves the rest.
bool ArchiveRun::move_logs(std::string* err) {
  if (logs_.empty()) return true;
  err->clear();
  // A log that cannot be moved does not hold up the others; they are still tried, and *err keeps
  // the first problem.
  for (const Log& log : logs_) {
    std::string problem;
    // A log that grew after prepare stays in the board, because its new lines have not been
    // counted.
    if (!still_the_file_read(log, true)) {
      problem = "it is no longer the file that was read";
    } else if (rename(log.name.c_str(), join(run_directory_, log.name).c_str()) != 0) {
      problem = reason(errno);
    }
    if (!problem.empty() && err->empty()) {
      *err = "Cannot move " + without_controls(log.name) + " into " +
             without_controls(run_directory_) + ": " + problem +
             "; it was counted and is left in the board";
    }
  }
  // The moves are flushed before the manifest says that every log is in place.
  sync_directory(run_directory_);
  sync_directory(".");
  if (!err->empty()) return false;
  manifest_.complete = true;
  return save_file(join(run_directory_, kManifestFile), format_manifest(manifest_),
                   "Cannot write " + join(run_directory_, kManifestFile), err);
}

// Adds up the counts that match_counted filled in, so it is meaningful only after that call.
int64_t ArchiveRun::line_count() const {
  int64_t lines = 0;
  for (const Log& log : logs_) lines += log.lines;
  return lines;
}

}  // namespace vostrel
