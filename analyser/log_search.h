// Finding the activity logs in a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

// True for "activity" in any letter case, alone or followed by "." and an extension of 1 to
// 3 characters that holds no further ".".
bool is_activity_log_name(std::string_view name);

// The activity logs of a directory: regular files (or links to them) with a log name, in
// the byte order of their names, so that a run does not depend on the file system's
// listing order.
std::vector<std::string> list_activity_logs(const std::string& directory = ".");

// The search as the analyser walks it: the first match, then the next, until none is left.
class LogSearch {
 public:
  // Returns false when nothing matches.
  bool find_first(const std::string& directory = ".");
  bool find_next();
  const std::string& name() const { return names_[index_]; }

 private:
  std::vector<std::string> names_;
  size_t index_ = 0;
};

}  // namespace vostrel
