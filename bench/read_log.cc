// Reads one activity log as vostrel counts it, on the processors it may use, and prints the
// lines counted and, when asked for, the log's SHA-256: for bench/compare.sh --digest, which
// times the three ways.
//
//   read_log [--digest | --hash-first] [--threads N] [--stretch BYTES] [--window BYTES] LOG
//
// in a directory with a vostrel.cfg. The last three set the ScanOptions of the same names (0:
// the default), to try other sizes.
//
// --digest takes the digest from the blocks the counting reads (ScanOptions::digest);
// --hash-first hashes the whole file first and then counts it, two reads as an --archive run
// made them before.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyser/scan/fast_scan.h"
#include "store/board.h"
#include "store/sha256.h"

int main(int argc, char** argv) {
  using namespace vostrel;
  std::string way;
  ScanOptions options;
  // A size in bytes, digits only.
  const auto number = [](const char* text, size_t* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0' && errno == 0;
  };
  int arg = 1;
  for (; arg + 1 < argc; ++arg) {
    const std::string option = argv[arg];
    size_t value = 0;
    if (option == "--digest" || option == "--hash-first") {
      way = option;
    } else if (arg + 2 < argc && number(argv[arg + 1], &value) &&
               (option == "--threads" || option == "--stretch" || option == "--window")) {
      ++arg;
      if (option == "--threads") options.threads = static_cast<int>(std::min<size_t>(value, 1024));
      if (option == "--stretch") options.stretch_size = value;
      if (option == "--window") options.digest_window = value;
    } else {
      break;
    }
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr,
                 "usage: read_log [--digest | --hash-first] [--threads N] [--stretch BYTES] "
                 "[--window BYTES] LOG\n");
    return 2;
  }
  const char* const name = argv[argc - 1];
  Analysis analysis;
  std::string err;
  Board board;
  if (!board.open(".", Locking::kNone, &err) ||
      !board.read_configuration(ConfigVariant::kAnalyser, &analysis.config, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", name, std::strerror(errno));
    return 1;
  }
  std::string digest;
  int64_t hashed = 0;
  if (way == "--hash-first") {
    FileDigest file;
    if (!sha256_file(fd, &file) || lseek(fd, 0, SEEK_SET) != 0) {
      std::fprintf(stderr, "cannot hash %s: %s\n", name, std::strerror(errno));
      return 1;
    }
    digest = file.hex;
    hashed = file.size;
  }
  options.digest = way == "--digest";
  const LogReading reading = fast_read_log(
      fd, &analysis, [](int64_t) {}, options);
  close(fd);
  if (!reading.ok) {
    std::fprintf(stderr, "cannot read %s: %s\n", name, std::strerror(reading.error));
    return 1;
  }
  if (options.digest) {
    digest = reading.sha256;
    hashed = reading.bytes_hashed;
  }
  std::printf("lines %" PRId64 "\n", reading.last_line);
  if (!way.empty()) std::printf("sha256 %s %" PRId64 "\n", digest.c_str(), hashed);
  return 0;
}
