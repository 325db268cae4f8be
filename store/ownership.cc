/*
 * Passes what root made to the owner of another file, and builds the note that offers a chown
 * command when ownership is what stops a run. access_note decides whether the note applies and
 * collects the names and the absolute path; owner_note_words does the wording and quotes its
 * arguments through shell_word. give_owner_of works on its own, and nothing here keeps state
 * between calls.
 */
#include "store/ownership.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "console/command_line.h"

namespace vostrel {

namespace {

// A user's name from the system's database, or the number when it has none.
std::string user_name(uid_t uid) {
  // pw_name points into this buffer, so the name is copied into the returned string before the
  // buffer goes. An entry too large for it makes the lookup fail, and the number is used.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

std::string group_name(gid_t gid) {
  std::vector<char> buffer(16384);
  struct group entry;
  struct group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->gr_name;
  return std::to_string(gid);
}

// An existing path is resolved by realpath. Otherwise the current directory is put in front
// without tidying: a missing "../x" seen from /home/bbs becomes "/home/bbs/../x". If getcwd fails,
// the path comes back as given.
std::string absolute(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

bool give_owner_of(int fd, const struct stat& like) {
  if (geteuid() != 0) return true;
  struct stat own;
  if (fstat(fd, &own) != 0) return false;
  // Nothing to change, so no fchown is tried that could fail.
  if (own.st_uid == like.st_uid && own.st_gid == like.st_gid) return true;
  return fchown(fd, like.st_uid, like.st_gid) == 0;
}

std::string shell_word(const std::string& text) {
  std::string shown = without_controls(text);
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-,:@";
  if (!shown.empty() && shown.find_first_not_of(kPlain) == std::string::npos) return shown;
  std::string word = "'";
  // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  for (char c : shown) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string owner_note_words(const std::string& owner, const std::string& user,
                             const std::string& group, const std::string& mend, bool whole_tree) {
  return " (it belongs to " + without_controls(owner) + ", the run to " + without_controls(user) +
         ": sudo chown " + (whole_tree ? "-R " : "") + shell_word(user + ":" + group) + " " +
         shell_word(mend) + " mends it)";
}

std::string access_note(int dir_fd, const std::string& name, int mode, const std::string& mend,
                        bool whole_tree) {
  const uid_t me = geteuid();
  struct stat entry;
  // With flags 0 a symbolic link is followed, so the owner compared is that of its target. An
  // entry that cannot be examined gets no note.
  if (me == 0 || fstatat(dir_fd, name.c_str(), &entry, 0) != 0 || entry.st_uid == me) return "";
  // The owner's rwx bits stand as R_OK, W_OK and X_OK do.
  static_assert(R_OK == 4 && W_OK == 2 && X_OK == 1);
  // For mode 0640 this gives 6: reading and writing pass the next test, X_OK does not.
  const auto owner_bits = static_cast<int>((entry.st_mode >> 6) & 7);
  if ((owner_bits & mode) != mode) return "";
  // AT_EACCESS checks with the effective ids, the same ones me comes from. Errors other than
  // EACCES and EPERM, such as a read-only file system, are not about ownership.
  if (faccessat(dir_fd, name.c_str(), mode, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM))
    return "";
  return owner_note_words(user_name(entry.st_uid), user_name(me), group_name(getegid()),
                          absolute(mend), whole_tree);
}

}  // namespace vostrel
