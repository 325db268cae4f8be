// The average download rate per speed class and protocol: loaded from the history before a
// run, worked out again after its last log.
#pragma once

#include <cstdint>
#include <string_view>

#include "analyser/scan/analysis.h"

namespace vostrel {

// Sums and counts behind the loaded averages: sum = average * samples.
void rebuild_cps_sums(Analysis* analysis);

// Totals, new averages and capped sample counts after the last log.
void finish_rates(Analysis* analysis);

}  // namespace vostrel
