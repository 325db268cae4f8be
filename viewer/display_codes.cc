#include "viewer/display_codes.h"

namespace vostrel {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether text at pos begins with name ("CLS@"), ASCII letter case ignored.
bool starts_with_name(std::string_view text, size_t pos, std::string_view name) {
  if (text.size() - pos < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (upper(text[pos + i]) != name[i]) return false;
  }
  return true;
}

// The code that begins with the "@" at text[at], with its length; false when none does.
bool code_at(std::string_view text, size_t at, DisplayItem& item, size_t& length) {
  const size_t next = at + 1;
  if (text.size() - next >= 3 && text[next + 2] == '@') {
    const int background = hex_value(text[next]);
    const int foreground = hex_value(text[next + 1]);
    if (background >= 0 && foreground >= 0) {
      item.kind = DisplayKind::kColours;
      item.background = static_cast<uint8_t>(background);
      item.foreground = static_cast<uint8_t>(foreground);
      length = 4;
      return true;
    }
  }
  if (starts_with_name(text, next, "CLS@")) {
    item.kind = DisplayKind::kClear;
    length = 5;
    return true;
  }
  if (starts_with_name(text, next, "PAUSE@")) {
    item.kind = DisplayKind::kPause;
    length = 7;
    return true;
  }
  return false;
}

}  // namespace

std::vector<DisplayItem> parse_display(std::string_view text) {
  std::vector<DisplayItem> items;
  size_t run = 0;  // where the text not yet handed out begins
  auto end_run = [&](size_t pos) {
    if (pos > run) items.push_back({DisplayKind::kText, text.substr(run, pos - run), 0, 0});
  };
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\n') {
      end_run(pos);
      items.push_back({DisplayKind::kNewline, {}, 0, 0});
      run = ++pos;
      continue;
    }
    DisplayItem code;
    size_t length = 0;
    if (c == '@' && code_at(text, pos, code, length)) {
      end_run(pos);
      items.push_back(code);
      pos += length;
      run = pos;
      continue;
    }
    ++pos;
  }
  end_run(pos);
  return items;
}

}  // namespace vostrel
