// vostview's reading of a display file: the code parser, the PC screen and the text forms.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewer/display_codes.h"
#include "viewer/render.h"
#include "viewer/screen.h"
#include "viewer/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Every byte belongs to exactly one item, in order. The screens the items make: one at each
  // pause, and one at the end when anything was drawn (text, a line end, a clear) after the
  // last pause.
  size_t covered = 0;
  size_t screens = 0;
  bool drawn = false;
  for (const vostrel::DisplayItem& item : vostrel::parse_display(text)) {
    if (item.kind == vostrel::DisplayKind::kPause) {
      ++screens;
      drawn = false;
    } else if (item.kind != vostrel::DisplayKind::kColours) {
      drawn = true;
    }
    switch (item.kind) {
      case vostrel::DisplayKind::kText:
        if (item.text.empty() || item.text.data() != text.data() + covered) abort();
        if (item.text.find('\n') != std::string_view::npos) abort();
        covered += item.text.size();
        break;
      case vostrel::DisplayKind::kNewline:
        if (text[covered] != '\n') abort();
        covered += 1;
        break;
      case vostrel::DisplayKind::kColours:
        if (item.background > 15 || item.foreground > 15) abort();
        covered += 4;
        break;
      case vostrel::DisplayKind::kClear:
        covered += 5;
        break;
      case vostrel::DisplayKind::kPause:
        covered += 7;
        break;
    }
  }
  if (covered != size) abort();
  screens += drawn;

  // Playing the screens and drawing them for a terminal is the dearest part: it is done for
  // one input in eight, chosen by the input's bytes so that a finding replays.
  unsigned hash = static_cast<unsigned>(size);
  for (size_t i = 0; i < size && i < 16; ++i) hash = hash * 31u + data[i];
  if (hash % 8 == 0) {
    size_t played = 0;
    vostrel::play_display(text, {{}, [&](const vostrel::Screen& screen) {
                                   ++played;
                                   if (screen.rows_used() > vostrel::kScreenRows) abort();
                                   const std::string on_terminal =
                                       vostrel::terminal_screen(screen, true);
                                   if (on_terminal.rfind("\x1b[0m\x1b[H\x1b[2J", 0) != 0) abort();
                                   return true;
                                 }});
    if (played != screens) abort();
  }

  // The plain text holds no control sequence, and one form feed between screens.
  const std::string plain = vostrel::display_text(text, false);
  size_t form_feeds = 0;
  for (char c : plain) {
    if (c == '\x1b') abort();
    form_feeds += c == '\f';
  }
  if (form_feeds != (screens > 0 ? screens - 1 : 0)) abort();
  return 0;
}
