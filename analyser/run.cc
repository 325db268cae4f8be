// The order of one analyser run and the reading of the logs.
#include "analyser/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "analyser/progress.h"
#include "analyser/report.h"
#include "console/cp437.h"
#include "console/dir_search.h"
#include "console/terminal.h"
#include "store/config.h"
#include "store/dos_text.h"
#include "store/history.h"
#include "store/history_lock.h"

namespace vostrel {

int open_log(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

LogReading read_log(int fd, Analysis& analysis, const std::function<void(int64_t)>& on_line) {
  LogReading reading;
  LineReader reader(fd);
  std::string_view piece;
  int64_t number = 0;
  while (reader.next(piece)) {
    ++number;
    on_line(number);
    if (piece[0] == '-') continue;
    if (piece.back() != '\n' && piece.size() < LineReader::kPiece) {
      // The last line of a log that ends without a line end: read as if it had one, so that
      // a protocol named as its last word is found like in every other line.
      char whole[LineReader::kPiece + 1];
      std::memcpy(whole, piece.data(), piece.size());
      whole[piece.size()] = '\n';
      classify_line(std::string_view(whole, piece.size() + 1), analysis);
    } else {
      classify_line(piece, analysis);
    }
  }
  if (reader.failed()) {
    reading.ok = false;
    reading.error = reader.error();
  }
  reading.last_line = number;
  return reading;
}

namespace {

void write_out(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// On a terminal the line number is redrawn in place at row 5; otherwise one plain line per
// log, with no control sequence, suits a nightly job writing to a file.
class ProgressDisplay {
 public:
  ProgressDisplay() : terminal_(stdout_is_terminal()) {}

  // Leaves the cursor at the start of a fresh line, for a message or the shell's prompt.
  void finish() {
    if (terminal_ && shown_) write_out("\n");
    shown_ = false;
  }

  void begin_log(const std::string& name) {
    name_ = name;
    if (!terminal_) return;
    shown_ = true;
    throttle_.restart();
    move_cursor_if_terminal(kProgressHeadingColumn, kProgressRow);
    write_out(to_utf8(progress_heading(name)));
  }

  void line(int64_t number) {
    if (terminal_ && throttle_.check_clock() && throttle_.due(now_ns())) show_number(number);
  }

  void end_log(int64_t last_line) {
    if (!terminal_) {
      write_out(progress_summary(name_, last_line));
    } else if (last_line > 0) {
      show_number(last_line);
    }
  }

 private:
  void show_number(int64_t number) {
    move_cursor_if_terminal(kProgressNumberColumn, kProgressRow);
    write_out(progress_number(number));
  }

  bool terminal_;
  bool shown_ = false;
  std::string name_;
  ProgressThrottle throttle_;
};

// Every activity log of the current directory, in the byte order of the names. False after
// the message of a log that could not be opened or read.
bool read_logs(Analysis& analysis) {
  ProgressDisplay progress;
  LogSearch search;
  if (!search.find_first()) return true;
  do {
    const std::string name = search.name();
    const int fd = open_log(name);
    if (fd < 0) {
      progress.finish();
      std::fputs("Cannot open input file.\n", stderr);
      return false;
    }
    progress.begin_log(name);
    const LogReading reading =
        read_log(fd, analysis, [&progress](int64_t number) { progress.line(number); });
    close(fd);
    if (!reading.ok) {
      progress.finish();
      std::fprintf(stderr, "Cannot read input file %s: %s\n", shown_name(name).c_str(),
                   std::strerror(reading.error));
      return false;
    }
    progress.end_log(reading.last_line);
  } while (search.find_next());
  progress.finish();
  return true;
}

}  // namespace

int run_analyser() {
  clear_screen_if_terminal();
  std::fputs(kAnalyserBanner, stderr);

  Analysis analysis;
  // An editor session saving while we count would lose our counts, or we its corrections.
  // Taken first, so that a run which has to give way has read nothing.
  HistoryLock lock;
  if (!lock.acquire()) return 1;
  if (!read_configuration(ConfigVariant::kAnalyser, analysis.config)) return 1;
  load_history(analysis.stats);
  rebuild_cps_sums(analysis);
  if (!read_logs(analysis)) return 1;
  finish_rates(analysis);
  if (!write_report(analysis)) return 1;
  if (!save_history(analysis.stats)) return 1;
  return 0;
}

}  // namespace vostrel
