// Placeholder until the report writer lands: the run calls write_report at its place.
#include "analyser/report.h"

namespace vostrel {

std::string format_report(const Analysis&, const Timestamp&) { return {}; }
void write_days_screen(std::string&, const Analysis&, const Timestamp&) {}
void write_hours_screen(std::string&, const Analysis&, const Timestamp&) {}
bool write_report(const Analysis&) { return true; }

}  // namespace vostrel
