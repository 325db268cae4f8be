// Reading the run directories of a vostrel --archive DIR for vostview --trend: the archive is
// opened once, and every run directory, manifest and history copy under it is opened relative
// to it, never through a symbolic link.
#pragma once

#include <string>

#include "viewer/trend_runs.h"

namespace vostrel {

struct TrendReading {
  int run_directories = 0;  // found in the archive
  int left_out = 0;         // named on standard error and not shown
};

// Reads every run directory of the archive open at dir_fd (shown as dir), in run order, and
// hands what each run added, and each correction, to rows; each run directory left out is
// written on standard error ("vostview: DIR/RUN: why; left out"). A run that kept no history
// after it, the last of the archive, takes the board's history in the current directory when
// its manifest names it. False with one line in *err when the archive cannot be listed.
bool read_trend(int dir_fd, const std::string& dir, const TrendRuns::RowSink& rows,
                TrendReading* reading, std::string* err);

}  // namespace vostrel
