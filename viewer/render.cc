#include "viewer/render.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "console/cp437.h"

namespace vostrel {
namespace {

// The PC numbers its colours blue, green, red; ANSI red, green, blue.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool is_plain_blank(const Cell& cell) {
  return cell.glyph == ' ' && (cell.colours & 0xF0) == 0;
}

// Each glyph's UTF-8 bytes in a slot of fixed size, so that a row is written a cell at a time
// without a call for each (every code page 437 glyph is in the BMP: at most three bytes).
struct Utf8Glyph {
  char bytes[3];
  uint8_t size;
};

const std::array<Utf8Glyph, 256>& utf8_glyphs() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> glyphs{};
    for (size_t byte = 0; byte < glyphs.size(); ++byte) {
      const std::string_view utf8 = cp437_to_utf8(static_cast<unsigned char>(byte));
      utf8.copy(glyphs[byte].bytes, sizeof glyphs[byte].bytes);
      glyphs[byte].size = static_cast<uint8_t>(utf8.size());
    }
    return glyphs;
  }();
  return table;
}

// The cells at the end of a row that no glyph has touched since it was blanked: most of a
// row, so they are passed over eight at a time before the cell-by-cell look.
size_t untouched_tail(const CellRow& row) {
  constexpr size_t kStep = 8;
  size_t end = row.size();
  while (end >= kStep &&
         std::memcmp(&row[end - kStep], kBlankRow.data(), kStep * sizeof(Cell)) == 0) {
    end -= kStep;
  }
  return row.size() - end;
}

std::string cursor_to(int column, int row) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row, column);
  return buffer;
}

}  // namespace

const char kMorePrompt[] = "-- more (q ends) --";

size_t put_colour_sequence(uint8_t colours, char* out) {
  if (colours == kDefaultColours) {
    constexpr std::string_view kReset = "\x1b[0m";
    return kReset.copy(out, kReset.size());
  }
  const int background = colours >> 4;
  const int foreground = colours & 0x0F;
  const int fg = (foreground < 8 ? 30 : 90) + kAnsiOfPc[foreground & 7];
  const int bg = (background < 8 ? 40 : 100) + kAnsiOfPc[background & 7];
  return static_cast<size_t>(std::snprintf(out, kSequenceRoom, "\x1b[%d;%dm", fg, bg));
}

void append_row_text(const CellRow& row, bool colours, std::string* out) {
  // An untouched cell is a space on black, a blank in both forms.
  size_t end = row.size() - untouched_tail(row);
  if (colours) {
    while (end > 0 && is_plain_blank(row[end - 1])) --end;
  } else {
    while (end > 0 && row[end - 1].glyph == ' ') --end;
  }
  // The row is put together here and added to out once.
  char line[kScreenColumns * (sizeof Utf8Glyph::bytes + kSequenceRoom) + kSequenceRoom];
  char* at = line;
  const std::array<Utf8Glyph, 256>& glyphs = utf8_glyphs();
  int current = kDefaultColours;
  for (size_t i = 0; i < end; ++i) {
    if (colours && row[i].colours != current) {
      current = row[i].colours;
      at += put_colour_sequence(row[i].colours, at);
    }
    const Utf8Glyph& glyph = glyphs[row[i].glyph];
    std::memcpy(at, glyph.bytes, sizeof glyph.bytes);
    at += glyph.size;
  }
  if (current != kDefaultColours) at += put_colour_sequence(kDefaultColours, at);
  out->append(line, static_cast<size_t>(at - line));
}

std::string terminal_screen(const Frame& frame, bool colours) {
  std::string out = colours ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[H\x1b[2J";
  for (int r = 1; r <= kScreenRows; ++r) {
    const CellRow& row = frame.rows[static_cast<size_t>(r - 1)];
    if (!row_shows_anything(row)) continue;
    out += cursor_to(1, r);
    append_row_text(row, colours, &out);
  }
  return out;
}

std::string more_prompt_sequence(bool colours) {
  std::string out = cursor_to(1, kScreenRows);
  if (colours) out += "\x1b[0m";
  out += "\x1b[2K";
  out += kMorePrompt;
  return out;
}

std::string screen_cells(const Frame& frame, int rows) {
  std::string cells;
  cells.reserve(static_cast<size_t>(rows) * kScreenColumns * 2);
  for (int r = 0; r < rows && r < kScreenRows; ++r) {
    for (const Cell& cell : frame.rows[static_cast<size_t>(r)]) {
      cells += static_cast<char>(cell.glyph);
      cells += static_cast<char>(cell.colours);
    }
  }
  return cells;
}

}  // namespace vostrel
