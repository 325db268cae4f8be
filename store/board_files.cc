#include "store/board_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace vostrel {

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool find_board_file(const std::string& dir, const std::string& name, std::string* found,
                     std::string* err) {
  *found = name;
  // lstat: a link named exactly so is the file, even when it dangles (a save creates its
  // target), so no other spelling is looked for.
  struct stat info;
  if (lstat((dir + "/" + name).c_str(), &info) == 0) return true;

  std::vector<std::string> matches;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return true;  // nothing to find; opening the file will say why
  while (const dirent* entry = readdir(listing)) {
    if (equal_ignoring_case(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  closedir(listing);

  if (matches.size() == 1) *found = matches[0];
  if (matches.size() <= 1) return true;

  std::sort(matches.begin(), matches.end());
  std::string names;
  for (size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) names += i + 1 == matches.size() ? " and " : ", ";
    names += matches[i];
  }
  *err = names + (matches.size() == 2 ? " both" : " all") + " stand for " + name +
         "; rename or remove all but one";
  return false;
}

}  // namespace vostrel
