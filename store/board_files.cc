/*
 * Finds a board file's spelling through a descriptor held only for the listing.
 */
#include "store/board_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "store/board.h"

namespace vostrel {

bool find_board_file(const std::string& dir, const std::string& name, std::string* found,
                     std::string* err) {
  *found = name;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // nothing to find; opening the file will say why
  std::vector<std::string> entries;
  const bool listed = list_directory(fd, &entries);
  close(fd);
  // A directory that cannot be listed still returns true with `name` in *found; only
  // pick_board_file can refuse.
  return !listed || pick_board_file(entries, name, found, err);
}

}  // namespace vostrel
