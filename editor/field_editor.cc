#include "editor/field_editor.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "screens/screens.h"
#include "store/decimal.h"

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

// The accepted value, right-aligned in a field of a page's width; other widths are left as
// typed.
void redraw_value(Console& console, int column, int row, int width, int32_t value) {
  char buffer[32];
  const long v = value;
  if (!is_page_field_width(width)) return;
  const int n = std::snprintf(buffer, sizeof buffer, "%*ld", width, v);
  if (n <= 0) return;
  for (int k = 0; k < n; ++k) put_cell(console, column + k, row, buffer[k]);
}

}  // namespace

void delete_char_at(Console& console, FieldEdit* f, int position) {
  std::string& t = f->text;
  const int length = std::min(f->length, static_cast<int>(t.size()));
  const int column = f->column;
  const int row = f->row;
  const int width = f->width;
  if (position < 0 || position >= length) return;
  const auto at = [](int k) { return static_cast<size_t>(k); };
  for (int k = position; k < length - 1; ++k) {
    t[at(k)] = t[at(k + 1)];
    if (k < width) put_cell(console, column + k, row, t[at(k)]);
  }
  if (length - 1 < width) put_cell(console, column + length - 1, row, kFill);
}

void open_gap_at(Console& console, FieldEdit* f, int position, int end) {
  std::string& t = f->text;
  const int column = f->column;
  const int row = f->row;
  const int width = f->width;
  end = std::min(end, static_cast<int>(t.size()) - 1);
  position = std::max(position, 0);
  const auto at = [](int k) { return static_cast<size_t>(k); };
  for (int k = end; k > position; --k) {
    t[at(k)] = t[at(k - 1)];
    if (k < width) put_cell(console, column + k, row, t[at(k)]);
  }
}

namespace {

size_t at(int k) {
  return static_cast<size_t>(k);
}

// Shows the value in the field, "_" in the cells it leaves empty, the cursor on the first.
FieldEdit open_field(Console& console, int column, int row, int width, int32_t value) {
  char digits[16];
  const int printed = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
  const int initial = std::max(printed, 0);
  width = std::max(width, 0);
  FieldEdit f{column, row, width, std::string(at(std::max(width, initial)), kFill), initial};
  std::copy(digits, digits + initial, f.text.begin());

  console.move_cursor(column, row);
  for (int k = 0; k < width; ++k)
    put_cell(console, column + k, row, k < initial ? f.text[at(k)] : kFill);
  console.move_cursor(column, row);
  return f;
}

void place_cursor(Console& console, const FieldEdit& f) {
  console.move_cursor(f.column + f.cursor, f.row);
}

void backspace(Console& console, FieldEdit* f) {
  if (f->cursor > 0) {
    delete_char_at(console, f, f->cursor - 1);
    --f->cursor;
    --f->length;
  } else {
    bell(console);
  }
  place_cursor(console, *f);
}

// An extended key by its scan code. Insert switches the mode without a sign on the screen;
// unknown keys are ignored.
void extended_key(Console& console, FieldEdit* f, int scan) {
  switch (scan) {
    case kScanLeft:
      if (f->cursor > 0) {
        --f->cursor;
      } else {
        bell(console);
      }
      break;
    case kScanRight:
      if (f->cursor < f->length && f->cursor < f->width) {
        ++f->cursor;
      } else {
        bell(console);
      }
      break;
    case kScanDelete:
      if (f->cursor < f->length) {
        delete_char_at(console, f, f->cursor);
        --f->length;
      } else {
        bell(console);
      }
      break;
    case kScanInsert:
      f->insert = !f->insert;
      return;
    default:
      return;
  }
  place_cursor(console, *f);
}

// Anything else is typed as it comes: the field does not judge what a number looks like.
void type_char(Console& console, FieldEdit* f, char ch) {
  if (f->cursor >= f->width) {
    place_cursor(console, *f);
    bell(console);
    return;
  }
  if (f->insert) {
    if (f->length >= f->width) {
      open_gap_at(console, f, f->cursor, f->length - 1);
    } else {
      open_gap_at(console, f, f->cursor, f->length);
      ++f->length;
    }
  } else if (f->cursor == f->length) {
    ++f->length;
  }
  f->text[at(f->cursor)] = ch;
  put_cell(console, f->column + f->cursor, f->row, ch);
  ++f->cursor;
  // The echo has moved the console cursor on; placing it again keeps it right even where
  // the cell lies off the screen or the character was shown as a stand-in.
  place_cursor(console, *f);
}

// One key; true when it accepts the field (Enter on a field that holds anything).
bool handle_key(Console& console, FieldEdit* f, int key) {
  switch (key) {
    case kKeyEnter:
      return f->length >= 1;
    case ' ':
      return false;
    case kKeyBackspace:
      backspace(console, f);
      return false;
    case kKeyExtended:
      extended_key(console, f, console.read_key());
      return false;
    default:
      type_char(console, f, static_cast<char>(static_cast<unsigned char>(key)));
      return false;
  }
}

}  // namespace

int32_t edit_field(Console& console, int column, int row, int width, int32_t value) {
  FieldEdit f = open_field(console, column, row, width, value);
  while (!handle_key(console, &f, console.read_key())) {
  }
  const int32_t accepted = leading_integer(std::string_view(f.text).substr(0, at(f.length)));
  console.move_cursor(column, row);
  redraw_value(console, column, row, f.width, accepted);
  return accepted;
}

}  // namespace vostrel
