// vostview --trend DIR: what each run of an archive added, as a table on the terminal (or
// plain text for a pipe) or, with --csv, a CSV row for each run.
#pragma once

#include "viewer/args.h"

namespace vostrel {

// Runs vostview --trend to its end; returns the exit status: 0 when every run directory was
// shown, 1 when any was left out (each named on standard error), when the archive holds no run
// or cannot be opened, or when the output cannot be written.
int run_trend(const ViewArgs& args);

}  // namespace vostrel
