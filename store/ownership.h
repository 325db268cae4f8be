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

// owner_note_words for an entry owned by owner, refused with error: "" unless error is EACCES
// or EPERM and owner is not the run's own user (root is never refused for who owns a file).
// mend is made absolute from the current directory (links followed when it exists); whole_tree
// gives the command -R, for the archive, all of which an older version left to root.
std::string owner_note(int error, uid_t owner, const std::string& mend, bool whole_tree);

// text as one word for the shell: as it is when it holds only characters no shell treats
// specially, otherwise in single quotes (control bytes shown as "?").
std::string shell_word(const std::string& text);

}  // namespace vostrel
