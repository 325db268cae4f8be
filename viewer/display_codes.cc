/*
 * Cuts display text into items, one for each call of next: runs of text, newlines, colours, clears
 * and pauses. The reader hops to the nearer of the next newline and the next "@", and code_at
 * decides whether that "@" begins a code. run_ marks where text not yet given out starts, and
 * scan_ where the search goes on.
 */
#include "viewer/display_codes.h"

#include <algorithm>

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
  // pos must not be beyond the end, or this unsigned subtraction would wrap. name is given in
  // capitals, since only the text is raised.
  if (text.size() - pos < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (upper(text[pos + i]) != name[i]) return false;
  }
  return true;
}

// The code that begins with the "@" at text[at] into *item, its length into *length; false
// when none does.
bool code_at(std::string_view text, size_t at, DisplayItem* item, size_t* length) {
  const size_t next = at + 1;
  // "@1F@" gives background 1 and foreground 15. Without two hex digits the names below are tried.
  if (text.size() - next >= 3 && text[next + 2] == '@') {
    const int background = hex_value(text[next]);
    const int foreground = hex_value(text[next + 1]);
    if (background >= 0 && foreground >= 0) {
      item->kind = DisplayKind::kColours;
      item->background = static_cast<uint8_t>(background);
      item->foreground = static_cast<uint8_t>(foreground);
      *length = 4;
      return true;
    }
  }
  if (starts_with_name(text, next, "CLS@")) {
    item->kind = DisplayKind::kClear;
    *length = 5;
    return true;
  }
  if (starts_with_name(text, next, "PAUSE@")) {
    item->kind = DisplayKind::kPause;
    *length = 7;
    return true;
  }
  return false;
}

}  // namespace

DisplayReader::DisplayReader(std::string_view text)
    : text_(text),
      newline_(std::min(text.find('\n'), text.size())),
      at_(std::min(text.find('@'), text.size())) {}

bool DisplayReader::next(DisplayItem* item) {
  if (code_waiting_) {
    code_waiting_ = false;
    *item = code_;
    return true;
  }
  const size_t size = text_.size();
  while (scan_ < size) {
    // A position is searched again only once scan_ has passed it, so many "@" in text without a
    // newline do not each cost a search to the end.
    if (newline_ < scan_) newline_ = std::min(text_.find('\n', scan_), size);
    if (at_ < scan_) at_ = std::min(text_.find('@', scan_), size);
    const size_t pos = std::min(newline_, at_);
    if (pos == size) break;
    DisplayItem code;
    size_t length = 1;
    if (pos == newline_) {
      code.kind = DisplayKind::kNewline;
    } else if (!code_at(text_, pos, &code, &length)) {
      scan_ = pos + 1;  // an "@" that begins no code is text
      continue;
    }
    scan_ = pos + length;
    // For "ab@CLS@", "ab" goes out now and the clear waits in code_ for the next call; scan_ and
    // run_ are both 7.
    if (pos > run_) {
      *item = {DisplayKind::kText, text_.substr(run_, pos - run_), 0, 0};
      code_ = code;
      code_waiting_ = true;
    } else {
      *item = code;
    }
    run_ = scan_;
    return true;
  }
  scan_ = size;
  if (size > run_) {
    *item = {DisplayKind::kText, text_.substr(run_), 0, 0};
    run_ = size;
    return true;
  }
  return false;
}

}  // namespace vostrel
