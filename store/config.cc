#include "store/config.h"

#include <cstdio>

#include "store/decimal.h"
#include "store/dos_text.h"

namespace vostrel {

namespace {

constexpr int kFirstColourLine = 3;
constexpr int kLastColourLine = 7;

// The file's lines, taken whole. A line is present when the text has any character left at
// its start; a missing line reads as empty.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) {
      line = {};
      return false;
    }
    size_t newline = text_.find('\n', pos_);
    size_t stop = newline == std::string_view::npos ? text_.size() : newline;
    line = text_.substr(pos_, stop - pos_);
    pos_ = newline == std::string_view::npos ? text_.size() : newline + 1;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Decimal conversion as the C library's, after blanks and tabs only.
int colour_number(std::string_view line) {
  return leading_integer(line, is_blank_or_tab);
}

std::string colour_code(int background, int foreground) {
  char code[8];
  std::snprintf(code, sizeof code, "@%X%X@", static_cast<unsigned>(background),
                static_cast<unsigned>(foreground));
  return code;
}

ProtocolSlot slot_from(std::string_view name) {
  ProtocolSlot slot;
  slot.prefixed_name = " " + std::string(name);
  slot.padded_name = slot.prefixed_name + " ";
  return slot;
}

}  // namespace

ConfigParse parse_configuration(std::string_view text, ConfigVariant variant) {
  ConfigParse parse;
  ConfigRecord& config = parse.config;
  const bool analyser = variant == ConfigVariant::kAnalyser;
  Lines lines(text);
  std::string_view line;

  lines.next(line);
  config.system_name = std::string(line);
  lines.next(line);
  if (analyser) config.report_path = std::string(line);

  int colours[kLastColourLine - kFirstColourLine + 1] = {};
  for (int n = kFirstColourLine; n <= kLastColourLine; ++n) {
    lines.next(line);
    int value = colour_number(line);
    if (analyser && (value < 0 || value > 15)) {
      char message[96];
      std::snprintf(message, sizeof message,
                    "vostrel.cfg line %d: colour number %d is outside 0 to 15", n, value);
      parse.ok = false;
      parse.error = message;
      return parse;
    }
    colours[n - kFirstColourLine] = value;
  }
  if (analyser) {
    config.frame_colour = colour_code(colours[0], colours[1]);
    config.title_colour = colour_code(colours[0], colours[2]);
    config.label_colour = colour_code(colours[0], colours[3]);
    config.value_colour = colour_code(colours[0], colours[4]);
  }

  for (int k = 0; k < kProtocolSlots; ++k) {
    bool present = lines.next(line);
    // The analyser stops at the end of the file; the editor always shows ten slots, and a
    // missing line gives the same slot as an empty one.
    if (analyser && !present) break;
    config.protocols[k] = slot_from(line);
    if (analyser) config.last_protocol = k;
  }
  return parse;
}

bool read_configuration(ConfigVariant variant, ConfigRecord& config, std::string* err,
                        const std::string& path) {
  std::string text;
  if (!read_dos_text(path, text)) {
    // Both texts as they have always read, the editor's ":OVSTREL.CFG." included: sysops'
    // scripts match them.
    *err = variant == ConfigVariant::kAnalyser ? "Cannot open output file :VOSTREL.CFG."
                                               : "Cannot open output file :OVSTREL.CFG.";
    return false;
  }
  ConfigParse parse = parse_configuration(text, variant);
  if (!parse.ok) {
    *err = parse.error;
    return false;
  }
  config = parse.config;
  return true;
}

}  // namespace vostrel
