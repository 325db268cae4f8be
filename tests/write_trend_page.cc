// Writes the trend page of a hand-built trend to a file, for the browser's tests of the page
// (and the picture of it in docs/): twelve weeks of nights of the sample board, in its
// colours, with a gap of five days, a night that counted nothing and a correction.
//   write_trend_page PAGE [REPORT_LINK]
//   write_trend_page --empty PAGE            (the page of an archive without a run)
#include <cstdio>
#include <string>

#include "store/config.h"
#include "viewer/trend_page.h"

namespace {

vostrel::Trend sample_trend() {
  vostrel::Trend trend;
  // 2026-10-01 to 2026-12-23, 84 days; November 10 to 14 without a run.
  const int lengths[] = {31, 30, 23};
  int n = 0;
  for (int m = 0; m < 3; ++m) {
    for (int d = 1; d <= lengths[m]; ++d, ++n) {
      if (m == 1 && d >= 10 && d <= 14) continue;
      vostrel::TrendDay day;
      day.date = {2026, 10 + m, d};
      day.runs = 1;
      day.logs = 1;
      day.lines = 40 + n % 13;
      day.calls = n == 20 ? 0 : 6 + (n * 7) % 11 + (d % 7 == 6 ? 9 : 0);
      day.new_users = n % 9 == 0 ? 2 : n % 4 == 0 ? 1 : 0;
      day.downloads = day.calls == 0 ? 0 : 3 + (n * 5) % 8;
      day.uploads = day.calls == 0 ? 0 : (n * 3) % 4;
      // Faster modems as the weeks go by.
      const int64_t slow = day.calls > 8 ? 1 : 0;
      const int64_t fast = (day.calls - slow - day.calls / 4) * (m + 1) / 4;
      const int64_t left = day.calls - slow - day.calls / 4 - fast;
      day.calls_by_speed = {
          0, slow, day.calls / 4, fast, left > 1 ? left - 1 : 0, left > 1 ? 1 : left};
      trend.days.push_back(day);
    }
  }
  trend.corrections.push_back({{2026, 11, 20}, "2026-11-20", -12});
  return trend;
}

}  // namespace

int main(int argc, char** argv) {
  const bool empty = argc == 3 && std::string(argv[1]) == "--empty";
  if (argc < 2 || argc > 3) {
    std::fputs("usage: write_trend_page PAGE [REPORT_LINK] | --empty PAGE\n", stderr);
    return 2;
  }
  if (empty) ++argv, --argc;
  vostrel::ConfigRecord config;
  std::string err;
  if (!vostrel::parse_configuration(
          "Springfield Nights BBS\nSTATS.BBS\n1\n11\n14\n7\n15\nXmodem\nZmodem\n",
          vostrel::ConfigVariant::kAnalyser, &config, &err)) {
    std::fprintf(stderr, "write_trend_page: %s\n", err.c_str());
    return 1;
  }
  const std::string page = vostrel::trend_page(empty ? vostrel::Trend{} : sample_trend(), config,
                                               argc == 3 ? argv[2] : "");
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fwrite(page.data(), 1, page.size(), out) != page.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
