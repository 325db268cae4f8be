// The six-screen statistics report, a Wildcat display file.
#pragma once

#include <string>

#include "analyser/scan/analysis.h"
#include "console/clock.h"
#include "store/atomic_file.h"

namespace vostrel {

// The whole report as the bytes of the file: code page 437, CR LF line ends, @CLS@, @PAUSE@
// and the colour codes in place.
std::string format_report(const Analysis& analysis, const Timestamp& when);

// Reads the clock once and replaces the file at config.report_path atomically. On failure
// returns false with the message in *err, one line without its newline ("Cannot open output
// file :<report_path>" when it cannot be created); the old report is then left whole. Leftover
// temporaries beside the report are not swept: other boards may share its directory.
bool write_report(const Analysis& analysis, std::string* err);

// write_report in its two steps, for a run that changes the history and the report together:
// prepare_report reads the clock and writes the report to a temporary beside it (flushed, the
// old report untouched); commit_report puts it in place and sweeps as write_report does. Each
// returns false with
// write_report's messages in *err.
bool prepare_report(const Analysis& analysis, PreparedFile* file, std::string* err);
bool commit_report(const Analysis& analysis, PreparedFile* file, std::string* err);

}  // namespace vostrel
