#include "viewer/render.h"

#include <cstdio>

#include "console/cp437.h"

namespace vostrel {
namespace {

// The PC numbers its colours blue, green, red; ANSI red, green, blue.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool is_plain_blank(const Cell& cell) {
  return cell.glyph == ' ' && (cell.colours & 0xF0) == 0;
}

std::string cursor_to(int column, int row) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row, column);
  return buffer;
}

}  // namespace

const char kMorePrompt[] = "-- more (q ends) --";

std::string colour_sequence(uint8_t colours) {
  if (colours == kDefaultColours) return "\x1b[0m";
  const int background = colours >> 4;
  const int foreground = colours & 0x0F;
  const int fg = (foreground < 8 ? 30 : 90) + kAnsiOfPc[foreground & 7];
  const int bg = (background < 8 ? 40 : 100) + kAnsiOfPc[background & 7];
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dm", fg, bg);
  return buffer;
}

std::string row_text(const ScreenRow& row, bool colours) {
  size_t end = row.size();
  if (colours) {
    while (end > 0 && is_plain_blank(row[end - 1])) --end;
  } else {
    while (end > 0 && row[end - 1].glyph == ' ') --end;
  }
  std::string text;
  int current = kDefaultColours;
  for (size_t i = 0; i < end; ++i) {
    if (colours && row[i].colours != current) {
      current = row[i].colours;
      text += colour_sequence(row[i].colours);
    }
    text += cp437_to_utf8(row[i].glyph);
  }
  if (current != kDefaultColours) text += colour_sequence(kDefaultColours);
  return text;
}

std::string terminal_screen(const Screen& screen, bool colours) {
  std::string out = colours ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[H\x1b[2J";
  for (int r = 1; r <= kScreenRows; ++r) {
    const ScreenRow& row = screen.rows[static_cast<size_t>(r - 1)];
    if (!row_shows_anything(row)) continue;
    out += cursor_to(1, r);
    out += row_text(row, colours);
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

std::string screen_cells(const Screen& screen, int rows) {
  std::string cells;
  cells.reserve(static_cast<size_t>(rows) * kScreenColumns * 2);
  for (int r = 0; r < rows && r < kScreenRows; ++r) {
    for (const Cell& cell : screen.rows[static_cast<size_t>(r)]) {
      cells += static_cast<char>(cell.glyph);
      cells += static_cast<char>(cell.colours);
    }
  }
  return cells;
}

}  // namespace vostrel
