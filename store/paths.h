// The two halves of a path, as the saves and vostrel --check name them.
#pragma once

#include <string>

namespace vostrel {

// The directory part of path: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path);

// The last part of path, after its last "/" (empty when path ends in "/").
std::string base_of(const std::string& path);

}  // namespace vostrel
