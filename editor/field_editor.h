// Editing one number in place on a drawn page.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace vostrel {

// Shows value in a field of width cells at (column, row), takes keys until Enter on a
// non-empty field, converts the text and redraws it right-aligned; returns the value.
int32_t edit_field(Console& console, int column, int row, int width, int32_t value);

// Removes (*text)[position] and redraws the rest of the field; the caller lowers length.
// Only the field's width cells are drawn: a text longer than the field stays inside it.
void delete_char_at(Console& console, std::string* text, int position, int length, int column,
                    int row, int width);

// Moves (*text)[position .. end-1] one place right ((*text)[end] is lost) and redraws the moved
// characters that stand inside the field's width cells; (*text)[position] is left for the
// caller to overwrite.
void open_gap_at(Console& console, std::string* text, int position, int end, int column, int row,
                 int width);

}  // namespace vostrel
