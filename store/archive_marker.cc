/*
 * Turns an archive marker into its three-line text and back, and words the messages about it.
 * parse_marker takes the archive and run lines in either order but nothing beside them, and its
 * reason is a bare phrase that fits the brackets of damaged_marker_line. Marker fields and file
 * names go through without_controls on their way into a message, while format_marker writes the
 * fields unchanged.
 */
#include "store/archive_marker.h"

#include <vector>

#include "console/command_line.h"

namespace vostrel {

namespace {

// Without the cast, a signed char from 0x80 up would be negative and count as below 0x20, so a
// path with UTF-8 letters would be refused.
bool has_control(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::string format_marker(const ArchiveMarker& marker) {
  return std::string(kMarkerVersionLine) + "\narchive\t" + marker.archive + "\nrun\t" + marker.run +
         "\n";
}

std::string marked_run(const ArchiveMarker& marker) {
  // "/arch/" and "/arch" both give "/arch/RUN"; back() needs the test for an empty directory
  // before it.
  const std::string& dir = marker.archive;
  return without_controls(!dir.empty() && dir.back() == '/' ? dir + marker.run
                                                            : dir + "/" + marker.run);
}

bool parse_marker(std::string_view text, ArchiveMarker* marker, std::string* err) {
  *marker = ArchiveMarker{};
  int number = 0;
  const auto fail = [&](const char* what) {
    *err = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  // This also guarantees that each find of '\n' in the loop succeeds, so end is never npos and
  // start moves on.
  if (text.empty() || text.back() != '\n') {
    number = 1;
    // Names the unfinished line: two newlines and then "run" give 3.
    for (char c : text) number += c == '\n' ? 1 : 0;
    return fail("the marker does not end with a whole line");
  }
  bool have_archive = false, have_run = false;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (number == 1) {
      if (line != kMarkerVersionLine)
        return fail("not the first line of a marker (# vostrel --archive run not settled 1)");
      continue;
    }
    const size_t tab = line.find('\t');
    const std::string_view key = line.substr(0, tab);
    const std::string_view value = tab == std::string_view::npos ? "" : line.substr(tab + 1);
    // A second tab stays in value and is refused here as a control character.
    if (tab == std::string_view::npos || value.empty() || has_control(value)) {
      return fail("not a line of a key, a tab and a value");
    } else if (key == "archive" && !have_archive) {
      if (value[0] != '/') return fail("an archive directory that is not an absolute path");
      marker->archive = std::string(value);
      have_archive = true;
    } else if (key == "run" && !have_run) {
      // The run name is joined to the archive directory, so it must be one component that cannot
      // lead elsewhere.
      if (value.find('/') != std::string_view::npos || value == "." || value == "..")
        return fail("a run directory that is not a plain name");
      marker->run = std::string(value);
      have_run = true;
    } else {
      return fail("not a line of a marker, or one given twice");
    }
  }
  if (!have_archive || !have_run) return fail("the marker lacks the archive or the run line");
  return true;
}

std::string unsettled_line(const ArchiveMarker& marker, const std::string& marker_name,
                           const std::string& history_name) {
  const std::string archive = without_controls(marker.archive);
  return without_controls(marker_name) + ": the --archive run of " + marked_run(marker) +
         " was cut short and is not settled; vostrel --archive " + archive +
         " settles it, and nothing else writes " + without_controls(history_name) + " until then";
}

std::string damaged_marker_line(const std::string& marker_name, const std::string& why) {
  return without_controls(marker_name) + " is not the marker of a vostrel --archive run (" + why +
         "): remove it, then run vostrel --archive with the archive directory (see vostrel(1), "
         "A run cut short)";
}

}  // namespace vostrel
