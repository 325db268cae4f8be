/*
 * Checks the record's image against offsets written out by hand, and checks that encode_record,
 * decode_record, for_each_field and record_layout agree with each other. A table of single-field
 * cases pins position and byte order. Further tests cover negative values, images shorter or
 * longer than kRecordSize, and a patterned image that must survive decoding and encoding. The last
 * test numbers the cells through for_each_field and finds them again through record_layout, so it
 * fails if the two orders part.
 */
#include "store/stats_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <type_traits>
#include <vector>

namespace vostrel {
namespace {

// One field or array element, with the bytes it must occupy in the image.
struct FieldCase {
  const char* name;
  // For a table cell this is the table's start, plus the row size times the row, plus the width
  // times the column: cps_samples[4][2] is at 672 + 22 * 4 + 2 * 2 = 764.
  size_t offset;
  size_t width;  // 4 for the int32 counters, 2 for the cps_samples cells
  // A function rather than a pointer to member, because a pointer to member cannot name one
  // element of an array.
  std::function<void(StatsRecord&)> set;
};

// Each case stores 0x04030201 (or 0x0201 in a 16-bit cell) in one field.
const FieldCase kFields[] = {
    {"total_calls", 0, 4, [](StatsRecord& r) { r.total_calls = 0x04030201; }},
    {"local_logins", 4, 4, [](StatsRecord& r) { r.local_logins = 0x04030201; }},
    {"calls_19200", 24, 4, [](StatsRecord& r) { r.calls_19200 = 0x04030201; }},
    {"reserved_speed", 28, 4, [](StatsRecord& r) { r.reserved_speed = 0x04030201; }},
    {"denied_access", 32, 4, [](StatsRecord& r) { r.denied_access = 0x04030201; }},
    {"calls_mnp", 44, 4, [](StatsRecord& r) { r.calls_mnp = 0x04030201; }},
    {"logoff_time_exceeded", 72, 4, [](StatsRecord& r) { r.logoff_time_exceeded = 0x04030201; }},
    {"bbs_errors", 100, 4, [](StatsRecord& r) { r.bbs_errors = 0x04030201; }},
    {"file_stats_viewed", 120, 4, [](StatsRecord& r) { r.file_stats_viewed = 0x04030201; }},
    {"uploads_cancelled", 140, 4, [](StatsRecord& r) { r.uploads_cancelled = 0x04030201; }},
    {"protocol_downloads[0]", 144, 4, [](StatsRecord& r) { r.protocol_downloads[0] = 0x04030201; }},
    {"protocol_downloads[9]", 180, 4, [](StatsRecord& r) { r.protocol_downloads[9] = 0x04030201; }},
    {"other_downloads", 184, 4, [](StatsRecord& r) { r.other_downloads = 0x04030201; }},
    {"protocol_uploads[0]", 188, 4, [](StatsRecord& r) { r.protocol_uploads[0] = 0x04030201; }},
    {"protocol_uploads[3]", 188 + 4 * 3, 4,
     [](StatsRecord& r) { r.protocol_uploads[3] = 0x04030201; }},
    {"protocol_uploads[9]", 188 + 4 * 9, 4,
     [](StatsRecord& r) { r.protocol_uploads[9] = 0x04030201; }},
    {"other_uploads", 228, 4, [](StatsRecord& r) { r.other_uploads = 0x04030201; }},
    {"cps_average[0][0]", 232, 4, [](StatsRecord& r) { r.cps_average[0][0] = 0x04030201; }},
    {"cps_average[3][7]", 232 + 44 * 3 + 4 * 7, 4,
     [](StatsRecord& r) { r.cps_average[3][7] = 0x04030201; }},
    {"cps_average[9][10]", 232 + 44 * 9 + 4 * 10, 4,
     [](StatsRecord& r) { r.cps_average[9][10] = 0x04030201; }},
    {"cps_samples[0][0]", 672, 2, [](StatsRecord& r) { r.cps_samples[0][0] = 0x0201; }},
    {"cps_samples[4][2]", 672 + 22 * 4 + 2 * 2, 2,
     [](StatsRecord& r) { r.cps_samples[4][2] = 0x0201; }},
    {"cps_samples[9][10]", 890, 2, [](StatsRecord& r) { r.cps_samples[9][10] = 0x0201; }},
    {"calls_by_hour[0]", 892, 4, [](StatsRecord& r) { r.calls_by_hour[0] = 0x04030201; }},
    {"calls_by_hour[13]", 892 + 4 * 13, 4,
     [](StatsRecord& r) { r.calls_by_hour[13] = 0x04030201; }},
    {"calls_by_hour[23]", 892 + 4 * 23, 4,
     [](StatsRecord& r) { r.calls_by_hour[23] = 0x04030201; }},
    {"calls_by_weekday[0]", 988, 4, [](StatsRecord& r) { r.calls_by_weekday[0] = 0x04030201; }},
    {"calls_by_weekday[6]", 1012, 4, [](StatsRecord& r) { r.calls_by_weekday[6] = 0x04030201; }},
};

TEST(StatsRecordTest, EachFieldLandsAtItsOffsetLittleEndian) {
  for (const FieldCase& c : kFields) {
    SCOPED_TRACE(c.name);
    StatsRecord record;
    c.set(record);
    std::string image = encode_record(record);
    ASSERT_EQ(image.size(), kRecordSize);
    std::string expected(kRecordSize, '\0');
    // The lowest byte comes first, so 0x04030201 is expected as 01 02 03 04 and 0x0201 as 01 02.
    // Comparing the whole image also catches a byte written outside the field.
    for (size_t i = 0; i < c.width; ++i) expected[c.offset + i] = static_cast<char>(i + 1);
    EXPECT_EQ(image, expected);
    // And the same bytes decode back into that one field.
    EXPECT_EQ(decode_record(expected), record);
  }
}

TEST(StatsRecordTest, ZeroRecordIsAllZeroBytes) {
  EXPECT_EQ(encode_record(StatsRecord{}), std::string(kRecordSize, '\0'));
}

TEST(StatsRecordTest, NegativeValuesAreTwosComplement) {
  StatsRecord record;
  record.total_calls = -1;
  record.cps_samples[0][0] = -2;
  // INT32_MIN has only its top bit set, so just the last byte of the image, at offset 1015, is
  // nonzero here: 0x80.
  record.calls_by_weekday[6] = INT32_MIN;
  std::string image = encode_record(record);
  EXPECT_EQ(image.substr(0, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(image.substr(672, 2), std::string("\xFE\xFF", 2));
  // The length argument is needed: without it the string would end at the first zero byte and be
  // empty.
  EXPECT_EQ(image.substr(1012, 4), std::string("\x00\x00\x00\x80", 4));
}

TEST(StatsRecordTest, FourBytesOf255LoadAsMinusOne) {
  std::string image(kRecordSize, '\0');
  // Offset 52 is the 14th counter, 4 * 13. Its neighbours at 48 and 56 are checked below to show
  // that the FF bytes do not spill over.
  image.replace(52, 4, "\xFF\xFF\xFF\xFF");  // new_users
  image.replace(890, 2, "\xFF\xFF");         // cps_samples[9][10]
  StatsRecord record = decode_record(image);
  EXPECT_EQ(record.new_users, -1);
  EXPECT_EQ(record.cps_samples[9][10], -1);
  EXPECT_EQ(record.login_verifications, 0);
  EXPECT_EQ(record.logoff_normal, 0);
}

TEST(StatsRecordTest, ShortImagesFillFromOffsetZero) {
  // With no bytes to read, each field is set to 0, which equals a newly constructed record.
  EXPECT_EQ(decode_record(""), StatsRecord{});

  // 1015 bytes: Sunday gets its three low bytes, everything before is whole.
  StatsRecord cut = decode_record(std::string(1015, '\x11'));
  EXPECT_EQ(cut.calls_by_weekday[6], 0x00111111);
  EXPECT_EQ(cut.calls_by_weekday[5], 0x11111111);
  EXPECT_EQ(cut.total_calls, 0x11111111);
  EXPECT_EQ(cut.cps_samples[9][10], 0x1111);

  // Two bytes: the low half of total_calls only.
  StatsRecord two = decode_record("\x34\x12");
  // Comparing whole records also shows that the fields after the two bytes stay 0.
  StatsRecord expected;
  expected.total_calls = 0x1234;
  EXPECT_EQ(two, expected);
}

TEST(StatsRecordTest, BytesPastTheRecordAreIgnored) {
  std::string image(kRecordSize, '\0');
  image[0] = 5;
  // The last byte of the record is the top byte of calls_by_weekday[6], so that field reads as
  // 0x7F000000.
  image[1015] = 0x7F;
  // The 984 extra bytes are nonzero, so reading any of them into a field would show up below.
  std::string longer = image + std::string(2000 - kRecordSize, '\xEE');
  StatsRecord record = decode_record(longer);
  EXPECT_EQ(record.total_calls, 5);
  EXPECT_EQ(record.calls_by_weekday[6], 0x7F000000);
  // Encoding gives back 1016 bytes only; the tail is not kept.
  EXPECT_EQ(encode_record(record), image);
}

TEST(StatsRecordTest, DecodeThenEncodeGivesTheSameBytes) {
  std::string image(kRecordSize, '\0');
  // Since 37 is odd, the pattern takes on each of the 256 byte values before it repeats. Many
  // fields therefore get their top bit set, and the round trip covers negative numbers too.
  for (size_t i = 0; i < kRecordSize; ++i) image[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  StatsRecord record = decode_record(image);
  // Bytes 28 to 31 of the pattern are 17 3C 61 86.
  EXPECT_EQ(static_cast<uint32_t>(record.reserved_speed), 0x86613C17u);
  EXPECT_EQ(encode_record(record), image);
}

// The named fields as the file format lists them: name, offset, number width and shape.
TEST(StatsRecordTest, LayoutNamesEveryFieldAtItsOffset) {
  struct Expected {
    const char* name;
    size_t offset, width, rows, columns;
  };
  // Spelled out here instead of taken from kHeadCounters, so a name changed or moved in that table
  // makes this test fail.
  const char* const head[] = {
      "total_calls",
      "local_logins",
      "calls_300",
      "calls_1200",
      "calls_2400",
      "calls_9600",
      "calls_19200",
      "reserved_speed",
      "denied_access",
      "calls_8bit",
      "calls_ansi",
      "calls_mnp",
      "login_verifications",
      "new_users",
      "logoff_normal",
      "logoff_carrier_drop",
      "logoff_inactivity",
      "logoff_forced",
      "logoff_time_exceeded",
      "comments_to_sysop",
      "sysop_paged",
      "conference_changes",
      "online_upgrades",
      "system_events",
      "newsletters_read",
      "bbs_errors",
      "bulletins_read",
      "doors_run",
      "tomcat_runs",
      "archives_viewed",
      "file_stats_viewed",
      "over_download_limit",
      "ratio_warnings",
      "virus_scan_failures",
      "downloads_cancelled",
      "uploads_cancelled",
  };
  std::vector<Expected> expected;
  // The head counters are single 4-byte numbers with no gaps, so counter i stands at 4 * i; the
  // last one, i = 35, is at 140.
  for (size_t i = 0; i < 36; ++i) expected.push_back({head[i], 4 * i, 4, 0, 0});
  const Expected tail[] = {
      {"protocol_downloads", 144, 4, 10, 0}, {"other_downloads", 184, 4, 0, 0},
      {"protocol_uploads", 188, 4, 10, 0},   {"other_uploads", 228, 4, 0, 0},
      {"cps_average", 232, 4, 10, 11},       {"cps_samples", 672, 2, 10, 11},
      {"calls_by_hour", 892, 4, 24, 0},      {"calls_by_weekday", 988, 4, 7, 0},
  };
  expected.insert(expected.end(), std::begin(tail), std::end(tail));
  const std::vector<FieldLayout>& layout = record_layout();
  // This has to stop the test on a mismatch, because the loop below indexes expected by the size
  // of layout.
  ASSERT_EQ(layout.size(), expected.size());
  for (size_t i = 0; i < layout.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    // Compares the text; the two pointers may differ even when the names are equal.
    EXPECT_STREQ(layout[i].name, expected[i].name);
    EXPECT_EQ(layout[i].offset, expected[i].offset);
    EXPECT_EQ(layout[i].width, expected[i].width);
    EXPECT_EQ(layout[i].rows, expected[i].rows);
    EXPECT_EQ(layout[i].columns, expected[i].columns);
  }
}

// The layout and the encoding agree number by number: the n-th number the encoder writes
// (counting every cell of every field in file order) stands where the layout says.
TEST(StatsRecordTest, LayoutAgreesWithTheEncoding) {
  StatsRecord record;
  int n = 0;
  for_each_field(record, [&n](auto& field) {
    // The cells get 1, 2, 3 and so on up to 309, which also fits the 16-bit cells. No two cells
    // hold the same number, so a swapped or shifted cell is noticed.
    field = static_cast<std::remove_reference_t<decltype(field)>>(++n);
  });
  const std::string image = encode_record(record);
  int expected = 0;
  for (const FieldLayout& f : record_layout()) {
    // Uses the same rule as record_layout: a 0 in rows or columns counts as 1, so a single number
    // gives 1 and cps_samples gives 110.
    const size_t count = (f.rows == 0 ? 1 : f.rows) * (f.columns == 0 ? 1 : f.columns);
    for (size_t i = 0; i < count; ++i) {
      ++expected;
      // The cells of a table lie row after row, so one running index i covers them: i = 13 in
      // cps_average is row 1, column 2, at 232 + 52 = 284.
      const size_t at = f.offset + i * f.width;
      // Two bytes are enough for both widths, since the largest number, 309, is 0x0135. A new
      // field that pushes the count past 65535 would need more.
      const int got =
          static_cast<unsigned char>(image[at]) | static_cast<unsigned char>(image[at + 1]) << 8;
      EXPECT_EQ(got, expected) << f.name << " number " << i;
    }
  }
  // Catches a layout that ends too early, which the loop alone would pass. The terms are the head
  // counters, the downloads and uploads with their Other counts, the two tables, the hours and the
  // weekdays.
  EXPECT_EQ(expected, 36 + 11 + 11 + 110 + 110 + 24 + 7);
}

}  // namespace
}  // namespace vostrel
