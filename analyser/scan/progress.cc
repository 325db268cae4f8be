/*
 * Shows how far the reading of the logs has come on standard output: redrawn in place on a
 * terminal, one plain line per log elsewhere, nothing when silent. begin_log keeps the name for
 * end_log to use and, on a terminal, draws the heading the numbers then follow. finish comes after
 * the last log.
 */
#include "analyser/scan/progress.h"

#include <chrono>
#include <cstdio>

#include "console/command_line.h"
#include "console/cp437.h"
#include "console/terminal.h"

namespace vostrel {

std::string progress_heading(std::string_view name) {
  const std::string shown = without_controls(name);
  char buffer[64];
  // snprintf returns the length the whole text needs, 18 characters besides the name: a name of 45
  // still fits, one of 46 gives 64 and takes the branch below.
  const int n = std::snprintf(buffer, sizeof buffer, "Processing %12s line :", shown.c_str());
  // A name longer than any log name could be still shows whole.
  if (n >= static_cast<int>(sizeof buffer)) return "Processing " + shown + " line :";
  return buffer;
}

std::string progress_number(int64_t line) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%-8lld", static_cast<long long>(line));
  return buffer;
}

std::string progress_summary(std::string_view name, int64_t last_line) {
  char number[32];
  std::snprintf(number, sizeof number, "%lld\n", static_cast<long long>(last_line));
  return progress_heading(name) + number;
}

namespace {

void write_out(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  // The heading and the numbers end without a newline, so a buffered stdout could hold them back.
  std::fflush(stdout);
}

}  // namespace

ProgressDisplay::ProgressDisplay(bool silent)
    : silent_(silent), terminal_(!silent && stdout_is_terminal()) {}

int64_t ProgressDisplay::now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ProgressDisplay::begin_log(const std::string& name) {
  name_ = name;
  if (!terminal_) return;
  shown_ = true;
  throttle_.restart();
  move_cursor_if_terminal(kProgressHeadingColumn, kProgressRow);
  write_out(to_utf8(progress_heading(name)));
}

void ProgressDisplay::end_log(int64_t last_line) {
  if (silent_) return;
  if (!terminal_) {
    write_out(progress_summary(name_, last_line));
  } else if (last_line > 0) {
    // Bypasses the throttle, so the final number stands even when the last lines came within the
    // interval.
    show_number(last_line);
  }
}

void ProgressDisplay::finish() {
  if (terminal_ && shown_) write_out("\n");
  shown_ = false;
}

void ProgressDisplay::show_number(int64_t number) {
  move_cursor_if_terminal(kProgressNumberColumn, kProgressRow);
  write_out(progress_number(number));
}

}  // namespace vostrel
