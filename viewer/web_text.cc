#include "viewer/web_text.h"

#include <cstdio>

#include "console/cp437.h"

namespace vostrel {

const char* const kWebPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

void append_html_text(std::string* out, unsigned char byte, bool keep_quote) {
  switch (byte) {
    case '&':
      *out += "&amp;";
      break;
    case '<':
      *out += "&lt;";
      break;
    case '>':
      *out += "&gt;";
      break;
    case '"':
      *out += keep_quote ? "\"" : "&quot;";
      break;
    default:
      *out += cp437_to_utf8(byte);
  }
}

void append_html_text(std::string* out, std::string_view cp437, bool keep_quote) {
  for (char c : cp437) append_html_text(out, static_cast<unsigned char>(c), keep_quote);
}

void append_href(std::string* out, std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '&') {
      *out += "&amp;";
    } else if (byte == '<') {
      *out += "&lt;";
    } else if (byte == '>') {
      *out += "&gt;";
    } else if (byte <= ' ' || byte >= 0x7f || byte == '"' || byte == '\'') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      *out += escaped;
    } else {
      *out += c;
    }
  }
}

}  // namespace vostrel
