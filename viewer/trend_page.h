// The archive's figures over time as one web page: the charts a sysop compares month by month.
#pragma once

#include <string>
#include <string_view>

#include "store/config.h"
#include "viewer/trend_data.h"

namespace vostrel {

// One HTML5 page that stands alone (no script, nothing fetched, no file beside it), titled
// with the board's name, in the board's colours (config's lines 3 to 7 on the palette of the
// report page): four charts drawn as inline SVG that fit the window's width, each under a
// heading and over a table of its numbers for screen readers: calls per day, downloads (above
// the line) and uploads (below it) per day, the mix of connect speeds per month and the new
// users per month, the months summed from their days. A day (or month) without a run has no
// bar, the axis spanning it all the same; a day whose runs counted nothing has a hairline.
// Each correction is marked on the calls chart and listed. Every text from the configuration
// is escaped. An empty trend gives a page that says there is no run.
std::string trend_page(const Trend& trend, const ConfigRecord& config);

// The same page with a link to the report page at report_link (none when it is empty).
std::string trend_page(const Trend& trend, const ConfigRecord& config,
                       std::string_view report_link);

// The words of the trend page's link to the report page.
inline constexpr const char* kReportLinkText = "The board's report";

}  // namespace vostrel
