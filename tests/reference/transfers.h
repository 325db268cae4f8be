// The reference accounting of a transfer line: the download or upload per protocol and the
// download's rate in its speed class and protocol. The fast scanner (fast_scan_core.inc) must
// count every transfer line as this does.
#pragma once

#include <cstdint>
#include <string_view>

#include "analyser/scan/analysis.h"

namespace vostrel::reference {

// A transfer line (kTransferLine, line_rules.h): a download or an upload.
void account_transfer(std::string_view line, Analysis* analysis);

// The rate a download line carries (kRateMarker, line_rules.h); -1 when there is no marker,
// no digit, or a value above kLargestRate. A rate over the ceiling of its class (kRateCeiling)
// gives 0.
int32_t download_rate(std::string_view line, int rate_class);

}  // namespace vostrel::reference
