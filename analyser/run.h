// One analyser run: configuration, history, every activity log, report, history again.
#pragma once

#include <string>

#include "console/build_info.h"

namespace vostrel {

// The banner on standard error, three lines and an empty one.
inline const std::string kAnalyserBanner =
    std::string(
        " Activity log analyser for Wildcat Ver 3.xx Version 1.2\n"
        " Built ") +
    build_date() +
    " for Linux\n"
    " Written by the Vostrel developers for Wildcat sysops\n"
    "\n";

// The whole run; returns the exit status.
int run_analyser();

}  // namespace vostrel
