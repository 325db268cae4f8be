// The report writer on arbitrary records and configurations.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "analyser/report.h"
#include "store/config.h"

// Builds an analysis from the input, formats it and checks only the report's fixed beginning and
// end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vostrel::Analysis a;
  // Short input gives fewer bytes, which decode_record also takes.
  a.stats = vostrel::decode_record(in.ConsumeBytesAsString(vostrel::kRecordSize));
  a.total_downloads = in.ConsumeIntegral<int32_t>();
  a.total_uploads = in.ConsumeIntegral<int32_t>();
  vostrel::Timestamp when;
  // Day and month are drawn separately, so dates such as 31 February occur.
  when.day = in.ConsumeIntegralInRange(1, 31);
  when.month = in.ConsumeIntegralInRange(1, 12);
  when.year = in.ConsumeIntegralInRange(1980, 9999);
  when.hour = in.ConsumeIntegralInRange(0, 23);
  when.minute = in.ConsumeIntegralInRange(0, 59);
  std::string err;
  if (!vostrel::parse_configuration(in.ConsumeRemainingBytesAsString(),
                                    vostrel::ConfigVariant::kAnalyser, &a.config, &err))
    return 0;
  std::string report = vostrel::format_report(a, when);
  if (report.rfind("@CLS@", 0) != 0) abort();
  // The ending is seven characters plus CR LF; the size test keeps the subtraction from wrapping.
  if (report.size() < 9 || report.compare(report.size() - 9, 9, "@PAUSE@\r\n") != 0) abort();
  return 0;
}
