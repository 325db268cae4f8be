// The board's own files under the letter case they were given. Boards brought over from DOS
// keep VOSTREL.CFG and VOSTREL.HST in upper case; both programs use such a file as it stands.
#pragma once

#include <string>

namespace vostrel {

// The name under which board file `name` ("vostrel.cfg", "vostrel.hst") stands in `dir`:
// `name` itself when that entry exists, else the one entry equal to it ignoring ASCII case,
// else `name` (not there yet). Two or more case-insensitive matches and no exact one:
// returns false and sets *err to one line naming them.
bool find_board_file(const std::string& dir, const std::string& name, std::string* found,
                     std::string* err);

}  // namespace vostrel
