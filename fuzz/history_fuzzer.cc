// Loading a history image of any length: every byte present up to 1016 lands at its offset,
// and saving the loaded record gives those bytes back.
#include <cstdlib>
#include <string>

#include "store/stats_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view image(reinterpret_cast<const char*>(data), size);
  vostrel::StatsRecord record = vostrel::decode_record(image);
  std::string again = vostrel::encode_record(record);
  if (again.size() != vostrel::kRecordSize) abort();
  size_t kept = size < vostrel::kRecordSize ? size : vostrel::kRecordSize;
  if (again.compare(0, kept, image.substr(0, kept)) != 0) abort();
  for (size_t i = kept; i < vostrel::kRecordSize; ++i)
    if (again[i] != 0) abort();
  if (!(vostrel::decode_record(again) == record)) abort();
  return 0;
}
