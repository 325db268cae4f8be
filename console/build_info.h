// What the build was: the version (the project's one version number) and the day it was set
// up. Only the generated build_info.cc carries them, so a build on a new day recompiles that
// one file.
#pragma once

namespace vostrel {

const char* build_version();  // "1.2.0"
const char* build_date();     // "2026-12-23"; the day of SOURCE_DATE_EPOCH when it was set

}  // namespace vostrel
