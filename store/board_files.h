// The board's own files under the letter case they were given. Boards brought over from DOS
// keep VOSTREL.CFG and VOSTREL.HST in upper case; both programs use such a file as it stands.
#pragma once

#include <string>

namespace vostrel {

// The name under which board file `name` ("vostrel.cfg", "vostrel.hst") stands in `dir`: the
// one entry equal to it ignoring ASCII case (a link counts, even a dangling one: a save
// creates its target), or `name` when there is none (not there yet). Two or more such entries,
// the exact name among them or not, are refused: returns false and sets *err to one line
// naming them, since which one holds the board's figures is for the sysop to say.
bool find_board_file(const std::string& dir, const std::string& name, std::string* found,
                     std::string* err);

}  // namespace vostrel
