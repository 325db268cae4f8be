// Transfers per protocol and the average download rate per speed class and protocol.
#pragma once

#include <cstdint>
#include <string_view>

#include "analyser/analysis.h"

namespace vostrel {

// Sums and counts behind the loaded averages: sum = average * samples.
void rebuild_cps_sums(Analysis& analysis);

// A transfer line (kTransferLine, line_rules.h): a download or an upload.
void account_transfer(std::string_view line, Analysis& analysis);

// The rate a download line carries (kRateMarker, line_rules.h); -1 when there is no marker,
// no digit, or a value above kLargestRate. A rate over the ceiling of its class (kRateCeiling)
// gives 0.
int32_t download_rate(std::string_view line, int rate_class);

// Totals, new averages and capped sample counts after the last log.
void finish_rates(Analysis& analysis);

}  // namespace vostrel
