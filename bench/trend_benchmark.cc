// Times vostview --trend's reading of an archive: makes, once, an archive of RUNS run
// directories (one a night from 1999-01-01 on, every fifth night two runs, each with its
// manifest and both history copies, as vostrel --archive writes them) in a scratch directory,
// then reads it whole, warm, several times: into the CSV (written to /dev/null) and into the
// figures of the table, which it then draws. Prints the medians and the peak memory.
//
//   trend_benchmark [--runs N] [--repeat K] [--keep]
//
// --keep leaves the archive and prints its path, for timing the program itself:
//   /usr/bin/time -v build/viewer/vostview --trend PATH --csv > /dev/null
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/posix_io.h"
#include "store/archive_manifest.h"
#include "store/sha256.h"
#include "store/stats_record.h"
#include "viewer/trend_reader.h"
#include "viewer/trend_runs.h"
#include "viewer/trend_table.h"

namespace {

using vostrel::StatsRecord;

void write_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !vostrel::write_all(fd, bytes) || close(fd) != 0) {
    std::fprintf(stderr, "trend_benchmark: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(1);
  }
}

std::string day_name(int day_number) {
  // Days since 1999-01-01; the trend's own calendar is not what is measured here.
  const auto day =
      std::chrono::sys_days{std::chrono::year{1999} / 1 / 1} + std::chrono::days{day_number};
  const std::chrono::year_month_day date{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// One run directory as vostrel --archive leaves it, the history before it in *before.
void write_run(const std::string& dir, const std::string& name, const StatsRecord& history,
               std::string* before) {
  const std::string after = vostrel::encode_record(history);
  const std::string path = dir + "/" + name;
  mkdir(path.c_str(), 0755);
  vostrel::Manifest manifest;
  manifest.board = "/home/bbs/board";
  manifest.history_name = "vostrel.hst";
  manifest.history_before = before->empty() ? "" : vostrel::sha256_hex(*before);
  manifest.history_after = vostrel::sha256_hex(after);
  manifest.logs.push_back({"ACTIVITY.LOG", 4096, vostrel::sha256_hex(name), 90, -1, -1});
  manifest.complete = true;
  if (!before->empty()) write_file(path + "/vostrel.hst", *before);
  write_file(path + "/vostrel.hst.after", after);
  write_file(path + "/MANIFEST", vostrel::format_manifest(manifest));
  *before = after;
}

void make_archive(const std::string& dir, int runs) {
  StatsRecord history;
  std::string before;  // none before the first run
  for (int run = 0, night = 0; run < runs; ++night) {
    const std::string name = day_name(night);
    for (int of_night = 0; of_night < (night % 5 == 4 ? 2 : 1) && run < runs; ++of_night, ++run) {
      history.total_calls += 3 + run % 7;
      history.calls_2400 += 2;
      history.calls_9600 += 1 + run % 7;
      history.new_users += run % 3 == 0 ? 1 : 0;
      history.protocol_downloads[run % 10] += 2;
      history.other_uploads += 1;
      history.calls_by_hour[run % 24] += 3;
      history.calls_by_weekday[night % 7] += 3 + run % 7;
      write_run(dir, of_night == 0 ? name : name + ".2", history, &before);
    }
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10000;
  int repeat = 5;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: trend_benchmark [--runs N] [--repeat K] [--keep]\n");
      return 2;
    }
  }
  if (runs < 1 || repeat < 1) return 2;
  char scratch[] = "/tmp/trend-benchmark-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  const std::string dir = std::string(scratch) + "/archive";
  mkdir(dir.c_str(), 0755);
  make_archive(dir, runs);

  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (dir_fd < 0 || null_fd < 0) return 1;
  std::vector<double> csv_ms, table_ms;
  size_t rows = 0, days = 0;
  for (int k = 0; k < repeat; ++k) {
    vostrel::TrendReading reading;
    std::string err;
    auto start = std::chrono::steady_clock::now();
    rows = 0;
    std::string csv = vostrel::trend_csv_header();
    const bool read_csv = vostrel::read_trend(
        dir_fd, dir,
        [&](const vostrel::TrendRow& row) {
          ++rows;
          csv += vostrel::trend_csv_row(row);
          if (csv.size() >= 64 << 10) {
            vostrel::write_all(null_fd, csv);
            csv.clear();
          }
        },
        &reading, &err);
    vostrel::write_all(null_fd, csv);
    csv_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());

    start = std::chrono::steady_clock::now();
    vostrel::Trend trend;
    const bool read_table = vostrel::read_trend(
        dir_fd, dir, [&](const vostrel::TrendRow& row) { vostrel::add_to_trend(row, &trend); },
        &reading, &err);
    const std::string table = vostrel::trend_table(trend, true);
    vostrel::write_all(null_fd, table);
    table_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    days = trend.days.size();
    if (!read_csv || !read_table || reading.left_out != 0) {
      std::fprintf(stderr, "trend_benchmark: the archive did not read whole: %s\n", err.c_str());
      return 1;
    }
  }
  close(dir_fd);
  close(null_fd);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%d run directories, %zu rows, %zu days\n", runs, rows, days);
  std::printf("csv:   %.1f ms (median of %d, warm)\n", median(csv_ms), repeat);
  std::printf("table: %.1f ms (median of %d, warm)\n", median(table_ms), repeat);
  std::printf("peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  if (keep) {
    std::printf("archive kept: %s\n", dir.c_str());
  } else {
    std::filesystem::remove_all(scratch);
  }
  return 0;
}
