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

// Opens a new file beside target that nobody else can have opened. The mode 0666 lets the
// umask decide the bits of a new history file.
int create_temporary(const std::string& target, std::string* name) {
  const std::string stem = directory_of(target) + "/." + base_of(target) + ".";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long seed =
      static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 16);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06lx",
                  (seed + static_cast<unsigned long>(attempt) * 2654435761ul) & 0xFFFFFFul);
    *name = stem + suffix;
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

WriteResult fail(WriteOutcome outcome, int error) {
  return WriteResult{outcome, error};
}

OutputProbe refused(OutputProbe probe, OutputState state, int error) {
  probe.state = state;
  probe.error = error;
  return probe;
}

WriteResult write_to_device(const std::string& target, std::string_view bytes) {
  int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(WriteOutcome::kCannotOpen, errno);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!write_all(fd, bytes)) {
    int error = errno;
    close(fd);
    return fail(WriteOutcome::kWriteFailed, error);
  }
  if (close(fd) != 0) return fail(WriteOutcome::kWriteFailed, errno);
  return WriteResult{};
}

}  // namespace

OutputProbe probe_output(const std::string& path, Devices devices) {
  OutputProbe probe;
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
    const bool device = S_ISCHR(st.st_mode) && devices == Devices::kWrite;
    if (!device && !S_ISREG(st.st_mode)) {
      return refused(probe, OutputState::kNotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    probe.exists = true;
    probe.mode = st.st_mode & 07777;
    probe.owner = st.st_uid;
    probe.group = st.st_gid;
    if (access(probe.target.c_str(), W_OK) != 0) {
      return refused(probe, OutputState::kFileNotWritable, errno);
    }
    // In a sticky directory (a display directory shared like /tmp) only the file's owner, the
    // directory's owner or root may replace it: the rename would fail when everything else
    // had been done.
    struct stat dir;
    const uid_t me = geteuid();
    if (!device && stat(probe.directory.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
        me != 0 && st.st_uid != me && dir.st_uid != me) {
      return refused(probe, OutputState::kFileNotWritable, EPERM);
    }
    // Root may write anything; a file without a single write bit was made read-only on
    // purpose and is kept.
    if (!device && (st.st_mode & 0222) == 0) {
      return refused(probe, OutputState::kFileNotWritable, EACCES);
    }
    // A device (/dev/null, a printer) takes the bytes as they come: it cannot be replaced.
    if (device) return refused(probe, OutputState::kDevice, 0);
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

PreparedFile::~PreparedFile() {
  discard();
}

void PreparedFile::discard() {
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  device_bytes_.clear();
  prepared_ = false;
}

WriteResult PreparedFile::prepare(const std::string& path, std::string_view bytes,
                                  Devices devices) {
  discard();
  probe_ = probe_output(path, devices);
  if (probe_.state == OutputState::kDevice) {
    device_bytes_ = std::string(bytes);
    prepared_ = true;
    return WriteResult{};
  }
  if (!probe_.writable()) return fail(WriteOutcome::kCannotOpen, probe_.error);

  int fd = create_temporary(probe_.target, &temporary_);
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    return fail(WriteOutcome::kCannotOpen, error);
  }
  auto abandon = [&](int error, bool close_fd) {
    if (close_fd) close(fd);
    discard();
    return fail(WriteOutcome::kWriteFailed, error);
  };
  if (probe_.exists) {
    // Owner and group first: a change of owner clears the set-id bits that fchmod then puts
    // back. Only root may give a file away; anyone else keeps what the system allows.
    if (fchown(fd, probe_.owner, probe_.group) != 0) {
      // Where even the group may not be given, the new file stays in the caller's group.
      const int kept = fchown(fd, static_cast<uid_t>(-1), probe_.group);
      static_cast<void>(kept);
    }
    if (fchmod(fd, probe_.mode) != 0) return abandon(errno, true);
  }
  if (!write_all(fd, bytes)) return abandon(errno, true);
  if (fsync(fd) != 0) return abandon(errno, true);
  // A failed close can be the first word of a failed write on network file systems.
  if (close(fd) != 0) return abandon(errno, false);
  prepared_ = true;
  return WriteResult{};
}

WriteResult PreparedFile::commit() {
  if (!prepared_) return fail(WriteOutcome::kCannotOpen, EINVAL);
  if (probe_.state == OutputState::kDevice) {
    const WriteResult written = write_to_device(probe_.target, device_bytes_);
    discard();
    return written;
  }
  if (rename(temporary_.c_str(), probe_.target.c_str()) != 0) {
    const int error = errno;
    discard();
    return fail(WriteOutcome::kWriteFailed, error);
  }
  temporary_.clear();
  prepared_ = false;

  // The new contents are in place; making the rename itself durable is all that is left, and
  // not every file system can sync a directory, so a failure here does not undo the save.
  int dir = open(probe_.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return WriteResult{};
}

WriteResult replace_file(const std::string& path, std::string_view bytes, Devices devices) {
  PreparedFile file;
  const WriteResult prepared = file.prepare(path, bytes, devices);
  if (prepared.outcome != WriteOutcome::kOk) return prepared;
  return file.commit();
}

bool describe_write(const WriteResult& result, const std::string& path,
                    const std::string& cannot_open, std::string* err) {
  switch (result.outcome) {
    case WriteOutcome::kOk:
      return true;
    case WriteOutcome::kCannotOpen:
      *err = cannot_open;
      return false;
    case WriteOutcome::kWriteFailed:
      *err = "Cannot write output file " + path + ": " + std::strerror(result.error);
      return false;
  }
  return false;
}

bool save_file(const std::string& path, std::string_view bytes, const std::string& cannot_open,
               std::string* err, Devices devices) {
  return describe_write(replace_file(path, bytes, devices), path, cannot_open, err);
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
