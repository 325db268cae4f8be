// Editing one number in place on a drawn page.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace vostrel {

// Shows value in a field of width cells at (column, row), takes keys until Enter on a
// non-empty field, converts the text and redraws it right-aligned; returns the value.
int32_t edit_field(Console& console, int column, int row, int width, int32_t value);

// A field being edited: where it stands and the text typed into it.
struct FieldEdit {
  int column;
  int row;
  int width;
  std::string text;  // as long as the longer of the field and the first text, never longer
  int length;        // characters of text in use
  int cursor = 0;    // index of the cell under the cursor, 0 to min(length, width)
  bool insert = false;
};

// Removes f->text[position] and redraws the rest of the field; the caller lowers f->length.
// Only the field's width cells are drawn: a text longer than the field stays inside it.
void delete_char_at(Console& console, FieldEdit* f, int position);

// Moves f->text[position .. end-1] one place right (f->text[end] is lost) and redraws the moved
// characters that stand inside the field's width cells; f->text[position] is left for the
// caller to overwrite.
void open_gap_at(Console& console, FieldEdit* f, int position, int end);

}  // namespace vostrel
