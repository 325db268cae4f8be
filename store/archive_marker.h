// The board's marker of an --archive run that is not settled: vostrel.arc, beside the history.
// An --archive run writes it before it makes its run directory and removes it once every log
// is in that directory; the next --archive run into the same DIR removes it once it has
// settled the run, whichever way. While one stands, the logs still in the board may have been
// counted already, so every other program that writes the history refuses with one line that
// names the --archive run that settles it (store/board.h keeps that rule).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vostrel {

constexpr const char* kMarkerFile = "vostrel.arc";

// Two paths of a few hundred bytes: anything far larger is not a marker a run wrote, and is
// refused unread.
constexpr size_t kMarkerLimit = 16 << 10;

// The first line of a marker, with its format and version.
constexpr const char* kMarkerVersionLine = "# vostrel --archive run not settled 1";

struct ArchiveMarker {
  std::string archive;  // DIR as the sysop gave it, made absolute
  std::string run;      // the run directory's name in DIR
};

std::string format_marker(const ArchiveMarker& marker);

// The run directory the marker stands for, DIR/RUN, as messages show it.
std::string marked_run(const ArchiveMarker& marker);

// False with one phrase in *err ("line 2: ...", no newline) when text is not a marker: the
// version line, then "archive" with an absolute path and "run" with a plain name, each once.
bool parse_marker(std::string_view text, ArchiveMarker* marker, std::string* err);

// The one line every program refuses with while the marker (found as marker_name) stands and
// the program is not the --archive run that settles it.
std::string unsettled_line(const ArchiveMarker& marker, const std::string& marker_name,
                           const std::string& history_name);

// The one line for a marker that cannot be read as one (why: a link, a directory, its size, a
// line of the parse).
std::string damaged_marker_line(const std::string& marker_name, const std::string& why);

}  // namespace vostrel
