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

namespace vostrel {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links
constexpr int kNameAttempts = 100;
constexpr size_t kSuffixLength = 6;  // hex digits after the temporary's stem

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows path through every symbolic link to the file that is really written. A dangling
// link resolves to the name it points at, so the save creates that file.
bool resolve_links(const std::string& path, std::string& target, int& error) {
  target = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) {
      error = errno;
      return false;
    }
    std::string next(link.data(), static_cast<size_t>(n));
    if (!next.empty() && next[0] != '/') next = directory_of(target).append("/").append(next);
    target = next;
  }
  error = ELOOP;
  return false;
}

// Opens a new file beside target that nobody else can have opened. The mode 0666 lets the
// umask decide the bits of a new history file.
int create_temporary(const std::string& target, std::string& name) {
  const std::string stem = directory_of(target) + "/." + base_of(target) + ".";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long seed =
      static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 16);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06lx",
                  (seed + static_cast<unsigned long>(attempt) * 2654435761ul) & 0xFFFFFFul);
    name = stem + suffix;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

WriteResult fail(WriteOutcome outcome, int error) {
  return WriteResult{outcome, error};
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

WriteResult replace_file(const std::string& path, std::string_view bytes, Devices devices) {
  std::string target;
  int error = 0;
  if (!resolve_links(path, target, error)) return fail(WriteOutcome::kCannotOpen, error);
  // An empty path, or one ending in "/", names no file: it cannot be created, as open()
  // would say, though a temporary beside it could be.
  if (base_of(target).empty()) return fail(WriteOutcome::kCannotOpen, ENOENT);

  bool exists = false;
  mode_t mode = 0;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    // A device (/dev/null, a printer) takes the bytes as they come: it cannot be replaced.
    if (S_ISCHR(st.st_mode) && devices == Devices::kWrite) return write_to_device(target, bytes);
    if (!S_ISREG(st.st_mode)) {
      return fail(WriteOutcome::kCannotOpen, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    if (access(target.c_str(), W_OK) != 0) return fail(WriteOutcome::kCannotOpen, errno);
    exists = true;
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fail(WriteOutcome::kCannotOpen, errno);
  }

  std::string temporary;
  int fd = create_temporary(target, temporary);
  if (fd < 0) return fail(WriteOutcome::kCannotOpen, errno);

  auto abandon = [&](int err, bool close_fd) {
    if (close_fd) close(fd);
    unlink(temporary.c_str());
    return fail(WriteOutcome::kWriteFailed, err);
  };
  if (exists && fchmod(fd, mode) != 0) return abandon(errno, true);
  if (!write_all(fd, bytes)) return abandon(errno, true);
  if (fsync(fd) != 0) return abandon(errno, true);
  // A failed close can be the first word of a failed write on network file systems.
  if (close(fd) != 0) return abandon(errno, false);
  if (rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno, false);

  // The new contents are in place; making the rename itself durable is all that is left, and
  // not every file system can sync a directory, so a failure here does not undo the save.
  int dir = open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return WriteResult{};
}

bool save_file(const std::string& path, std::string_view bytes, const std::string& cannot_open,
               std::string* err, Devices devices) {
  const WriteResult result = replace_file(path, bytes, devices);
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

void remove_leftover_temporaries(const std::string& path) {
  std::string target;
  int error = 0;
  if (!resolve_links(path, target, error)) return;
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
