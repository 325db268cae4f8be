#include "editor/field_editor.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/memory_console.h"

namespace vostrel {
namespace {

// Keys as a script: text is typed byte by byte, an Ext is an extended key (0, scan code).
struct Ext {
  int scan;
};
constexpr Ext kLeft{75}, kRight{77}, kIns{82}, kDel{83}, kUp{72};
constexpr char kEnter[] = "\r";
constexpr char kBs[] = "\b";

struct Key {
  Key(const char* bytes) : text(bytes) {}
  Key(std::string bytes) : text(std::move(bytes)) {}
  Key(Ext e) : scan(e.scan) {}
  std::string text;
  int scan = -1;
};

void push(MemoryConsole& screen, const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    if (k.scan >= 0) {
      screen.push_extended(k.scan);
    } else {
      screen.push_keys(k.text);
    }
  }
}

constexpr int kColumn = 10;
constexpr int kRow = 5;

// The row as a page would leave it: dots all along, so that any cell written outside the
// field shows.
void draw_page_row(MemoryConsole& screen) {
  screen.move_cursor(1, kRow);
  screen.write(std::string(kScreenColumns, '.'));
}

// Cells from the one before the field on, as many as expected (the field and one cell on
// each side, more where a long value reaches further).
std::string window(const MemoryConsole& screen, size_t cells) {
  return screen.row_text(kRow).substr(kColumn - 2, cells);
}

struct Case {
  const char* name;
  int width;
  int32_t value;
  std::vector<Key> keys;
  bool accepted;      // false: the keys run out while the field still waits
  int32_t result;     // returned value when accepted
  std::string cells;  // the row from the cell before the field on, afterwards
  int cursor;         // cursor column afterwards, relative to the field's first cell
  int bells;
};

class EditField : public ::testing::TestWithParam<Case> {};

TEST_P(EditField, KeysGiveValueCellsCursorAndBells) {
  const Case& c = GetParam();
  MemoryConsole screen;
  draw_page_row(screen);
  push(screen, c.keys);
  if (c.accepted) {
    EXPECT_EQ(edit_field(screen, kColumn, kRow, c.width, c.value), c.result);
    EXPECT_FALSE(screen.keys_left());
  } else {
    EXPECT_THROW(edit_field(screen, kColumn, kRow, c.width, c.value), InputEnded);
  }
  ASSERT_GE(c.cells.size(), static_cast<size_t>(c.width) + 2);
  EXPECT_EQ(window(screen, c.cells.size()), c.cells);
  EXPECT_EQ(screen.cursor_column(), kColumn + c.cursor);
  EXPECT_EQ(screen.cursor_row(), kRow);
  EXPECT_EQ(screen.bells(), c.bells);
}

const std::string kEsc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Table, EditField,
    ::testing::Values(
        // Showing the field.
        Case{"shows_value_and_fill", 6, 42, {}, false, 0, ".42____.", 0, 0},
        Case{"enter_at_once_6", 6, 42, {kEnter}, true, 42, ".    42.", 6, 0},
        Case{"enter_keeps_above_32767", 6, 40000, {kEnter}, true, 40000, ". 40000.", 6, 0},
        Case{"enter_keeps_above_65535", 8, 70000, {kEnter}, true, 70000, ".   70000.", 8, 0},
        Case{"enter_keeps_negative", 6, -123, {kEnter}, true, -123, ".  -123.", 6, 0},
        Case{"enter_keeps_int32_min",
             8,
             INT32_MIN,
             {kEnter},
             true,
             INT32_MIN,
             ".-2147483648.",
             11,
             0},
        Case{"seven_digits_show_six", 6, 1234567, {}, false, 0, ".123456.", 0, 0},
        Case{
            "seven_digits_come_back_whole", 6, 1234567, {kEnter}, true, 1234567, ".1234567.", 7, 0},
        Case{"width_3", 3, 5, {kEnter}, true, 5, ".  5.", 3, 0},
        Case{"width_4", 4, 5, {kEnter}, true, 5, ".   5.", 4, 0},
        Case{"width_8", 8, 5, {kEnter}, true, 5, ".       5.", 8, 0},
        Case{"other_width_not_redrawn", 5, 12, {"9", kEnter}, true, 92, ".92___.", 0, 0},

        // Overwrite mode.
        Case{"overwrite_first_cell", 4, 12, {"9"}, false, 0, ".92__.", 1, 0},
        Case{"append_at_end", 4, 12, {"9", kRight, "4"}, false, 0, ".924_.", 3, 0},
        Case{
            "append_at_end_accepted", 4, 12, {"9", kRight, "4", kEnter}, true, 924, ". 924.", 4, 0},
        Case{"left_then_overwrite",
             4,
             12,
             {kRight, kRight, kLeft, "9", kEnter},
             true,
             19,
             ".  19.",
             4,
             0},
        Case{"typing_past_field_beeps", 6, 0, {"1234567"}, false, 0, ".123456.", 6, 1},
        Case{"typing_past_field_accepted",
             6,
             0,
             {"1234567", "8", kEnter},
             true,
             123456,
             ".123456.",
             6,
             2},

        // Insert mode.
        Case{"insert_full_field_loses_last", 3, 123, {kRight, kIns, "0"}, false, 0, ".102.", 2, 0},
        Case{"insert_full_field_accepted",
             3,
             123,
             {kRight, kIns, "0", kEnter},
             true,
             102,
             ".102.",
             3,
             0},
        Case{"insert_keeps_all_when_room",
             3,
             12,
             {kRight, kIns, "0", kEnter},
             true,
             102,
             ".102.",
             3,
             0},
        Case{"insert_toggled_back", 4, 12, {kIns, kIns, "9", kEnter}, true, 92, ".  92.", 4, 0},
        // A text longer than its field shows its first width characters while it is edited;
        // the cells past the field are never written.
        Case{"insert_into_long_text", 6, 1234567, {kIns, "9"}, false, 0, ".912345..", 1, 0},
        Case{"insert_into_long_text_accepted",
             6,
             1234567,
             {kIns, "9", kEnter},
             true,
             9123456,
             ".9123456.",
             7,
             0},

        // Text that is not a number.
        Case{"digits_up_to_first_letter", 4, 0, {"12a4", kEnter}, true, 12, ".  12.", 4, 0},
        Case{"letters_give_zero", 3, 0, {"abc", kEnter}, true, 0, ".  0.", 3, 0},
        Case{"minus_sign", 4, 0, {"-5", kEnter}, true, -5, ".  -5.", 4, 0},
        Case{"plus_sign", 3, 0, {"+7", kEnter}, true, 7, ".  7.", 3, 0},
        Case{"escape_is_typed", 6, 42, {kEsc}, false, 0, "." + kEsc + "2____.", 1, 0},
        Case{"escape_is_typed_accepted", 6, 42, {kEsc, kEnter}, true, 0, ".     0.", 6, 0},
        Case{"space_ignored", 4, 12, {kRight, kIns, " ", "5", kEnter}, true, 152, ". 152.", 4, 0},
        // Ctrl-G is typed like any key; it shows as a stand-in instead of ringing.
        Case{"bell_byte_is_typed_not_rung", 4, 12, {"\a"}, false, 0, ".?2__.", 1, 0},
        Case{"space_alone_does_nothing", 4, 12, {" ", " "}, false, 0, ".12__.", 0, 0},

        // Deleting.
        Case{"backspace_in_middle",
             6,
             12345,
             {kRight, kRight, kRight, kBs},
             false,
             0,
             ".1245__.",
             2,
             0},
        Case{"delete_at_start", 6, 123, {kDel}, false, 0, ".23____.", 0, 0},
        Case{"delete_in_middle", 4, 123, {kRight, kDel, kEnter}, true, 13, ".  13.", 4, 0},
        Case{"emptied_field_waits_on_enter", 4, 12, {kDel, kDel, kEnter}, false, 0, ".____.", 0, 0},
        Case{"emptied_field_then_digit",
             4,
             12,
             {kDel, kDel, kEnter, "7", kEnter},
             true,
             7,
             ".   7.",
             4,
             0},
        Case{"seven_digits_backspace_from_field_end",
             6,
             1234567,
             {kRight, kRight, kRight, kRight, kRight, kRight, kBs, kEnter},
             true,
             123457,
             ".123457..",
             6,
             0},

        // A width-3 field holding an eleven-character value, beside its neighbour's cells:
        // Delete, Backspace and Insert redraw only the field's three cells.
        Case{"long_value_delete_stays_inside",
             3,
             -2147483647,
             {kDel},
             false,
             0,
             ".214.........",
             0,
             0},
        Case{"long_value_backspace_stays_inside",
             3,
             -2147483647,
             {kRight, kBs},
             false,
             0,
             ".214.........",
             0,
             0},
        Case{"long_value_insert_stays_inside",
             3,
             -2147483647,
             {kIns, "5"},
             false,
             0,
             ".5-2.........",
             1,
             0},
        Case{"long_value_deleted_down_to_the_field",
             3,
             -2147483647,
             {kDel, kDel, kDel, kDel, kDel, kDel, kDel, kDel, kDel},
             false,
             0,
             ".47_.........",
             0,
             0},

        // Refused keys: a bell and nothing else.
        Case{"backspace_at_start", 4, 12, {kBs}, false, 0, ".12__.", 0, 1},
        Case{"left_at_start", 4, 12, {kLeft}, false, 0, ".12__.", 0, 1},
        Case{"right_at_end_of_text", 4, 12, {kRight, kRight, kRight}, false, 0, ".12__.", 2, 1},
        Case{"right_past_full_field",
             3,
             123,
             {kRight, kRight, kRight, kRight},
             false,
             0,
             ".123.",
             3,
             1},
        Case{"delete_at_end_of_text", 4, 12, {kRight, kRight, kDel}, false, 0, ".12__.", 2, 1},
        Case{"other_extended_key_ignored", 4, 12, {kUp, kEnter}, true, 12, ".  12.", 4, 0},

        // A digit run beyond 32 bits stops at the limit.
        Case{"long_digit_run_saturates_up",
             3,
             INT32_MIN,
             {kDel, kEnter},
             true,
             INT32_MAX,
             ".2147483647..",
             10,
             0}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// The value of a text that ends in a long digit run, typed over a long negative value.
TEST(EditFieldOverflow, NegativeRunSaturatesAtMinimum) {
  MemoryConsole screen;
  // -1000000000 has 11 characters; typing 9 over each of the first three digits gives
  // -9990000000, beyond the 32-bit range.
  push(screen, {kRight, "999", kEnter});
  EXPECT_EQ(edit_field(screen, kColumn, kRow, 8, -1000000000), INT32_MIN);
}

// A field at kColumn, kRow holding text, length characters of it in use.
FieldEdit field_of(const std::string& text, int length, int width) {
  return {kColumn, kRow, width, text, length};
}

TEST(DeleteCharAt, ShiftsLeftAndFillsTheFreedCell) {
  MemoryConsole screen;
  FieldEdit f = field_of("1234", 4, 4);
  delete_char_at(screen, &f, 1);
  EXPECT_EQ(f.text.substr(0, 3), "134");
  // Cell 0 keeps what it showed; cells 1 and 2 take the moved characters.
  EXPECT_EQ(screen.row_text(kRow).substr(kColumn - 1, 4), " 34_");
}

TEST(DeleteCharAt, OutOfRangePositionChangesNothing) {
  MemoryConsole screen;
  FieldEdit f = field_of("12", 2, 2);
  delete_char_at(screen, &f, 2);
  delete_char_at(screen, &f, -1);
  f.length = 5;  // length beyond the text: cut to it
  delete_char_at(screen, &f, 0);
  EXPECT_EQ(f.text, "22");
  EXPECT_EQ(screen.row_text(kRow).substr(kColumn - 1, 2), "2_");
}

TEST(OpenGapAt, MovesRightLosingTheLastAndRedrawsMovedCells) {
  MemoryConsole screen;
  FieldEdit f = field_of("1234", 4, 4);
  open_gap_at(screen, &f, 1, 3);
  EXPECT_EQ(f.text, "1223");
  // Cells 2 and 3 of the field hold the moved characters; cells 0 and 1 are not written.
  EXPECT_EQ(screen.row_text(kRow).substr(kColumn - 1, 4), "  23");
}

TEST(OpenGapAt, NothingWhenEndNotBeyondPosition) {
  MemoryConsole screen;
  FieldEdit f = field_of("12", 2, 2);
  open_gap_at(screen, &f, 1, 1);
  open_gap_at(screen, &f, 1, 0);
  EXPECT_EQ(f.text, "12");
  EXPECT_EQ(screen.row_text(kRow).substr(kColumn - 1, 2), "  ");
}

TEST(OpenGapAt, EndPastTheTextStaysInside) {
  MemoryConsole screen;
  FieldEdit f = field_of("123", 3, 3);
  open_gap_at(screen, &f, 0, 9);
  EXPECT_EQ(f.text, "112");
}

// A field at the right edge must not spill into the next row.
TEST(EditFieldEdge, LongValueAtScreenEdgeStaysOnItsRow) {
  MemoryConsole screen;
  screen.push_keys("\r");
  EXPECT_EQ(edit_field(screen, 74, kRow, 4, INT32_MIN), INT32_MIN);
  EXPECT_EQ(screen.row_text(kRow).substr(73), "-214748");
  EXPECT_EQ(screen.row_text(kRow + 1), std::string(kScreenColumns, ' '));
}

}  // namespace
}  // namespace vostrel
