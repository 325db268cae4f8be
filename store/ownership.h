// Who owns what a run makes, and what a run says when what it must read or write belongs to
// another user. A run as root (a sudo catch-up, the manual's example typed as root) must leave
// the board and its archive to the board's user, or every later run as that user fails.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace vostrel {

// Gives the file or directory open as fd, which the run itself made, the owner and group of
// like. Only root can give a file away: for any other user this does nothing and is no error
// (what it made stays its own, as the system has it). False with errno set when root's fchown
// fails.
bool give_owner_of(int fd, const struct stat& like);

// The words a refusal adds after its reason when the entry in the way belongs to another user
// than the run's: " (it belongs to OWNER, the run to USER: sudo chown [-R ]USER:GROUP MEND mends
// it)", with mend shown as a shell word. Pure, for the test of its wording.
std::string owner_note_words(const std::string& owner, const std::string& user,
                             const std::string& group, const std::string& mend, bool whole_tree);

// What a refusal adds when the run's user may not use the entry name of dir_fd (AT_FDCWD for
// a path; "." for the directory itself) as mode (R_OK, W_OK, X_OK, as faccessat takes it)
// because another user owns it: owner_note_words, with mend made absolute from the current
// directory (links followed when it exists). "" when the run may, when the entry is its own,
// when the run is root (never refused for who owns a file), or when a change of owner would not
// give it mode (its owner's bits lack it). whole_tree gives the command -R, for the archive, all
// of which an older version left to root.
std::string access_note(int dir_fd, const std::string& name, int mode, const std::string& mend,
                        bool whole_tree);

// text as one word for the shell: as it is when it holds only characters no shell treats
// specially, otherwise in single quotes (control bytes shown as "?").
std::string shell_word(const std::string& text);

}  // namespace vostrel
