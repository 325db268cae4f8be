/*
 * Runs decode_keys over a table of byte strings and checks both the keys and the number of bytes
 * consumed. The count matters as much as the keys, because KeyReader erases just that many bytes
 * and keeps the rest for the next read. A separate test plays out such a split by hand, passing
 * the unconsumed tail in again.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vostrel {
namespace {

// bytes is a std::string so that a row can hold a NUL. GoogleTest builds the test's name from
// name, so it must be unique in the table and use only letters, digits and underscores.
struct DecodeCase {
  const char* name;
  std::string bytes;
  bool at_end;
  std::vector<int> keys;
  size_t consumed;
};

// GoogleTest finds this through argument-dependent lookup and prints the row's name on a failure
// instead of a dump of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeKeysTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeKeysTest, Decodes) {
  const DecodeCase& c = GetParam();
  const KeyDecode d = decode_keys(c.bytes, c.at_end);
  EXPECT_EQ(d.keys, c.keys);
  EXPECT_EQ(d.consumed, c.consumed);
}

using std::string;

// An extended key takes two entries, so {0, 75} is one key. Where consumed is less than the
// input's length, the tail waits: "12\x1b" gives 2 and leaves the ESC. In "\x1b[1\r" the CR breaks
// the sequence, so three bytes are dropped and the CR decodes alone as 13, making 4 consumed. The
// NUL rows pass a length, since a C string would end at the NUL, and "1\0" stands apart from "2"
// so that the two do not merge into the octal escape \02.
const DecodeCase kCases[] = {
    {"digits", "123", false, {'1', '2', '3'}, 3},
    {"cr_is_enter", "\r", false, {13}, 1},
    {"lf_is_enter", "7\n", false, {'7', 13}, 2},
    {"del_is_backspace", "\x7f", false, {8}, 1},
    {"bs_is_backspace", "\b", false, {8}, 1},
    {"left_csi", "\x1b[D", false, {0, 75}, 3},
    {"left_ss3", "\x1bOD", false, {0, 75}, 3},
    {"right_csi", "\x1b[C", false, {0, 77}, 3},
    {"right_ss3", "\x1bOC", false, {0, 77}, 3},
    {"insert", "\x1b[2~", false, {0, 82}, 4},
    {"delete", "\x1b[3~", false, {0, 83}, 4},
    {"keys_around_a_sequence", "1\x1b[D2\r", false, {'1', 0, 75, '2', 13}, 6},
    // The other PC keys with the scan codes a PC keyboard gives them.
    {"up_down", "\x1b[A\x1b[B\x1bOA", false, {0, 72, 0, 80, 0, 72}, 9},
    {"home_end",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~",
     false,
     {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79},
     20},
    {"page_keys", "\x1b[5~\x1b[6~", false, {0, 73, 0, 81}, 8},
    {"function_keys", "\x1bOP\x1bOS\x1b[15~\x1b[24~", false, {0, 59, 0, 62, 0, 63, 0, 134}, 16},
    {"linux_console_f1", "\x1b[[A9", false, {0, 59, '9'}, 5},
    {"unknown_sequence_dropped", "\x1b[99~\x1b[Z", false, {}, 8},
    {"ctrl_left_dropped", "\x1b[1;5D", false, {}, 6},
    {"modified_delete_dropped", "\x1b[3;2~x", false, {'x'}, 7},
    {"lone_esc_waits", "\x1b", false, {}, 0},
    {"lone_esc_at_end", "\x1b", true, {27}, 1},
    {"esc_after_keys_waits", "12\x1b", false, {'1', '2'}, 2},
    {"esc_then_letter", "\x1bx", false, {27, 'x'}, 2},
    {"esc_then_enter", "\x1b\r", false, {27, 13}, 2},
    {"esc_esc_sequence", "\x1b\x1b[C", false, {27, 0, 77}, 4},
    {"unfinished_csi_waits", "5\x1b[", false, {'5'}, 1},
    {"unfinished_params_wait", "\x1b[3", false, {}, 0},
    {"unfinished_ss3_waits", "\x1bO", false, {}, 0},
    {"unfinished_linux_f_key_waits", "\x1b[[", false, {}, 0},
    {"unfinished_dropped_at_end", "4\x1b[3", true, {'4'}, 4},
    {"unfinished_ss3_dropped_at_end", "\x1bO", true, {}, 2},
    {"broken_sequence_byte_decodes", "\x1b[1\r", false, {13}, 4},
    {"nul_dropped",
     string("1\0"
            "2",
            3),
     false,
     {'1', '2'},
     3},
    {"nul_then_scan_byte", string("\0K", 2), false, {'K'}, 2},
    {"control_and_high_bytes", "\x01\x1a\xe9\xff", false, {1, 26, 0xE9, 0xFF}, 4},
    {"space_and_signs", " -+", false, {' ', '-', '+'}, 3},
    {"empty", "", true, {}, 0},
};

// Names each test after its row, as in Table/DecodeKeysTest.Decodes/left_csi.
INSTANTIATE_TEST_SUITE_P(Table, DecodeKeysTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return string(p.param.name); });

// The bytes of one key can arrive in two reads: the first leaves the sequence unconsumed,
// the rest completes it.
TEST(DecodeKeysSplitTest, SequenceSplitAcrossReads) {
  const string all = "9\x1b[3~";
  // Passes 9, ESC and [ only: the 9 decodes and the open sequence stays.
  const KeyDecode first = decode_keys(all.substr(0, 3), false);
  EXPECT_EQ(first.keys, (std::vector<int>{'9'}));
  ASSERT_EQ(first.consumed, 1u);
  // Starts at the ESC again; without it, [3~ would decode as three plain characters.
  const KeyDecode second = decode_keys(all.substr(first.consumed), false);
  EXPECT_EQ(second.keys, (std::vector<int>{0, 83}));
  EXPECT_EQ(second.consumed, 4u);
}

}  // namespace
}  // namespace vostrel
