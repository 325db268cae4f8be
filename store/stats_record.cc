/*
 * Turns a StatsRecord into its fixed byte image and back, and describes where the named fields lie
 * in it. Encoding and decoding both walk for_each_field with a running offset, so their positions
 * agree. record_layout() spells the same order out by hand, so a field added or moved in one must
 * change in the other too.
 */
#include "store/stats_record.h"

#include <type_traits>

namespace vostrel {

namespace {

template <class Int>
using Unsigned = std::make_unsigned_t<Int>;

}  // namespace

const std::vector<FieldLayout>& record_layout() {
  // Built on the first call and kept, so the returned reference stays valid afterwards.
  static const std::vector<FieldLayout> layout = [] {
    std::vector<FieldLayout> fields;
    size_t offset = 0;
    const auto add = [&](const char* name, size_t width, size_t rows, size_t columns) {
      fields.push_back({name, offset, width, rows, columns});
      // A zero dimension counts as one; cps_samples takes 2 * 10 * 11 = 220 bytes, offsets 672 to
      // 891.
      offset += width * (rows == 0 ? 1 : rows) * (columns == 0 ? 1 : columns);
    };
    for (const NamedCounter& counter : kHeadCounters) add(counter.name, 4, 0, 0);
    add("protocol_downloads", 4, kProtocolSlots, 0);
    add("other_downloads", 4, 0, 0);
    add("protocol_uploads", 4, kProtocolSlots, 0);
    add("other_uploads", 4, 0, 0);
    add("cps_average", 4, kRateClasses, kRateColumns);
    add("cps_samples", 2, kRateClasses, kRateColumns);
    add("calls_by_hour", 4, 24, 0);
    add("calls_by_weekday", 4, 7, 0);
    return fields;
  }();
  return layout;
}

std::string encode_record(const StatsRecord& record) {
  std::string image(kRecordSize, '\0');
  size_t offset = 0;
  for_each_field(record, [&](const auto& field) {
    using Int = std::remove_cvref_t<decltype(field)>;
    // The unsigned form keeps a negative value's bit pattern: int16_t -2 becomes 0xFFFE, stored as
    // FE FF.
    auto bits = static_cast<Unsigned<Int>>(field);
    for (size_t i = 0; i < sizeof(Int); ++i) {
      image[offset + i] = static_cast<char>(static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu));
    }
    offset += sizeof(Int);
  });
  return image;
}

StatsRecord decode_record(std::string_view image) {
  StatsRecord record;
  size_t offset = 0;
  for_each_field(record, [&](auto& field) {
    using Int = std::remove_reference_t<decltype(field)>;
    // A field cut by the end of the image keeps the bytes present as its low bytes.
    uint32_t bits = 0;
    for (size_t i = 0; i < sizeof(Int) && offset + i < image.size(); ++i) {
      bits |= static_cast<uint32_t>(static_cast<unsigned char>(image[offset + i])) << (8 * i);
    }
    field = static_cast<Int>(static_cast<Unsigned<Int>>(bits));
    offset += sizeof(Int);
  });
  return record;
}

}  // namespace vostrel
