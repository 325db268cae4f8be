// The average download rate per speed class and protocol: loaded from the history before a
// run, worked out again after its last log.
#pragma once

#include <cstdint>
#include <string_view>

#include "analyser/analysis.h"

namespace vostrel {

// Sums and counts behind the loaded averages: sum = average * samples.
void rebuild_cps_sums(Analysis* analysis);

// The protocol slots a run counts: 0 to this (-1: none). A damaged count in the
// configuration must not reach past the tables.
int last_protocol_slot(const ConfigRecord& config);

// Totals, new averages and capped sample counts after the last log.
void finish_rates(Analysis* analysis);

}  // namespace vostrel
