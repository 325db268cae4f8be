// The configuration file vostrel.cfg: seventeen lines known by their number.
#pragma once

#include <string>
#include <string_view>

#include "store/stats_record.h"

namespace vostrel {

constexpr const char* kConfigFile = "vostrel.cfg";

struct ProtocolSlot {
  std::string name;  // the line as written ("" for an empty one)
  // The forms the name is searched in, made where it is matched or shown.
  std::string padded_name() const { return " " + name + " "; }  // downloads; shown
  std::string prefixed_name() const { return " " + name; }      // uploads
};

// clang-tidy 14 reports the loop variable of the copy the compiler writes for protocols[].
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
struct ConfigRecord {
  std::string system_name;
  std::string report_path;
  // The colour numbers of lines 3 to 7 (analyser): the background, then the foregrounds of
  // the frames, titles, labels and numbers, each 0 to 15.
  int colours[5] = {};
  // Wildcat colour macros "@BF@" built from them (background, foreground as upper-case hex
  // digits), as the report writes them.
  std::string frame_colour;
  std::string title_colour;
  std::string label_colour;
  std::string value_colour;
  ProtocolSlot protocols[kProtocolSlots];
  int last_protocol = -1;  // analyser: index of the last configured slot, -1 to 9
};

enum class ConfigVariant { kAnalyser, kEditor };

// Parses the text of the file (already freed of CRs and cut at Ctrl-Z) into *config. Lines are
// taken whole, only the final newline is removed; missing lines read as empty. In the analyser
// variant a colour number outside 0 to 15 is refused: false, *err naming the file and the
// line, and *config holding the lines before it.
bool parse_configuration(std::string_view text, ConfigVariant variant, ConfigRecord* config,
                         std::string* err);

// The slots a run counts and its report shows: 0 to last_protocol, held to the table (a
// configuration made otherwise than by the parser may hold any count).
int protocol_count(const ConfigRecord& config);

// The file is read by Board::read_configuration (store/board.h).

}  // namespace vostrel
