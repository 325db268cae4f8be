/*
 * Checks the JSON form of a history in both directions: the exact text written, the exact bytes of
 * the record read back, and the exact wording of each refusal. Most tests start from one
 * hand-written document of zeros and change it with a text replacement, so each case differs from
 * a valid document only where it means to. Records are compared through their encoded image, which
 * also catches a figure that lands in the wrong field. The two tables of layout constants at the
 * top tie the tests together: replacements and offset sums rely on their exact blanks, commas and
 * line breaks.
 */
#include "store/history_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vostrel {
namespace {

// Eleven zeros as the writer lays out a row, 33 characters: two brackets, eleven digits and ten
// times ", ". The tests below use this length to find a given row of a table. It has to be defined
// before kZeroTable, because constants in one source file are initialised in the order they stand.
const std::string kZeroRow = "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]";
// Ten rows of eleven, one a line, four blanks in.
const std::string kZeroTable = "[\n    " + kZeroRow + ",\n    " + kZeroRow + ",\n    " + kZeroRow +
                               ",\n    " + kZeroRow + ",\n    " + kZeroRow + ",\n    " + kZeroRow +
                               ",\n    " + kZeroRow + ",\n    " + kZeroRow + ",\n    " + kZeroRow +
                               ",\n    " + kZeroRow + "\n  ]";

// The document of an all-zero history, written out as it is meant to read.
std::string zero_document(const std::string& labels) {
  return "{\n" + labels +
         "  \"total_calls\": 0,\n"
         "  \"local_logins\": 0,\n"
         "  \"calls_300\": 0,\n"
         "  \"calls_1200\": 0,\n"
         "  \"calls_2400\": 0,\n"
         "  \"calls_9600\": 0,\n"
         "  \"calls_19200\": 0,\n"
         "  \"reserved_speed\": 0,\n"
         "  \"denied_access\": 0,\n"
         "  \"calls_8bit\": 0,\n"
         "  \"calls_ansi\": 0,\n"
         "  \"calls_mnp\": 0,\n"
         "  \"login_verifications\": 0,\n"
         "  \"new_users\": 0,\n"
         "  \"logoff_normal\": 0,\n"
         "  \"logoff_carrier_drop\": 0,\n"
         "  \"logoff_inactivity\": 0,\n"
         "  \"logoff_forced\": 0,\n"
         "  \"logoff_time_exceeded\": 0,\n"
         "  \"comments_to_sysop\": 0,\n"
         "  \"sysop_paged\": 0,\n"
         "  \"conference_changes\": 0,\n"
         "  \"online_upgrades\": 0,\n"
         "  \"system_events\": 0,\n"
         "  \"newsletters_read\": 0,\n"
         "  \"bbs_errors\": 0,\n"
         "  \"bulletins_read\": 0,\n"
         "  \"doors_run\": 0,\n"
         "  \"tomcat_runs\": 0,\n"
         "  \"archives_viewed\": 0,\n"
         "  \"file_stats_viewed\": 0,\n"
         "  \"over_download_limit\": 0,\n"
         "  \"ratio_warnings\": 0,\n"
         "  \"virus_scan_failures\": 0,\n"
         "  \"downloads_cancelled\": 0,\n"
         "  \"uploads_cancelled\": 0,\n"
         "  \"protocol_downloads\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],\n"
         "  \"other_downloads\": 0,\n"
         "  \"protocol_uploads\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],\n"
         "  \"other_uploads\": 0,\n"
         "  \"cps_average\": " +
         kZeroTable +
         ",\n"
         "  \"cps_samples\": " +
         kZeroTable +
         ",\n"
         "  \"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
         "0, 0],\n"
         "  \"calls_by_weekday\": [0, 0, 0, 0, 0, 0, 0]\n"
         "}\n";
}

// The written form of sample_labels(): the two must change together, or the comparisons of whole
// documents fail. The trailing comma is needed because the fields of the record follow directly.
const std::string kSampleLabels =
    "  \"labels\": {\n"
    "    \"board_name\": \"Springfield Nights BBS\",\n"
    "    \"protocol_names\": [\"Xmodem\", \"Zmodem\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", "
    "\"\"]\n"
    "  },\n";

HistoryLabels sample_labels() {
  // Slots 2 to 9 stay empty strings and are written as "", so a name's place in the list is still
  // its slot number.
  HistoryLabels labels;
  labels.board_name = "Springfield Nights BBS";
  labels.protocol_names[0] = "Xmodem";
  labels.protocol_names[1] = "Zmodem";
  return labels;
}

// text with its first `from` replaced by `to`; the test fails when from is not there.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is replaced, so from must carry enough context to single out its place:
  // "{\n" hits the outer object because that is the first brace in the document.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // EXPECT_NE reports a failure but lets the function go on, and std::string::replace throws
  // std::out_of_range when given npos as a position. Without this check a missing pattern would
  // end the test with an exception; with it the text comes back unchanged.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Reads width bytes at offset at as an unsigned little-endian number. width may be at most 4,
// since the result has 32 bits, and at + width must not pass the end of image.
uint32_t le(const std::string& image, size_t at, size_t width) {
  uint32_t v = 0;
  // The first byte is the lowest: 0x72, 0x06, 0, 0 gives 0x72 + 0x06 * 256 = 1650. The cast to
  // unsigned char comes first because a plain char may be signed, and 0xFF would then widen to
  // 0xFFFFFFFF and set the higher bits too.
  for (size_t i = 0; i < width; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  return v;
}

// No third argument is passed, so the document must end after calls_by_weekday, without an
// exported_from member.
TEST(HistoryJson, ZeroHistoryReadsAsWritten) {
  EXPECT_EQ(history_to_json(StatsRecord{}, sample_labels()), zero_document(kSampleLabels));
}

TEST(HistoryJson, FiguresStandUnderTheirNames) {
  // Fields not set below are expected as 0 in the output, so a default-constructed record has to
  // start zeroed. The values chosen include negative ones and the limits of the 32-bit and 16-bit
  // types, which would show a figure written as unsigned or cut short.
  StatsRecord record;
  record.total_calls = 1234;
  record.reserved_speed = -1;
  record.other_uploads = INT32_MIN;
  record.protocol_downloads[1] = 17;
  record.cps_average[7][2] = 1650;
  record.cps_samples[9][10] = -32768;
  record.calls_by_hour[13] = 9;
  record.calls_by_weekday[6] = INT32_MAX;
  std::string expected = zero_document(kSampleLabels);
  expected = replaced(expected, "\"total_calls\": 0,", "\"total_calls\": 1234,");
  expected = replaced(expected, "\"reserved_speed\": 0,", "\"reserved_speed\": -1,");
  expected = replaced(expected, "\"other_uploads\": 0,", "\"other_uploads\": -2147483648,");
  expected =
      replaced(expected, "\"protocol_downloads\": [0, 0,", "\"protocol_downloads\": [0, 17,");
  // Row 7 of the rates is the eighth row line after the field's name.
  const size_t averages = expected.find("\"cps_average\"");
  // A row line takes 4 + 33 + 2 = 39 characters: blanks, row, and ",\n". Row 0 starts 17
  // characters after the field's opening quote, so row 6 starts at 17 + 234 = 251 and row 7 at
  // 290. The search begins at 1 + 273 = 274, inside row 6 and past its bracket, so the next "
  // [" is that of row 7.
  const size_t row7 = expected.find("    [", averages + 1 + 7 * (4 + kZeroRow.size() + 2));
  expected.replace(row7, 4 + kZeroRow.size(), "    [0, 0, 1650, 0, 0, 0, 0, 0, 0, 0, 0]");
  // Looked up only after the replacement above, since 1650 in place of 0 makes the text three
  // characters longer and would shift a position taken earlier. Row 9 follows by the same sum: the
  // search starts at 1 + 351 = 352, inside row 8, and finds the row at 368.
  const size_t samples = expected.find("\"cps_samples\"");
  const size_t row9 = expected.find("    [", samples + 1 + 9 * (4 + kZeroRow.size() + 2));
  expected.replace(row9, 4 + kZeroRow.size(), "    [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -32768]");
  expected =
      replaced(expected, "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]",
               "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
  // The "\n}" ties the pattern to the last list of the document. Without it the seven zeros would
  // still have to follow a bracket and be closed by one, but the anchor makes the place plain and
  // checks that nothing follows the list.
  expected = replaced(expected, "[0, 0, 0, 0, 0, 0, 0]\n}", "[0, 0, 0, 0, 0, 0, 2147483647]\n}");
  EXPECT_EQ(history_to_json(record, sample_labels()), expected);
}

TEST(HistoryJson, LabelsAreWrittenAsJsonStrings) {
  ConfigRecord config;
  // The blank after \x82 matters: a hex escape takes in every hex digit that follows it, so a
  // letter from a to f or a digit there would become part of the escape.
  config.system_name = "Caf\x82 \"Quotes\" \\ BBS";  // 0x82 is e with an acute accent
  config.protocols[0].name = "Xmodem";
  config.protocols[3].name = "Ymodem-G";
  const HistoryLabels labels = labels_of(config);
  // labels_of turns the single byte 0x82 into the two-byte UTF-8 form of the letter, so the source
  // text here has to stay UTF-8. Quotes and the backslash are still plain at this stage; they are
  // escaped only when the document is written, as the searches below show.
  EXPECT_EQ(labels.board_name, "Café \"Quotes\" \\ BBS");
  EXPECT_EQ(labels.protocol_names[0], "Xmodem");
  EXPECT_EQ(labels.protocol_names[1], "");
  EXPECT_EQ(labels.protocol_names[3], "Ymodem-G");
  const std::string text = history_to_json(StatsRecord{}, labels);
  EXPECT_NE(text.find("    \"board_name\": \"Café \\\"Quotes\\\" \\\\ BBS\",\n"), std::string::npos)
      << text;
  // Slots without a name must appear as "" and not be left out, otherwise "Ymodem-G" would move
  // from slot 3 to slot 1.
  EXPECT_NE(text.find("    \"protocol_names\": [\"Xmodem\", \"\", \"\", \"Ymodem-G\", \"\", \"\", "
                      "\"\", \"\", \"\", \"\"]\n"),
            std::string::npos)
      << text;
}

// Compares against an image built byte by byte, so that writer and reader cannot agree on a wrong
// layout unnoticed. The offsets follow from the field order: 36 four-byte counts fill 0 to 143,
// protocol_downloads takes 40 bytes, which puts other_downloads at 184; protocol_uploads and
// other_uploads then lead to cps_average at 232. Its 110 four-byte cells end at 672, where the
// two-byte cells of cps_samples begin.
TEST(HistoryJson, ReadsEachNumberIntoItsOffset) {
  std::string doc = zero_document("");
  doc = replaced(doc, "\"total_calls\": 0,", "\"total_calls\": 258,");            // 0x102 at 0
  doc = replaced(doc, "\"reserved_speed\": 0,", "\"reserved_speed\": -2,");       // at 28
  doc = replaced(doc, "\"other_downloads\": 0,", "\"other_downloads\": 65536,");  // at 184
  const size_t averages = doc.find("\"cps_average\"");
  const size_t row7 = doc.find("    [", averages + 1 + 7 * (4 + kZeroRow.size() + 2));
  doc.replace(row7, 4 + kZeroRow.size(), "    [0, 0, 1650, 0, 0, 0, 0, 0, 0, 0, 0]");
  const size_t samples = doc.find("\"cps_samples\"");
  const size_t row7s = doc.find("    [", samples + 1 + 7 * (4 + kZeroRow.size() + 2));
  // Two cells of one row are set, the last of them at the upper limit of 16 bits, so both the step
  // from cell to cell and the length of the row are checked.
  doc.replace(row7s, 4 + kZeroRow.size(), "    [0, 0, -3, 0, 0, 0, 0, 0, 0, 0, 32767]");
  doc = replaced(doc, "[0, 0, 0, 0, 0, 0, 0]\n}", "[0, 0, 0, 0, 0, 0, -2147483648]\n}");
  ImportedHistory imported;
  std::string err;
  ASSERT_TRUE(history_from_json(doc, &imported, &err)) << err;
  const std::string image = encode_record(imported.record);
  std::string expected(kRecordSize, '\0');
  // 258 is 0x0102 and the low byte comes first: 0x02 at offset 0, 0x01 at offset 1.
  expected[0] = 0x02;
  expected[1] = 0x01;
  // -2 is 0xFFFFFFFE in two's complement. The loop fills all four bytes with 0xFF, and the line
  // after it then lowers the first one to 0xFE, so the two must stay in this order.
  for (size_t i = 28; i < 32; ++i) expected[i] = '\xFF';
  expected[28] = '\xFE';
  expected[186] = 0x01;  // 65536 = 0x00010000
  // cps_average[7][2] at 232 + 44 * 7 + 4 * 2 = 548: 1650 = 0x0672.
  expected[548] = 0x72;
  expected[549] = 0x06;
  // cps_samples[7][2] at 672 + 22 * 7 + 2 * 2 = 830: -3 = 0xFFFD; [7][10] at 846: 0x7FFF.
  expected[830] = '\xFD';
  expected[831] = '\xFF';
  expected[846] = '\xFF';
  expected[847] = 0x7F;
  // calls_by_weekday[6] at 1012: 0x80000000.
  expected[1015] = '\x80';
  // Comparing the whole image also proves that the bytes not set above stayed zero, so no number
  // was written to a second place.
  EXPECT_EQ(image, expected);
  EXPECT_EQ(le(image, 548, 4), 1650u);
  EXPECT_FALSE(imported.board_name.has_value());
  EXPECT_FALSE(imported.protocol_names.has_value());
}

TEST(HistoryJson, AnyImageComesBackByteForByte) {
  // The uniform images give every field the same pattern: 0xFF bytes read as -1 in either width,
  // and 0x80 bytes as -2139062144 in 32 bits and -32640 in 16 bits. They put negative figures in
  // every place whatever the random images hold.
  std::vector<std::string> images = {std::string(kRecordSize, '\0'),
                                     std::string(kRecordSize, '\xFF'),
                                     std::string(kRecordSize, '\x80')};
  // The seed is fixed and the C++ standard defines the output of this generator, so each run tests
  // the same fifty images and a failure can be repeated.
  std::mt19937 random(20240917);
  for (int n = 0; n < 50; ++n) {
    std::string image(kRecordSize, '\0');
    for (char& c : image) c = static_cast<char>(random() & 0xFF);
    images.push_back(image);
  }
  for (const std::string& image : images) {
    // The path is image, record, document, record, image. Any bit pattern is a valid figure for
    // its field, so even random bytes must yield a document that the reader accepts.
    const std::string doc = history_to_json(decode_record(image), sample_labels());
    ImportedHistory imported;
    std::string err;
    ASSERT_TRUE(history_from_json(doc, &imported, &err)) << err;
    EXPECT_EQ(encode_record(imported.record), image);
    // And the document the program wrote is written again the same.
    EXPECT_EQ(history_to_json(imported.record, sample_labels()), doc);
    // ASSERT rather than EXPECT, because the next line dereferences the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(imported.board_name.has_value());
    EXPECT_EQ(*imported.board_name, "Springfield Nights BBS");
  }
}

TEST(HistoryJson, AnyLayoutOfTheSameDocumentReads) {
  // Key order, white space and line breaks are the writer's choice, not the reader's concern.
  std::string doc = zero_document("");
  // total_calls is taken from the front and put back as the last member, with a blank before the
  // colon and a CR LF after it. A reader that went by position or by line would fail here.
  doc = replaced(doc, "  \"total_calls\": 0,\n", "");
  doc = replaced(doc, "\"calls_by_weekday\": [0, 0, 0, 0, 0, 0, 0]\n}",
                 "\"calls_by_weekday\":[0,0,0,0,0,0,7],\t\"total_calls\" :\r\n 5}");
  ImportedHistory imported;
  std::string err;
  ASSERT_TRUE(history_from_json(doc, &imported, &err)) << err;
  EXPECT_EQ(imported.record.total_calls, 5);
  EXPECT_EQ(imported.record.calls_by_weekday[6], 7);
}

// Each document holds a fault in otherwise readable JSON, apart from the empty ones, and the
// message must match to the letter. Numbers are expected as typed, such as 5.0 or 1E2, so neither
// counts as a whole number even though its value is one.
TEST(HistoryJson, EveryFaultIsRefusedWithWhereAndWhat) {
  const std::string base = zero_document(kSampleLabels);
  const std::string range32 = "expected a whole number from -2147483648 to 2147483647, found ";
  const std::string range16 = "expected a whole number from -32768 to 32767, found ";
  struct Case {
    const char* what;
    std::string doc;
    std::string err;
  };
  // Some cases also fix which fault is named first. The document with "x" twice inside
  // protocol_names lacks every field of the record too, yet the repeated key is what is reported.
  // In the pointers "~" becomes "~0" and "/" becomes "~1", so the key a/b~c reads /a~1b~0c, and
  // the escape byte in a key is shown as "?".
  const Case cases[] = {
      {"empty", "", "empty input: no history document"},
      {"blank", " \n\t\r\n", "empty input: no history document"},
      {"not an object", "[1, 2]", "expected an object of history fields, found an array of 2"},
      {"a number", "42", "expected an object of history fields, found 42"},
      {"missing field", replaced(base, "  \"doors_run\": 0,\n", ""), "/doors_run: missing"},
      {"missing table", replaced(base, ",\n  \"calls_by_weekday\": [0, 0, 0, 0, 0, 0, 0]", ""),
       "/calls_by_weekday: missing"},
      {"given twice",
       replaced(base, "  \"doors_run\": 0,\n", "  \"doors_run\": 0,\n  \"doors_run\": 5,\n"),
       "/doors_run: given twice"},
      {"given twice, far apart",
       replaced(base, "\"calls_by_weekday\"", "\"total_calls\": 3, \"calls_by_weekday\""),
       "/total_calls: given twice"},
      {"label given twice",
       replaced(base, "    \"board_name\"", "    \"board_name\": \"x\",\n    \"board_name\""),
       "/labels/board_name: given twice"},
      {"given twice deep inside",
       "{\"labels\": {\"protocol_names\": [\"a\", {\"x\": 1, \"x\": 2}]}}",
       "/labels/protocol_names/1/x: given twice"},
      {"unknown field", replaced(base, "\"doors_run\"", "\"doors_ran\""),
       "/doors_ran: unknown field"},
      {"unknown field escaped in the pointer", replaced(base, "{\n", "{\n  \"a/b~c\": 1,\n"),
       "/a~1b~0c: unknown field"},
      {"control bytes of a key are not echoed", replaced(base, "{\n", "{\n  \"x\\u001b[2J\": 1,\n"),
       "/x?[2J: unknown field"},
      {"unknown label",
       replaced(base, "    \"board_name\"", "    \"colour\": 3,\n    \"board_name\""),
       "/labels/colour: unknown label"},
      {"labels not an object", replaced(base, kSampleLabels, "  \"labels\": [\"Springfield\"],\n"),
       "/labels: expected an object, found an array of 1"},
      {"board name not a string", replaced(base, "\"Springfield Nights BBS\"", "7"),
       "/labels/board_name: expected a string, found 7"},
      {"nine protocol names", replaced(base, "[\"Xmodem\", ", "["),
       "/labels/protocol_names: expected an array of 10 strings, found an array of 9"},
      {"protocol name not a string", replaced(base, "\"Zmodem\"", "null"),
       "/labels/protocol_names/1: expected a string, found null"},
      {"above int32", replaced(base, "\"total_calls\": 0", "\"total_calls\": 2147483648"),
       "/total_calls: " + range32 + "2147483648"},
      {"below int32", replaced(base, "\"total_calls\": 0", "\"total_calls\": -2147483649"),
       "/total_calls: " + range32 + "-2147483649"},
      {"far above int32", replaced(base, "\"new_users\": 0", "\"new_users\": 18446744073709551615"),
       "/new_users: " + range32 + "18446744073709551615"},
      {"above int16",
       replaced(base, "\"cps_samples\": [\n    [0,", "\"cps_samples\": [\n    [32768,"),
       "/cps_samples/0/0: " + range16 + "32768"},
      {"below int16",
       replaced(base, "\"cps_samples\": [\n    [0, 0,", "\"cps_samples\": [\n    [0, -32769,"),
       "/cps_samples/0/1: " + range16 + "-32769"},
      {"fraction", replaced(base, "\"calls_300\": 0", "\"calls_300\": 1.5"),
       "/calls_300: " + range32 + "1.5"},
      {"whole number written as a fraction",
       replaced(base, "\"calls_300\": 0", "\"calls_300\": 5.0"), "/calls_300: " + range32 + "5.0"},
      // Numbers past 64 bits, or past what a double holds, are shown as the document writes
      // them, not as the binary value the parser made of them.
      {"past 64 bits",
       replaced(
           base, "\"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,",
           "\"calls_by_hour\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 123456789012345678901234567890,"),
       "/calls_by_hour/10: " + range32 + "123456789012345678901234567890"},
      {"below 64 bits", replaced(base, "\"calls_300\": 0", "\"calls_300\": -99999999999999999999"),
       "/calls_300: " + range32 + "-99999999999999999999"},
      {"an exponent", replaced(base, "\"calls_300\": 0", "\"calls_300\": 1E2"),
       "/calls_300: " + range32 + "1E2"},
      {"past a double",
       replaced(base, "\"cps_samples\": [\n    [0, 0,", "\"cps_samples\": [\n    [0, -1e400,"),
       "/cps_samples/0/1: " + range16 + "-1e400"},
      {"past a double outside the fields", replaced(base, "{\n", "{\n  \"x\": [1e999],\n"),
       "/x/0: found 1e999, a number too large to read"},
      {"a document that is a number past a double", "1e999",
       "expected an object of history fields, found 1e999"},
      {"a label that is a fraction", replaced(base, "\"Springfield Nights BBS\"", "0.50"),
       "/labels/board_name: expected a string, found 0.50"},
      {"string", replaced(base, "\"calls_300\": 0", "\"calls_300\": \"12\""),
       "/calls_300: " + range32 + "a string"},
      {"null", replaced(base, "\"calls_300\": 0", "\"calls_300\": null"),
       "/calls_300: " + range32 + "null"},
      {"true", replaced(base, "\"calls_300\": 0", "\"calls_300\": true"),
       "/calls_300: " + range32 + "true"},
      {"array for a number", replaced(base, "\"calls_300\": 0", "\"calls_300\": [0]"),
       "/calls_300: " + range32 + "an array of 1"},
      {"object for a number", replaced(base, "\"calls_300\": 0", "\"calls_300\": {}"),
       "/calls_300: " + range32 + "an object"},
      {"list too short",
       replaced(base, "\"calls_by_weekday\": [0, 0, 0, 0, 0, 0, 0]",
                "\"calls_by_weekday\": [0, 0, 0, 0, 0, 0]"),
       "/calls_by_weekday: expected an array of 7 whole numbers, found an array of 6"},
      {"list too long", replaced(base, "\"protocol_uploads\": [0,", "\"protocol_uploads\": [0, 0,"),
       "/protocol_uploads: expected an array of 10 whole numbers, found an array of 11"},
      {"number for a list",
       replaced(base, "\"protocol_uploads\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]",
                "\"protocol_uploads\": 0"),
       "/protocol_uploads: expected an array of 10 whole numbers, found 0"},
      {"number in a list wrong",
       replaced(base, "\"calls_by_weekday\": [0, 0, 0, 0,",
                "\"calls_by_weekday\": [0, 0, 0, \"x\","),
       "/calls_by_weekday/3: " + range32 + "a string"},
      {"table short of a row",
       replaced(base, "\"cps_average\": [\n    " + kZeroRow + ",\n", "\"cps_average\": [\n"),
       "/cps_average: expected an array of 10 rows, found an array of 9"},
      {"row too long",
       replaced(base,
                "\"cps_average\": [\n    " + kZeroRow + ",\n    " + kZeroRow + ",\n    " +
                    kZeroRow + ",\n    [0,",
                "\"cps_average\": [\n    " + kZeroRow + ",\n    " + kZeroRow + ",\n    " +
                    kZeroRow + ",\n    [0, 0,"),
       "/cps_average/3: expected an array of 11 whole numbers, found an array of 12"},
      {"exported_from not an object",
       replaced(base, "\n}\n", ",\n  \"exported_from\": \"/home/bbs\"\n}\n"),
       "/exported_from: expected an object, found a string"},
      {"exported_from without the history's digest",
       replaced(base, "\n}\n", ",\n  \"exported_from\": {\"board\": \"/home/bbs\"}\n}\n"),
       "/exported_from/history_sha256: missing"},
      {"exported_from without the board",
       replaced(base, "\n}\n", ",\n  \"exported_from\": {\"history_sha256\": \"none\"}\n}\n"),
       "/exported_from/board: missing"},
      {"exported_from with a member of its own",
       replaced(base, "\n}\n",
                ",\n  \"exported_from\": {\"board\": \"/b\", \"history_sha256\": \"none\", "
                "\"host\": \"x\"}\n}\n"),
       "/exported_from/host: unknown member"},
      {"a digest that is not one",
       replaced(base, "\n}\n",
                ",\n  \"exported_from\": {\"board\": \"/b\", \"history_sha256\": \"ABC\"}\n}\n"),
       "/exported_from/history_sha256: expected 64 lower-case hex digits or \"none\", found "
       "\"ABC\""},
      {"a board that is not a string",
       replaced(base, "\n}\n",
                ",\n  \"exported_from\": {\"board\": 7, \"history_sha256\": \"none\"}\n}\n"),
       "/exported_from/board: expected a string, found 7"},
      {"number for a row",
       replaced(base, "\"cps_samples\": [\n    " + kZeroRow, "\"cps_samples\": [\n    0"),
       "/cps_samples/0: expected an array of 11 whole numbers, found 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportedHistory imported;
    // A value other than the default, so that a reader which cleared the record or filled it in
    // part before finding the fault would be caught by the last check of the loop.
    imported.record.total_calls = 99;  // left alone on a refusal
    std::string err;
    EXPECT_FALSE(history_from_json(c.doc, &imported, &err));
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(imported.record.total_calls, 99);
  }
}

TEST(HistoryJson, SyntaxErrorsNameLineAndColumnWhatBelongedThereAndWhatStoodThere) {
  struct Case {
    std::string doc;
    std::string err;
  };
  // Lines and columns count from 1, and the position is where the parser stopped, which may be
  // well after the start of the token. In the last case the opening quote is in column 27, the
  // eleven letters run to column 38, and the report names 39, the end of the text. After a
  // finished string it is the closing quote instead.
  const Case cases[] = {
      // The comma after the last member: "}" stands at line 3, column 1.
      {"{\n  \"total_calls\": 1,\n}",
       "line 3, column 1: expected a member name in double quotes, found '}'"},
      // Text after the object: the "x" at column 20.
      {"{\"total_calls\": 1} x",
       "line 1, column 20: expected the end of the text after the document, found text that is "
       "not a JSON value"},
      // A colon missing: the "1" at line 2, column 17.
      {"{\n  \"total_calls\" 1\n}",
       "line 2, column 17: expected ':' after the member name, found a number"},
      // The text ends inside the object: one past the last byte, line 2, column 3.
      {"{\n  ",
       "line 2, column 3: expected a member name in double quotes, found the end of the text"},
      // Byte 0xFF is no UTF-8: the parser stops on it, line 1, column 4.
      {"{\"a\xFF\": 1}",
       "line 1, column 4: expected a member name in double quotes, found bytes that are not UTF-8"},
      // A key where a comma belongs: the parser stops at its closing quote, line 2, column 16.
      {"{\"total_calls\": 1\n  \"local_logins\": 2}",
       "line 2, column 16: expected ',' or '}', found a string"},
      // A literal cut by a line end: it stops on the line end, line 1, column 20.
      {"{\"total_calls\": tru\n}",
       "line 1, column 20: expected a value, found text that is not a JSON value"},
      {"{\"calls_by_hour\": [1 2]}", "line 1, column 22: expected ',' or ']', found a number"},
      {"{\"total_calls\": }", "line 1, column 17: expected a value, found '}'"},
      {"{\"total_calls\": -}", "line 1, column 18: expected a value, found a number cut short"},
      // A line end inside a string: it stops on it, column 34.
      {"{\"labels\": {\"board_name\": \"Spring\nfield\"}}",
       "line 1, column 34: expected a value, found a control character inside a string"},
      // "\q" is no escape: it stops on the q, column 29.
      {"{\"labels\": {\"board_name\": \"\\q\"}}",
       "line 1, column 29: expected a value, found an escape that JSON does not have"},
      {"{\"labels\": {\"board_name\": \"Springfield",
       "line 1, column 39: expected a value, found a string without its closing quote"},
  };
  for (const Case& c : cases) {
    // The document itself labels the case in a failure message, which is why this table has no
    // separate name for each entry.
    SCOPED_TRACE(c.doc);
    ImportedHistory imported;
    std::string err;
    EXPECT_FALSE(history_from_json(c.doc, &imported, &err));
    EXPECT_EQ(err, c.err);
  }
}

// A history document is three levels deep; sixteen are taken as far as nesting goes, and the
// container that opens a seventeenth is refused where its bracket stands.
TEST(HistoryJson, NestingPastSixteenLevelsIsRefusedAtItsBracket) {
  // nested(2) is "[[]]": the innermost array is empty and each outer one holds a single element.
  // That is why the sixteen-level case below is reported as an array of 1.
  const auto nested = [](size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  const std::string base = zero_document(kSampleLabels);
  std::string one_a_line;
  for (int i = 0; i < 17; ++i) one_a_line += "[\n";
  struct Case {
    const char* what;
    std::string doc;
    std::string err;
  };
  // The outer object counts as the first level. nested(15) as a field's value therefore reaches
  // sixteen and gets the ordinary message for a wrong type, while nested(16) goes one past the
  // limit at its last opening bracket. In the million-level case, which has no object around it,
  // the seventeenth bracket is already the seventeenth level.
  const Case cases[] = {
      {"sixteen levels: the field is named",
       replaced(base, "\"total_calls\": 0", "\"total_calls\": " + nested(15)),
       "/total_calls: expected a whole number from -2147483648 to 2147483647, found an array "
       "of 1"},
      // Line 6 is "  \"total_calls\": [[[...": the first of its brackets stands in column 18,
      // the sixteenth in column 33.
      {"seventeen levels", replaced(base, "\"total_calls\": 0", "\"total_calls\": " + nested(16)),
       "line 6, column 33: nested too deep"},
      // 22 bytes of strings with brackets and quotes in them, then seven of "[{\"k\": " a
      // time: the seventeenth container is the '{' of the eighth, byte 73.
      {"objects and arrays, brackets in strings",
       R"({"[{\"": "\\[{", "y": [{"k": [{"k": [{"k": [{"k": [{"k": [{"k": [{"k": [{"k": 1)",
       "line 1, column 73: nested too deep"},
      {"one bracket a line", one_a_line, "line 17, column 1: nested too deep"},
      {"a million levels", nested(1000000), "line 1, column 17: nested too deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportedHistory imported;
    std::string err;
    EXPECT_FALSE(history_from_json(c.doc, &imported, &err));
    EXPECT_EQ(err, c.err);
  }
}

TEST(HistoryJson, LabelsThatDifferAreNamed) {
  const HistoryLabels configured = sample_labels();
  // Only the labels are filled in, since the comparison concerns them alone; the figures of the
  // record play no part in the lines expected below.
  ImportedHistory same;
  same.board_name = "Springfield Nights BBS";
  same.protocol_names =
      std::vector<std::string>{"Xmodem", "Zmodem", "", "", "", "", "", "", "", ""};
  EXPECT_EQ(label_differences(same, configured), std::vector<std::string>{});

  ImportedHistory other = same;
  other.board_name = "Shelbyville BBS";
  (*other.protocol_names)[1] = "Ymodem";
  (*other.protocol_names)[9] = "Kermit";
  // Each slot that differs gets a line of its own, after the one for the board's name. Slot 9
  // counts although it is empty in the configuration: figures filed there would otherwise go
  // unnoticed to a slot without a protocol.
  EXPECT_EQ(label_differences(other, configured),
            (std::vector<std::string>{
                "/labels/board_name is \"Shelbyville BBS\", the board's name is \"Springfield "
                "Nights BBS\"",
                "/labels/protocol_names/1 is \"Ymodem\", slot 1 is \"Zmodem\" in the "
                "configuration: its figures go to that slot",
                "/labels/protocol_names/9 is \"Kermit\", slot 9 is \"\" in the configuration: its "
                "figures go to that slot"}));

  const ImportedHistory none;
  // An absent list of protocol names gives one line for the whole list, not one for each slot, and
  // absence is reported rather than taken as agreement.
  EXPECT_EQ(label_differences(none, configured),
            (std::vector<std::string>{
                "no /labels/board_name to compare with the board's name \"Springfield Nights "
                "BBS\"",
                "no /labels/protocol_names to compare with the configured protocols: the figures "
                "go to the slots as numbered"}));
}

}  // namespace
}  // namespace vostrel
