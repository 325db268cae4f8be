// The board's own files under the letter case they were given, for a program that only looks
// at a board (vostview) and takes neither its lock nor its history.
#pragma once

#include <string>

namespace vostrel {

// The name under which board file `name` ("vostrel.cfg", "vostrel.hst") stands in `dir`, as
// pick_board_file (store/board.h) decides it among the directory's entries, or `name` when
// the directory cannot be listed (opening the file will then say why).
bool find_board_file(const std::string& dir, const std::string& name, std::string* found,
                     std::string* err);

}  // namespace vostrel
