/*
 * Runs the trend command: opens the archive directory, takes its runs row by row from read_trend,
 * and puts them out as CSV, a web page or a table. CSV rows go to the writer while the archive is
 * being read; the other two forms first gather the rows in one Trend. A run that was left out does
 * not stop the output, but it makes the exit status 1.
 */
#include "viewer/trend_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/command_line.h"
#include "console/posix_io.h"
#include "viewer/output_blocks.h"
#include "viewer/trend_page.h"
#include "viewer/trend_reader.h"
#include "viewer/trend_table.h"
#include "viewer/view.h"

namespace vostrel {

int run_trend(const ViewArgs& args) {
  // The page is drawn in the board's colours: its configuration is read before the archive.
  ConfigRecord config;
  if (args.html) {
    std::string path;
    std::string err;
    if (!board_configuration(".", &config, &path, &err)) {
      std::fprintf(stderr, "vostview: %s\n", err.c_str());
      return 1;
    }
  }
  const std::string shown = without_controls(args.trend_dir);
  // DIR as the sysop names it, as vostrel --archive DIR opens it; nothing under it is reached
  // through a link.
  const int dir_fd = open(args.trend_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    std::fprintf(stderr, "vostview: cannot open the archive %s: %s\n", shown.c_str(),
                 std::strerror(errno));
    return 1;
  }
  TrendReading reading;
  std::string err;
  Trend trend;
  int write_error = 0;
  const Sink out = [&](std::string_view bytes) {
    if (write_all(STDOUT_FILENO, bytes)) return true;
    // Kept at once, because later calls may change errno before the message is made.
    write_error = errno;
    return false;
  };
  BlockWriter csv(out);
  bool header = false;
  const bool read = read_trend(
      dir_fd, args.trend_dir,
      [&](const TrendRow& row) {
        if (!args.csv) {
          add_to_trend(row, &trend);
          return;
        }
        // Streamed: a row is written as its run is read.
        if (!header) *csv.buffer() += trend_csv_header();
        header = true;
        *csv.buffer() += trend_csv_row(row);
        // The result is not looked at here: a failed write is reported after csv.end() below, with
        // the errno kept in write_error.
        csv.pass_on();
      },
      &reading, &err);
  // Closed before the outcome is looked at, so that none of the returns below has to do it.
  close(dir_fd);
  if (!read) {
    std::fprintf(stderr, "vostview: %s\n", err.c_str());
    return 1;
  }
  if (reading.run_directories == 0) {
    std::fprintf(stderr, "vostview: the archive %s holds no run directory of vostrel --archive\n",
                 shown.c_str());
    return 1;
  }
  trend.runs_left_out = reading.left_out;
  int status = reading.left_out > 0 ? 1 : 0;
  if (args.csv) {
    // No row came, as when every run was left out: the CSV is then the header alone.
    if (!header) *csv.buffer() += trend_csv_header();
    if (!csv.end()) {
      std::fprintf(stderr, "vostview: cannot write standard output: %s\n",
                   std::strerror(write_error));
      return 1;
    }
    return status;
  }
  if (args.html) {
    const std::string page = trend_page(trend, config, args.link);
    const int written =
        write_web_page(args.html_page, [&](const Sink& sink) { return sink(page); });
    return written != 0 ? written : status;
  }
  // Only the table ends here for an empty trend; the CSV and the web page have been written and
  // returned above.
  if (trend.days.empty() && trend.corrections.empty()) return 1;  // every run was left out, named
  const int shown_status = show_made_text(trend_table(trend, true), trend_table(trend, false));
  return shown_status != 0 ? shown_status : status;
}

}  // namespace vostrel
