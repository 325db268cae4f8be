// One analyser run: configuration, history, every activity log, report, history again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "analyser/analysis.h"

namespace vostrel {

// The banner on standard error, three lines and an empty one.
constexpr const char* kAnalyserBanner =
    " Activity log analyser for Wildcat Ver 3.xx Version 1.2\n"
    " Built " VOSTREL_BUILD_DATE
    " for Linux\n"
    " Written by the Vostrel developers for Wildcat sysops\n"
    "\n";

// Opens a log for reading. Anything but a regular file (a FIFO or directory put in its place
// after the search) is refused at once, without blocking. Returns the descriptor or -1.
int open_log(const std::string& path);

struct LogReading {
  bool ok = true;
  int error = 0;          // errno of the failed read
  int64_t last_line = 0;  // number of the last line read, 0 for an empty log
};

// Reads an open log line by line (pieces of at most 99 characters) and classifies every line
// that does not begin with "-". on_line(number) is called for every line before it is
// classified.
LogReading read_log(int fd, Analysis& analysis, const std::function<void(int64_t)>& on_line);

// The whole run; returns the exit status.
int run_analyser();

}  // namespace vostrel
