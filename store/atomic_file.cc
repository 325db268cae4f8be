#include "store/atomic_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "console/posix_io.h"
#include "store/ownership.h"
#include "store/paths.h"

namespace vostrel {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links
constexpr int kNameAttempts = 100;
constexpr size_t kSuffixLength = 6;  // hex digits after the temporary's stem

// Follows path through every symbolic link to the file that is really written. A dangling
// link resolves to the name it points at, so the save creates that file.
bool resolve_links(const std::string& path, std::string* target, int* error) {
  *target = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st;
    if (lstat(target->c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      *error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = readlink(target->c_str(), link.data(), link.size());
    if (n < 0) {
      *error = errno;
      return false;
    }
    std::string next(link.data(), static_cast<size_t>(n));
    if (!next.empty() && next[0] != '/') next = directory_of(*target).append("/").append(next);
    *target = next;
  }
  *error = ELOOP;
  return false;
}

// Opens a new file beside target that nobody else can have opened (O_EXCL: not even through
// a link standing under its name). target is relative to dir_fd, which is AT_FDCWD for a
// path. The mode 0666 lets the umask decide the bits of a new history file.
int create_temporary(int dir_fd, const std::string& target, std::string* name) {
  const std::string stem =
      (dir_fd == AT_FDCWD ? directory_of(target) + "/." : std::string(".")) + base_of(target) + ".";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long seed =
      static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 16);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06lx",
                  (seed + static_cast<unsigned long>(attempt) * 2654435761ul) & 0xFFFFFFul);
    *name = stem + suffix;
    int fd = openat(dir_fd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

OutputProbe refused(OutputProbe probe, OutputState state, int error) {
  probe.state = state;
  probe.error = error;
  return probe;
}

// Opens the character device under name (relative to dir_fd) for writing; without follow the
// name itself must be the device, not a link to one. -1 with errno set, EINVAL when the name
// no longer stands for a device.
int open_device(int dir_fd, const std::string& name, bool follow) {
  const int fd = openat(dir_fd, name.c_str(),
                        O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Writes bytes to the device under name; false with *opened telling whether the device was
// opened (the failure was the write's) and errno set.
bool write_to_device(int dir_fd, const std::string& name, bool follow, std::string_view bytes,
                     bool* opened) {
  int fd = open_device(dir_fd, name, follow);
  *opened = fd >= 0;
  if (fd < 0) return false;
  if (!write_all(fd, bytes)) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  return close(fd) == 0;
}

// What a save meets at an existing file whose status is st, in a directory whose status is
// dir (null when unknown), access_error the errno of a check that the caller may write it (0
// when it may). True when that decides the probe (refused, or a device to write to); false
// when the save goes on to look at the directory. The file's bits, owner and group are kept
// for the new one.
bool meet_existing(OutputProbe* probe, const struct stat& st, const struct stat* dir,
                   Devices devices, int access_error) {
  const bool device = S_ISCHR(st.st_mode) && devices == Devices::kWrite;
  if (!device && !S_ISREG(st.st_mode)) {
    *probe = refused(*probe, OutputState::kNotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return true;
  }
  probe->exists = true;
  probe->mode = st.st_mode & 07777;
  probe->owner = st.st_uid;
  probe->group = st.st_gid;
  if (access_error != 0) {
    *probe = refused(*probe, OutputState::kFileNotWritable, access_error);
    return true;
  }
  // In a sticky directory (a display directory shared like /tmp) only the file's owner, the
  // directory's owner or root may replace it: the rename would fail when everything else had
  // been done.
  const uid_t me = geteuid();
  if (!device && dir != nullptr && (dir->st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me &&
      dir->st_uid != me) {
    *probe = refused(*probe, OutputState::kFileNotWritable, EPERM);
    return true;
  }
  // Root may write anything; a file without a single write bit was made read-only on purpose
  // and is kept.
  if (!device && (st.st_mode & 0222) == 0) {
    *probe = refused(*probe, OutputState::kFileNotWritable, EACCES);
    return true;
  }
  // A device (/dev/null, a printer) takes the bytes as they come: it cannot be replaced.
  if (device) *probe = refused(*probe, OutputState::kDevice, 0);
  return device;
}

// What Links::kReplaceEntry meets under name in the directory open as dir_fd: nothing or a
// link (a name the new file takes over, with a new file's bits), a file to replace, a device,
// or something that is refused.
OutputProbe probe_entry(int dir_fd, const std::string& name, Devices devices, OutputProbe probe) {
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      struct stat dir;
      const bool known = fstat(dir_fd, &dir) == 0;
      const int access_error = faccessat(dir_fd, name.c_str(), W_OK, 0) == 0 ? 0 : errno;
      if (meet_existing(&probe, st, known ? &dir : nullptr, devices, access_error)) return probe;
    } else {
      // A link to a device, a FIFO or one of the process's own descriptors (/dev/stdout is a
      // link to /proc/self/fd/1) is neither written through nor replaced: a planted link must
      // not reach a device, and replacing /dev/stdout itself, as root, would break the system.
      char text[16] = {};
      const ssize_t length = readlinkat(dir_fd, name.c_str(), text, sizeof text - 1);
      struct stat target;
      const bool own_descriptor = length >= 6 && std::strncmp(text, "/proc/", 6) == 0;
      if (own_descriptor || (fstatat(dir_fd, name.c_str(), &target, 0) == 0 &&
                             !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))) {
        return refused(probe, OutputState::kNotAFile, EINVAL);
      }
    }
  } else if (errno != ENOENT) {
    return refused(probe, OutputState::kUnresolved, errno);
  }
  if (faccessat(dir_fd, ".", W_OK | X_OK, 0) != 0) {
    return refused(probe, OutputState::kDirectoryNotWritable, errno);
  }
  return probe;
}

// probe_output's decision; with Links::kReplaceEntry *dir_fd is the directory's descriptor
// (when it could be opened: -1 otherwise), for the save to work relative to.
OutputProbe probe_path(const std::string& path, Devices devices, Links links, int* dir_fd) {
  OutputProbe probe;
  *dir_fd = -1;
  if (links == Links::kReplaceEntry) {
    probe.target = path;
    probe.directory = directory_of(path);
    if (base_of(path).empty()) return refused(probe, OutputState::kNoName, ENOENT);
    // O_PATH: the directory is only a place to work in, which needs no read permission.
    *dir_fd = open(probe.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*dir_fd < 0) {
      const int error = errno;
      return error == ENOENT || error == ENOTDIR ? refused(probe, OutputState::kNoDirectory, ENOENT)
                                                 : refused(probe, OutputState::kUnresolved, error);
    }
    return probe_entry(*dir_fd, base_of(path), devices, probe);
  }

  int error = 0;
  if (!resolve_links(path, &probe.target, &error)) {
    probe.target = path;
    probe.directory = directory_of(path);
    return refused(probe, OutputState::kUnresolved, error);
  }
  probe.directory = directory_of(probe.target);
  // An empty path, or one ending in "/", names no file: it cannot be created, as open()
  // would say, though a temporary beside it could be.
  if (base_of(probe.target).empty()) return refused(probe, OutputState::kNoName, ENOENT);

  struct stat st;
  if (stat(probe.target.c_str(), &st) == 0) {
    struct stat dir;
    const bool known = stat(probe.directory.c_str(), &dir) == 0;
    const int access_error = access(probe.target.c_str(), W_OK) == 0 ? 0 : errno;
    if (meet_existing(&probe, st, known ? &dir : nullptr, devices, access_error)) return probe;
  } else if (errno != ENOENT) {
    return refused(probe, OutputState::kUnresolved, errno);
  }

  struct stat dir;
  if (stat(probe.directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
    return refused(probe, OutputState::kNoDirectory, ENOENT);
  }
  if (access(probe.directory.c_str(), W_OK | X_OK) != 0) {
    return refused(probe, OutputState::kDirectoryNotWritable, errno);
  }
  return probe;
}

}  // namespace

SaveWords output_file_words(const std::string& path, const std::string& cannot_open) {
  return SaveWords{cannot_open, "Cannot write output file " + path, false};
}

OutputProbe probe_output(const std::string& path, Devices devices, Links links) {
  int dir_fd = -1;
  OutputProbe probe = probe_path(path, devices, links, &dir_fd);
  if (dir_fd >= 0) close(dir_fd);
  return probe;
}

PreparedFile::~PreparedFile() {
  discard();
}

int PreparedFile::directory() const {
  return dir_fd_ >= 0 ? dir_fd_ : AT_FDCWD;
}

void PreparedFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlinkat(directory(), temporary_.c_str(), 0);
  temporary_.clear();
  if (dir_fd_ >= 0) close(dir_fd_);
  dir_fd_ = -1;
  device_bytes_.clear();
  device_streamed_ = false;
  prepared_ = false;
}

bool PreparedFile::cannot_open(int error, std::string* err) const {
  *err = words_.cannot_open;
  if (words_.open_says_reason) *err += std::string(": ") + std::strerror(error);
  return false;
}

bool PreparedFile::cannot_write(int error, std::string* err) const {
  *err = words_.cannot_write + ": " + std::strerror(error);
  return false;
}

bool PreparedFile::abandon(int error, std::string* err) {
  discard();
  return cannot_write(error, err);
}

bool PreparedFile::begin(const std::string& path, Devices devices, Links links, bool device_now,
                         std::string* err) {
  discard();
  probe_ = probe_path(path, devices, links, &dir_fd_);
  entry_ = links == Links::kReplaceEntry ? base_of(path) : probe_.target;
  if (probe_.state == OutputState::kDevice) {
    if (device_now) {
      fd_ = open_device(directory(), entry_, links == Links::kFollow);
      if (fd_ < 0) {
        const int error = errno;
        discard();
        return cannot_open(error, err);
      }
      device_streamed_ = true;
    }
    return true;
  }
  if (!probe_.writable()) {
    discard();
    return cannot_open(probe_.error, err);
  }

  fd_ = create_temporary(directory(), entry_, &temporary_);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    discard();
    return cannot_open(error, err);
  }
  if (probe_.exists) {
    // Owner and group first: a change of owner clears the set-id bits that fchmod then puts
    // back. Only root may give a file away; anyone else keeps what the system allows.
    if (fchown(fd_, probe_.owner, probe_.group) != 0) {
      // Where even the group may not be given, the new file stays in the caller's group.
      const int kept = fchown(fd_, static_cast<uid_t>(-1), probe_.group);
      static_cast<void>(kept);
    }
    if (fchmod(fd_, probe_.mode) != 0) return abandon(errno, err);
  } else {
    give_to_directory_owner();
  }
  return true;
}

void PreparedFile::give_to_directory_owner() const {
  // A new file takes the owner and group of its directory, as that directory's owner would
  // have made it: the report or history a root run makes first in a board is the board user's.
  // Only root can give it away; where even root may not (a file system that maps root), it
  // stays root's, as a new file always did.
  if (geteuid() != 0) return;
  const int dir =
      dir_fd_ >= 0 ? dir_fd_ : open(probe_.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat directory, temporary, entry;
  // The directory's owner only when the temporary is really in it (the path not changed since).
  const bool known =
      dir >= 0 && fstat(dir, &directory) == 0 && fstat(fd_, &temporary) == 0 &&
      (dir == dir_fd_ ||
       (fstatat(dir, base_of(temporary_).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        entry.st_dev == temporary.st_dev && entry.st_ino == temporary.st_ino));
  if (known) static_cast<void>(give_owner_of(fd_, directory));
  if (dir >= 0 && dir != dir_fd_) close(dir);
}

bool PreparedFile::prepare(const std::string& path, std::string_view bytes, const SaveWords& words,
                           std::string* err, Devices devices, Links links) {
  words_ = words;
  if (!begin(path, devices, links, false, err)) return false;
  if (probe_.state == OutputState::kDevice) {
    device_bytes_ = std::string(bytes);
    prepared_ = true;
    return true;
  }
  return append(bytes, err) && finish(err);
}

bool PreparedFile::start(const std::string& path, const SaveWords& words, std::string* err,
                         Devices devices, Links links) {
  words_ = words;
  return begin(path, devices, links, true, err);
}

bool PreparedFile::append(std::string_view bytes, std::string* err) {
  if (fd_ < 0) return cannot_open(EBADF, err);
  if (!write_all(fd_, bytes)) return abandon(errno, err);
  return true;
}

bool PreparedFile::finish(std::string* err) {
  if (fd_ < 0) return cannot_open(EBADF, err);
  if (!device_streamed_ && fsync(fd_) != 0) return abandon(errno, err);
  // A failed close can be the first word of a failed write on network file systems.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return abandon(errno, err);
  prepared_ = true;
  return true;
}

bool PreparedFile::commit(std::string* err) {
  if (!prepared_) return cannot_open(EINVAL, err);
  if (probe_.state == OutputState::kDevice) {
    bool opened = true;
    const bool written = device_streamed_ ||
                         write_to_device(directory(), entry_, dir_fd_ < 0, device_bytes_, &opened);
    const int error = errno;
    discard();
    if (written) return true;
    return opened ? cannot_write(error, err) : cannot_open(error, err);
  }
  if (renameat(directory(), temporary_.c_str(), directory(), entry_.c_str()) != 0) {
    const int error = errno;
    discard();
    return cannot_write(error, err);
  }
  temporary_.clear();
  prepared_ = false;

  // The new contents are in place; making the rename itself durable is all that is left, and
  // not every file system can sync a directory, so a failure here does not undo the save.
  int dir = dir_fd_ >= 0 ? openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : open(probe_.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  discard();
  return true;
}

bool replace_file(const std::string& path, std::string_view bytes, const SaveWords& words,
                  std::string* err, Devices devices, Links links) {
  PreparedFile file;
  return file.prepare(path, bytes, words, err, devices, links) && file.commit(err);
}

bool save_file(const std::string& path, std::string_view bytes, const std::string& cannot_open,
               std::string* err, Devices devices) {
  return replace_file(path, bytes, output_file_words(path, cannot_open), err, devices);
}

void remove_leftover_temporaries(const std::string& path) {
  std::string target;
  int error = 0;
  if (!resolve_links(path, &target, &error)) return;
  const std::string directory = directory_of(target);
  const std::string stem = "." + base_of(target) + ".";
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != stem.size() + kSuffixLength || name.compare(0, stem.size(), stem) != 0 ||
        name.find_first_not_of("0123456789abcdef", stem.size()) != std::string::npos)
      continue;
    std::string leftover = directory + "/";
    leftover += name;
    struct stat st;
    if (lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(leftover.c_str());
  }
  closedir(dir);
}

}  // namespace vostrel
