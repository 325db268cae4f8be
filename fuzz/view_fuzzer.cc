// vostview's reading of a display file: the code parser, the PC screen, the text forms and the
// blocks they are written in.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "viewer/display_codes.h"
#include "viewer/html.h"
#include "viewer/output_blocks.h"
#include "viewer/play_display.h"
#include "viewer/render.h"
#include "viewer/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Every byte belongs to exactly one item, in order. The screens the items make: one at each
  // pause, and one at the end when anything was drawn after the last pause: text, a clear, or
  // a line end on the bottom row, which scrolls (one on another row only moves the cursor).
  // So the cursor's row is followed too: text moves it down a row at each 80 columns it fills.
  constexpr size_t kColumns = vostrel::kScreenColumns;
  constexpr size_t kBottom = vostrel::kScreenRows - 1;
  size_t covered = 0;
  size_t screens = 0;
  bool drawn = false;
  size_t row = 0;
  size_t column = 0;
  vostrel::DisplayReader reader(text);
  vostrel::DisplayItem item;
  while (reader.next(&item)) {
    switch (item.kind) {
      case vostrel::DisplayKind::kText: {
        if (item.text.empty() || item.text.data() != text.data() + covered) abort();
        if (item.text.find('\n') != std::string_view::npos) abort();
        covered += item.text.size();
        drawn = true;
        const size_t filled = column + item.text.size();
        row = std::min(kBottom, row + filled / kColumns);
        column = filled % kColumns;
        break;
      }
      case vostrel::DisplayKind::kNewline:
        if (text[covered] != '\n') abort();
        covered += 1;
        drawn = drawn || row == kBottom;
        row = std::min(kBottom, row + 1);
        column = 0;
        break;
      case vostrel::DisplayKind::kColours:
        if (item.background > 15 || item.foreground > 15) abort();
        covered += 4;
        break;
      case vostrel::DisplayKind::kClear:
        covered += 5;
        drawn = true;
        row = 0;
        column = 0;
        break;
      case vostrel::DisplayKind::kPause:
        covered += 7;
        ++screens;
        drawn = false;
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
    vostrel::play_display(text, {{}, [&](const vostrel::Frame& frame) {
                                   ++played;
                                   if (frame.rows_used() > vostrel::kScreenRows) abort();
                                   const std::string on_terminal =
                                       vostrel::terminal_screen(frame, true);
                                   if (on_terminal.rfind("\x1b[0m\x1b[H\x1b[2J", 0) != 0) abort();
                                   return true;
                                 }});
    if (played != screens) abort();
  }

  // The text and the page are handed on as they are made: no block holds more than a block's
  // worth and what one screen adds (25 rows of 80 cells, each with its colours: in the text an
  // SGR sequence of at most 10 bytes and a glyph of 3; in the page a span of 24 bytes, an
  // escaped glyph of 5 and the span's end).
  constexpr size_t kScreenCells = size_t{vostrel::kScreenColumns} * vostrel::kScreenRows;
  std::string plain;
  vostrel::write_display_text(text, false, [&](std::string_view block) {
    if (block.size() > vostrel::BlockWriter::kBlockSize + kScreenCells * 13 + 64) abort();
    plain += block;
    return true;
  });
  if (hash % 8 == 1) {
    size_t sections = 0;
    vostrel::write_html_page(text, "", [&](std::string_view block) {
      if (block.size() > vostrel::BlockWriter::kBlockSize + kScreenCells * 36 + 4096) abort();
      for (size_t at = block.find("<section"); at != std::string_view::npos;
           at = block.find("<section", at + 1)) {
        ++sections;
      }
      return true;
    });
    if (sections != screens) abort();
  }

  // The plain text holds no control sequence, and one form feed between screens (looked for
  // with find, which is memchr: a loop of our own over every byte costs more than the drawing).
  if (plain.find('\x1b') != std::string::npos) abort();
  size_t form_feeds = 0;
  for (size_t at = plain.find('\f'); at != std::string::npos; at = plain.find('\f', at + 1)) {
    ++form_feeds;
  }
  if (form_feeds != (screens > 0 ? screens - 1 : 0)) abort();
  return 0;
}
