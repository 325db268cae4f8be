#include "store/stats_record.h"

#include <type_traits>

namespace vostrel {

namespace {

template <class Int>
using Unsigned = std::make_unsigned_t<Int>;

}  // namespace

std::string encode_record(const StatsRecord& record) {
  std::string image(kRecordSize, '\0');
  StatsRecord copy = record;  // for_each_field hands out mutable references
  size_t offset = 0;
  for_each_field(copy, [&](auto& field) {
    using Int = std::remove_reference_t<decltype(field)>;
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
