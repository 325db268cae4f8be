#include "editor/field_editor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string_view>

namespace vostrel {

namespace {

constexpr char kFill = '_';

// One cell of the field. Every cell is placed on its own, so a character that the console
// would act on instead of showing cannot shift the cells after it, and a long text never
// wraps past the right edge of the screen into the next row.
void put_cell(Console& console, int column, int row, char ch) {
  if (column > kScreenColumns) return;
  // The bell and the line end are the two bytes the console acts on; such a character stays
  // in the text as typed but shows as "?".
  if (ch == '\a' || ch == '\n') ch = '?';
  console.move_cursor(column, row);
  console.write(std::string_view(&ch, 1));
}

void bell(Console& console) {
  console.write("\a");
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks, an optional sign, then digits up to the first other character. A digit run too
// long for 32 bits saturates at the nearest limit rather than wrapping to a number the sysop
// never typed.
int32_t field_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), limit);
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// The accepted value, right-aligned in the field; other widths are left as typed.
void redraw_value(Console& console, int column, int row, int width, int32_t value) {
  char buffer[32];
  const long v = value;
  if (width != 3 && width != 4 && width != 6 && width != 8) return;
  const int n = std::snprintf(buffer, sizeof buffer, "%*ld", width, v);
  if (n <= 0) return;
  for (int k = 0; k < n; ++k) put_cell(console, column + k, row, buffer[k]);
}

}  // namespace

void delete_char_at(Console& console, std::string& text, int position, int length, int column,
                    int row) {
  length = std::min(length, static_cast<int>(text.size()));
  if (position < 0 || position >= length) return;
  const auto at = [](int k) { return static_cast<size_t>(k); };
  for (int k = position; k < length - 1; ++k) {
    text[at(k)] = text[at(k + 1)];
    put_cell(console, column + k, row, text[at(k)]);
  }
  put_cell(console, column + length - 1, row, kFill);
}

void open_gap_at(Console& console, std::string& text, int position, int end, int column, int row) {
  end = std::min(end, static_cast<int>(text.size()) - 1);
  position = std::max(position, 0);
  const auto at = [](int k) { return static_cast<size_t>(k); };
  for (int k = end; k > position; --k) {
    text[at(k)] = text[at(k - 1)];
    put_cell(console, column + k, row, text[at(k)]);
  }
}

int32_t edit_field(Console& console, int column, int row, int width, int32_t value) {
  char digits[16];
  const int printed = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
  const int initial = std::max(printed, 0);
  width = std::max(width, 0);

  // Room for the longer of the field and the first text; the text never grows beyond it.
  std::string text(static_cast<size_t>(std::max(width, initial)), kFill);
  std::copy(digits, digits + initial, text.begin());
  const auto at = [](int k) { return static_cast<size_t>(k); };

  console.move_cursor(column, row);
  for (int k = 0; k < width; ++k)
    put_cell(console, column + k, row, k < initial ? text[at(k)] : kFill);
  console.move_cursor(column, row);

  int length = initial;
  int cursor = 0;
  bool insert = false;

  for (;;) {
    const int key = console.read_key();
    if (key == kKeyEnter) {
      if (length >= 1) break;
      continue;
    }
    if (key == ' ') continue;
    if (key == kKeyBackspace) {
      if (cursor > 0) {
        delete_char_at(console, text, cursor - 1, length, column, row);
        --cursor;
        --length;
      } else {
        bell(console);
      }
      console.move_cursor(column + cursor, row);
      continue;
    }
    if (key == kKeyExtended) {
      const int scan = console.read_key();
      switch (scan) {
        case kScanLeft:
          if (cursor > 0) {
            --cursor;
          } else {
            bell(console);
          }
          break;
        case kScanRight:
          if (cursor < length && cursor < width) {
            ++cursor;
          } else {
            bell(console);
          }
          break;
        case kScanDelete:
          if (cursor < length) {
            delete_char_at(console, text, cursor, length, column, row);
            --length;
          } else {
            bell(console);
          }
          break;
        case kScanInsert:
          insert = !insert;
          continue;
        default:
          continue;
      }
      console.move_cursor(column + cursor, row);
      continue;
    }

    // Anything else is typed as it comes: the field does not judge what a number looks like.
    const char ch = static_cast<char>(static_cast<unsigned char>(key));
    if (cursor >= width) {
      console.move_cursor(column + cursor, row);
      bell(console);
      continue;
    }
    if (insert) {
      if (length >= width) {
        open_gap_at(console, text, cursor, length - 1, column, row);
      } else {
        open_gap_at(console, text, cursor, length, column, row);
        ++length;
      }
    } else if (cursor == length) {
      ++length;
    }
    text[at(cursor)] = ch;
    put_cell(console, column + cursor, row, ch);
    ++cursor;
    // The echo has moved the console cursor on; placing it again keeps it right even where
    // the cell lies off the screen or the character was shown as a stand-in.
    console.move_cursor(column + cursor, row);
  }

  const int32_t accepted = field_value(std::string_view(text).substr(0, at(length)));
  console.move_cursor(column, row);
  redraw_value(console, column, row, width, accepted);
  return accepted;
}

}  // namespace vostrel
