// The codes of a Wildcat display file: "@XY@" sets the colours (background X, foreground Y,
// hexadecimal digits), "@CLS@" clears the caller's screen, "@PAUSE@" waits for a key. Any
// other text, "@" included, is shown as it stands.
#pragma once

#include <cstdint>
#include <string_view>

namespace vostrel {

enum class DisplayKind {
  kText,     // code page 437 bytes, no newline among them
  kNewline,  // one line end
  kColours,  // "@XY@"
  kClear,    // "@CLS@"
  kPause,    // "@PAUSE@"
};

struct DisplayItem {
  DisplayKind kind = DisplayKind::kText;
  std::string_view text;   // kText: the bytes, a view into the parsed text
  uint8_t background = 0;  // kColours: 0 to 15
  uint8_t foreground = 0;  // kColours: 0 to 15
};

// A display file's text (already read as DOS text: no CRs, nothing from a Ctrl-Z on) handed
// out item by item, in order, so that a player needs no list of them. Hexadecimal digits and the
// names CLS and PAUSE are taken in either letter case, as the board does not mind. An "@" that
// begins no code is text, and the search for a code goes on at the byte after it, so "@@1E@" is "@"
// and a colour code. A code is never split by a line end: "@1\nE@" is text.
class DisplayReader {
 public:
  explicit DisplayReader(std::string_view text);
  // The next item; false at the end of the text.
  bool next(DisplayItem* item);

 private:
  std::string_view text_;
  size_t run_ = 0;   // where the text not yet handed out begins
  size_t scan_ = 0;  // where the search for the next code goes on
  // The next line end and "@" at or after scan_ (the text's size when none is left): each
  // found once with memchr, not looked for again at every "@".
  size_t newline_;
  size_t at_;
  bool code_waiting_ = false;  // code_ follows the text just handed out
  DisplayItem code_;
};

}  // namespace vostrel
