/*
 * Turns the lines of a configuration text into a ConfigRecord, the position of a line deciding its
 * meaning. The analyser keeps the report path, checks the colours, builds the macros from them and
 * tracks the last slot; the editor keeps just the system name and the slots. Colours come before
 * slots, so a refused colour leaves the slots empty.
 */
#include "store/config.h"

#include <algorithm>
#include <cstdio>

#include "store/decimal.h"
#include "store/dos_text.h"

namespace vostrel {

namespace {

constexpr int kFirstColourLine = 3;
constexpr int kLastColourLine = 7;

// Decimal conversion as the C library's, after blanks and tabs only.
int colour_number(std::string_view line) {
  return leading_integer(line, is_blank_or_tab);
}

std::string colour_code(int background, int foreground) {
  // The range check has passed by now, so each value is one hex digit and the result takes five
  // bytes with its terminator: 1 and 14 give "@1E@".
  char code[8];
  std::snprintf(code, sizeof code, "@%X%X@", static_cast<unsigned>(background),
                static_cast<unsigned>(foreground));
  return code;
}

ProtocolSlot slot_from(std::string_view name) {
  ProtocolSlot slot;
  slot.name = std::string(name);
  return slot;
}

}  // namespace

bool parse_configuration(std::string_view text, ConfigVariant variant, ConfigRecord* record,
                         std::string* err) {
  *record = ConfigRecord{};
  ConfigRecord& config = *record;
  const bool analyser = variant == ConfigVariant::kAnalyser;
  const std::vector<std::string_view> lines = text_lines(text);
  // A missing line reads as empty.
  const auto line = [&lines](size_t index) {
    return index < lines.size() ? lines[index] : std::string_view();
  };

  config.system_name = std::string(line(0));
  if (analyser) config.report_path = std::string(line(1));

  for (int n = kFirstColourLine; n <= kLastColourLine; ++n) {
    const int value = colour_number(line(static_cast<size_t>(n - 1)));
    if (analyser && (value < 0 || value > 15)) {
      char message[96];
      std::snprintf(message, sizeof message,
                    "vostrel.cfg line %d: colour number %d is outside 0 to 15", n, value);
      *err = message;
      return false;
    }
    if (analyser) config.colours[n - kFirstColourLine] = value;
  }
  if (analyser) {
    const int* colours = config.colours;
    config.frame_colour = colour_code(colours[0], colours[1]);
    config.title_colour = colour_code(colours[0], colours[2]);
    config.label_colour = colour_code(colours[0], colours[3]);
    config.value_colour = colour_code(colours[0], colours[4]);
  }

  for (int k = 0; k < kProtocolSlots; ++k) {
    // Slot 0 is at index 7, the eighth line, right after the last colour.
    const size_t index = static_cast<size_t>(kLastColourLine) + static_cast<size_t>(k);
    // The analyser stops at the end of the file; the editor always shows ten slots, and a
    // missing line gives the same slot as an empty one.
    if (analyser && index >= lines.size()) break;
    config.protocols[k] = slot_from(line(index));
    // An empty line moves this on too, so it marks the last line taken, not the last name.
    if (analyser) config.last_protocol = k;
  }
  return true;
}

int protocol_count(const ConfigRecord& config) {
  // -1 gives 0 and 9 gives 10; a stored 50 also gives 10, the size of the table.
  return std::clamp(config.last_protocol, -1, kProtocolSlots - 1) + 1;
}

}  // namespace vostrel
