#include "analyser/log_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace vostrel {

bool is_activity_log_name(std::string_view name) {
  constexpr std::string_view kStem = "activity";
  if (name.size() < kStem.size()) return false;
  for (size_t i = 0; i < kStem.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != kStem[i]) return false;
  }
  if (name.size() == kStem.size()) return true;
  if (name[kStem.size()] != '.') return false;
  const std::string_view extension = name.substr(kStem.size() + 1);
  return !extension.empty() && extension.size() <= 3 &&
         extension.find('.') == std::string_view::npos;
}

std::vector<std::string> list_activity_logs(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!is_activity_log_name(name)) continue;
    // stat follows links: a link to a log counts, a dangling link or a FIFO does not, and
    // nothing is opened to find out.
    struct stat info;
    const std::string path = directory + "/" + entry->d_name;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool LogSearch::find_first(const std::string& directory) {
  names_ = list_activity_logs(directory);
  index_ = 0;
  return !names_.empty();
}

bool LogSearch::find_next() {
  // The end is reported without moving off the last name, so name() stays valid.
  if (index_ + 1 >= names_.size()) return false;
  ++index_;
  return true;
}

}  // namespace vostrel
