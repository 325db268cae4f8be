// The progress line of the analyser: which log is read and how far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel {

// Where the progress text stands on the screen (columns and rows from 1).
constexpr int kProgressRow = 5;
constexpr int kProgressHeadingColumn = 2;
constexpr int kProgressNumberColumn = 32;

// "Processing %12s line :" with the shown name.
std::string progress_heading(std::string_view name);

// The line number written over the previous one: "%-8ld".
std::string progress_number(int64_t line);

// The one line per log written when standard output is not a terminal:
// "Processing %12s line :%ld\n" with the log's last line number.
std::string progress_summary(std::string_view name, int64_t last_line);

// Decides when the line number is redrawn on a terminal: the clock is looked at only every
// lines_per_check lines, and a redraw happens at most once per interval, so the display
// costs next to nothing on a log of millions of lines.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(int64_t interval_ns = 50'000'000, uint32_t lines_per_check = 4096)
      : interval_ns_(interval_ns), lines_per_check_(lines_per_check == 0 ? 1 : lines_per_check) {
    restart();
  }

  // A new log: its first line looks at the clock.
  void restart() { next_check_ = 1; }

  // Given the clock reading, true when a redraw is due; the redraw is then taken as done.
  bool due(int64_t now_ns) {
    if (drawn_ && now_ns - last_draw_ns_ < interval_ns_) return false;
    drawn_ = true;
    last_draw_ns_ = now_ns;
    return true;
  }

  // For a reader that reports a whole block of lines at once: the log's lines up to `read`
  // have been read when the clock reads now_ns. Returns the line number a redraw shows, the
  // first line since the last report at which the clock is looked at (the first line, then
  // every lines_per_check lines) and found a redraw due, or 0 when there is none; the same
  // numbers a check line by line would give.
  int64_t due_by(int64_t read, int64_t now_ns) {
    int64_t shown = 0;
    for (; next_check_ <= read; next_check_ += lines_per_check_)
      if (due(now_ns) && shown == 0) shown = next_check_;
    return shown;
  }

 private:
  int64_t interval_ns_;
  uint32_t lines_per_check_;
  bool drawn_ = false;
  int64_t last_draw_ns_ = 0;
  int64_t next_check_ = 1;  // due_by: the next line whose clock check is to come
};

// The progress line of a run on standard output. On a terminal the line number is redrawn in
// place at row 5; otherwise one plain line per log, with no control sequence, suits a nightly
// job writing to a file.
class ProgressDisplay {
 public:
  // silent: nothing at all is written (vostrel --quiet).
  explicit ProgressDisplay(bool silent = false);

  void begin_log(const std::string& name);
  // The number of lines read so far, given now and then (once per block read); draws the
  // numbers a check of the clock every lines_per_check lines would draw.
  void lines_read(int64_t number) {
    if (!terminal_) return;
    if (const int64_t shown = throttle_.due_by(number, now_ns()); shown > 0) show_number(shown);
  }
  void end_log(int64_t last_line);
  // Leaves the cursor at the start of a fresh line, for a message or the shell's prompt.
  void finish();

 private:
  static int64_t now_ns();
  void show_number(int64_t number);

  bool silent_;
  bool terminal_;
  bool shown_ = false;
  std::string name_;
  ProgressThrottle throttle_;
};

}  // namespace vostrel
