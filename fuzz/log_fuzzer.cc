// A whole activity log through the reader, the classifier and the rate accounting, starting
// from any call state, any protocol table and any loaded rate tables: first the reader's
// pieces are checked on their own, then the same file goes through read_log as in a run.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "analyser/scan/accounting.h"
#include "analyser/scan/analysis.h"
#include "tests/reference/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vostrel::Analysis a;
  a.rate_class = in.ConsumeIntegralInRange<int>(-3, 14);
  a.config.last_protocol = in.ConsumeIntegralInRange<int>(-1, 9);
  for (int slot = 0; slot <= a.config.last_protocol; ++slot) {
    std::string name = in.ConsumeRandomLengthString(16);
    a.config.protocols[slot].name = name;
  }
  for (int r = 0; r < vostrel::kRateClasses; ++r) {
    int c = in.ConsumeIntegralInRange<int>(0, vostrel::kRateColumns - 1);
    a.stats.cps_average[r][c] = in.ConsumeIntegral<int32_t>();
    a.stats.cps_samples[r][c] = in.ConsumeIntegral<int16_t>();
  }
  std::string log = in.ConsumeRemainingBytesAsString();

  int fd = memfd_create("log", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, log.data(), log.size()) != static_cast<ssize_t>(log.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return 0;
  }
  {
    vostrel::reference::LineReader reader(fd);
    std::string_view piece;
    while (reader.next(&piece)) {
      if (piece.empty() || piece.size() > vostrel::kPiece) abort();
      if (piece.find('\r') != std::string_view::npos) abort();
      // Every piece is a whole line or a full piece of a longer one; the last line too.
      if (piece.back() != '\n' && piece.size() != vostrel::kPiece) abort();
    }
    if (reader.failed() || lseek(fd, 0, SEEK_SET) != 0) abort();
  }
  vostrel::rebuild_cps_sums(&a);
  int64_t expected = 0;
  const vostrel::LogReading reading =
      vostrel::reference::read_log(fd, &a, [&expected](int64_t number) {
        if (number != ++expected) abort();
      });
  if (!reading.ok || reading.last_line != expected) abort();
  // Every byte before a Ctrl-Z is read, none after it.
  const size_t z = log.find('\x1A');
  const size_t read_bytes = z == std::string::npos ? log.size() : z;
  if (reading.ctrl_z_at != (z == std::string::npos ? -1 : static_cast<int64_t>(z))) abort();
  int64_t controls = 0;
  for (size_t i = 0; i < read_bytes; ++i) {
    const auto b = static_cast<unsigned char>(log[i]);
    if (b < 0x20 && b != '\r' && b != '\n' && b != '\t') ++controls;
  }
  if (reading.control_bytes != controls) abort();
  close(fd);
  vostrel::finish_rates(&a);
  for (auto& row : a.stats.cps_samples)
    for (int16_t count : row)
      if (count > 100) abort();
  return 0;
}
