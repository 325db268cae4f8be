/*
 * Resolves a wanted name to the spelling a directory really holds: each entry is compared under
 * ASCII folding, the matches are collected, and the listing is closed before their number decides
 * the result. One match replaces the name set at the start, none leaves it, and more turn into a
 * sorted error line.
 */
#include "store/board_files.h"

#include <dirent.h>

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
  std::vector<std::string> matches;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return true;  // nothing to find; opening the file will say why
  while (const dirent* entry = readdir(listing)) {
    // The name is copied because a later readdir may reuse the entry's storage.
    if (equal_ignoring_case(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  closedir(listing);

  if (matches.size() == 1) *found = matches[0];
  if (matches.size() <= 1) return true;

  // The exact name first, as the sysop will look for it; the others in byte order.
  std::sort(matches.begin(), matches.end(), [&name](const std::string& a, const std::string& b) {
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  std::string names;
  for (size_t i = 0; i < matches.size(); ++i) {
    // Names a, b and c join as "a, b and c": only the last one takes the " and ".
    if (i > 0) names += i + 1 == matches.size() ? " and " : ", ";
    names += matches[i];
  }
  *err = names + (matches.size() == 2 ? " both" : " all") + " stand for " + name +
         "; rename or remove all but one";
  return false;
}

}  // namespace vostrel
