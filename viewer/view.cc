#include "viewer/view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "console/cp437.h"
#include "console/posix_io.h"
#include "console/terminal.h"
#include "store/atomic_file.h"
#include "store/board.h"
#include "store/board_files.h"
#include "store/config.h"
#include "store/dos_text.h"
#include "store/paths.h"
#include "store/whole_file.h"
#include "viewer/html.h"
#include "viewer/picture.h"
#include "viewer/play_display.h"
#include "viewer/render.h"

namespace vostrel {
namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// A published file that cannot be made or written is said alike, with the system's reason.
SaveWords cannot_write(const std::string& name) {
  return SaveWords{"cannot write " + name, "cannot write " + name, true};
}

// Reads a whole regular file (or what a link leads to) of at most limit bytes. Opened without
// waiting, so a FIFO is refused at once instead of waiting for a writer.
bool read_whole(const std::string& path, size_t limit, std::string* bytes, std::string* err) {
  struct stat st;
  const int fd = open_regular_file(AT_FDCWD, path, &st);
  if (fd < 0) {
    // A directory fails as its read would; a FIFO, a device or a socket is no display file.
    const int error = errno;
    *err = error == EINVAL   ? path + " is not a regular file"
           : error == EISDIR ? "cannot read " + path + ": " + reason(EISDIR)
                             : "cannot open " + path + ": " + reason(error);
    return false;
  }
  std::string why;
  const bool read = read_whole_descriptor(fd, limit, bytes, &why);
  const int error = errno;
  close(fd);
  if (!read) {
    *err = error == EFBIG ? path + " is too large for a display file (over " +
                                std::to_string(limit >> 20) + " MiB)"
                          : "cannot read " + path + ": " + why;
  }
  return read;
}

// The pipe's text, handed on as the screens go by.
class TextWriter {
 public:
  TextWriter(bool colours, const Sink& sink) : colours_(colours), writer_(sink) {}

  void row(const CellRow& row) {
    begin();
    line(row);
    writer_.pass_on();
  }

  bool frame(const Frame& frame) {
    begin();
    const int used = frame.rows_used();
    for (int r = 0; r < used; ++r) line(frame.rows[static_cast<size_t>(r)]);
    ++screens_;
    begun_ = false;
    return writer_.pass_on();
  }

  bool end() { return writer_.end(); }

 private:
  // The form feed goes before anything of a screen after the first.
  void begin() {
    if (screens_ > 0 && !begun_) *writer_.buffer() += '\f';
    begun_ = true;
  }

  void line(const CellRow& row) {
    append_row_text(row, colours_, writer_.buffer());
    *writer_.buffer() += '\n';
  }

  bool colours_;
  BlockWriter writer_;
  int screens_ = 0;
  bool begun_ = false;
};

// Runs write with standard output as its sink; a failed write is the one line.
int to_standard_output(const std::function<bool(const Sink&)>& write) {
  int error = 0;
  const Sink out = [&](std::string_view bytes) {
    if (write_all(STDOUT_FILENO, bytes)) return true;
    error = errno;
    return false;
  };
  if (!write(out)) {
    std::fprintf(stderr, "vostview: cannot write standard output: %s\n", reason(error).c_str());
    return 1;
  }
  return 0;
}

int write_text(const std::string& text, bool colours) {
  return to_standard_output(
      [&](const Sink& out) { return write_display_text(text, colours, out); });
}

// Published files are replaced as directory entries: a web directory is a place others may
// write to, and a link planted there is replaced, never written through.
int write_pictures(const std::string& text, const std::string& prefix) {
  int number = 0;
  int status = 0;
  play_display(text, {{}, [&](const Frame& frame) {
                        const std::string name = picture_name(prefix, ++number);
                        std::string png;
                        std::string err;
                        if (!screen_picture(frame, &png, &err)) {
                          std::fprintf(stderr, "vostview: %s: %s\n", name.c_str(), err.c_str());
                          status = 1;
                          return false;
                        }
                        if (!replace_file(name, png, cannot_write(name), &err, Devices::kRefuse,
                                          Links::kReplaceEntry)) {
                          std::fprintf(stderr, "vostview: %s\n", err.c_str());
                          status = 1;
                          return false;
                        }
                        std::printf("%s\n", name.c_str());
                        std::fflush(stdout);
                        return true;
                      }});
  return status;
}

}  // namespace

// The page at page, replaced whole (a link standing there is replaced, never written
// through), or on standard output for "" and "-"; write hands the bytes to its sink.
int write_web_page(const std::string& page, const std::function<bool(const Sink&)>& write) {
  if (page.empty() || page == "-") return to_standard_output(write);
  PreparedFile file;
  std::string err;
  bool written = file.start(page, cannot_write(page), &err, Devices::kWrite, Links::kReplaceEntry);
  if (written) {
    write([&](std::string_view block) {
      written = file.append(block, &err);
      return written;
    });
  }
  if (!written || !file.finish(&err) || !file.commit(&err)) {
    std::fprintf(stderr, "vostview: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

namespace {

int write_page(const std::string& text, const std::string& title, const std::string& page,
               const std::string& link) {
  return write_web_page(page,
                        [&](const Sink& out) { return write_html_page(text, title, out, link); });
}

// NO_COLOR, when set and not empty, asks for no colours (no-color.org).
bool colours_wanted() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || no_color[0] == '\0';
}

bool ends_show(int key) {
  return key == 'q' || key == 'Q' || key == kKeyEscape;
}

// Whether a program of that name is in one of PATH's directories.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    size_t colon = dirs.find(':', from);
    if (colon == std::string::npos) colon = dirs.size();
    std::string candidate = colon > from ? dirs.substr(from, colon - from) : ".";
    candidate.append("/").append(program);
    if (access(candidate.c_str(), X_OK) == 0) return true;
    from = colon + 1;
  }
  return false;
}

// Shows what write writes through the pager as man and git do: PAGER when set (empty: none),
// else less when installed, with LESS=FRX when LESS is not set, so that text that fits on the
// terminal is written and left there without a key, and longer text is paged. Without a pager
// the bytes go to standard output as they are.
int through_pager(const std::function<bool(const Sink&)>& write) {
  const char* asked = std::getenv("PAGER");
  const std::string pager = asked != nullptr ? asked : on_path("less") ? "less" : "";
  if (pager.empty()) return to_standard_output(write);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return to_standard_output(write);
  // Ctrl-C and Ctrl-\ belong to the pager while it runs; a pager quit early closes the pipe.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved[3];
  const int kept[3] = {SIGINT, SIGQUIT, SIGPIPE};
  for (int i = 0; i < 3; ++i) sigaction(kept[i], &ignore, &saved[i]);
  const pid_t child = fork();
  if (child == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) std::signal(sig, SIG_DFL);
    dup2(pipe_fds[0], STDIN_FILENO);
    if (std::getenv("LESS") == nullptr) setenv("LESS", "FRX", 1);
    execl("/bin/sh", "sh", "-c", pager.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[0]);
  int status = 0;
  if (child > 0) {
    // A pager quit before the end stops taking the bytes, which ends the writing: not a fault.
    write([&](std::string_view bytes) { return write_all(pipe_fds[1], bytes); });
    close(pipe_fds[1]);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    close(pipe_fds[1]);
  }
  for (int i = 0; i < 3; ++i) sigaction(kept[i], &saved[i], nullptr);
  if (child < 0) return to_standard_output(write);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "vostview: the pager \"%s\" failed\n", pager.c_str());
    return 1;
  }
  return 0;
}

// plain is what a terminal smaller than the screens gets: the text itself, or for text that
// vostview made, the same rows unpaged.
int show_on_terminal(const std::string& text, const std::string& plain) {
  const TerminalSize size = stdout_terminal_size();
  if (!terminal_too_small("vostview", size).empty()) {
    // The screens do not fit: the text as a pipe gets it, with the reason on its first line.
    char why[128];
    std::snprintf(why, sizeof why,
                  "vostview: the terminal is %dx%d, not %dx%d: the screens as plain text\n",
                  size.columns, size.rows, kScreenColumns, kScreenRows);
    return through_pager(
        [&](const Sink& out) { return out(why) && write_display_text(plain, false, out); });
  }
  const bool colours = colours_wanted();
  TerminalConsole console("vostview");
  bool shown = false;       // an empty file leaves the terminal untouched
  bool last_stays = false;  // the file ended without a pause: its last screen stays shown
  try {
    play_display(text, {{}, [&](const Frame& frame) {
                          shown = true;
                          std::string drawn = terminal_screen(frame, colours);
                          if (!frame.paused) {
                            // Below the last row, where the shell's prompt will come.
                            const int below = frame.rows_used() + 1;
                            char cursor[48];
                            std::snprintf(cursor, sizeof cursor, "\x1b[%d;1H%s",
                                          below > kScreenRows ? kScreenRows : below,
                                          below > kScreenRows ? "\r\n" : "");
                            console.show_drawn(drawn + cursor);
                            last_stays = true;
                            return true;
                          }
                          console.show_drawn(drawn + more_prompt_sequence(colours));
                          int key = console.read_key();
                          if (key == kKeyExtended) key = console.read_key() + 256;
                          return !ends_show(key);
                        }});
  } catch (const InputEnded&) {
    // No more keys will come: the show ends as if q had been pressed.
  } catch (const Interrupted& interrupted) {
    console.clear_screen();
    console.restore();
    reraise(interrupted.signal_number);
  }
  if (shown && !last_stays) console.clear_screen();
  console.restore();
  return 0;
}

}  // namespace

bool board_configuration(const std::string& dir, ConfigRecord* config, std::string* path,
                         std::string* err) {
  std::string name;
  if (!find_board_file(dir, kConfigFile, &name, err)) return false;
  *path = dir == "." ? name : dir + "/" + name;
  std::string text;
  if (!read_dos_text(*path, kConfigLimit, &text, err)) {
    *err += " (name the file to show, or run vostview in the board's directory)";
    return false;
  }
  // Only the lines a page uses matter here; a colour line the analyser would refuse does not
  // move them.
  std::string refused;
  parse_configuration(text, ConfigVariant::kAnalyser, config, &refused);
  return true;
}

bool board_report(const std::string& dir, BoardReport* report, std::string* err) {
  ConfigRecord config;
  std::string config_path;
  if (!board_configuration(dir, &config, &config_path, err)) return false;
  const std::string& path = config.report_path;
  if (path.empty()) {
    *err = config_path + " names no report file on its line 2";
    return false;
  }
  report->path = path[0] == '/' || dir == "." ? path : dir + "/" + path;
  report->system_name = config.system_name;
  report->system_name.erase(report->system_name.find_last_not_of(' ') + 1);
  return true;
}

std::string picture_name(const std::string& prefix, int number) {
  struct stat st;
  const bool directory =
      prefix.back() == '/' || (stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  const std::string n = std::to_string(number);
  if (!directory) return prefix + "-" + n + ".png";
  return prefix + (prefix.back() == '/' ? "" : "/") + "screen-" + n + ".png";
}

bool read_display_file(const std::string& path, std::string* text, std::string* err) {
  std::string raw;
  if (!read_whole(path, kMaxDisplayFile, &raw, err)) return false;
  *text = dos_text(raw);
  return true;
}

bool write_display_text(std::string_view text, bool colours, const Sink& sink) {
  TextWriter writer(colours, sink);
  play_display(text, {[&](const CellRow& row) { writer.row(row); },
                      [&](const Frame& frame) { return writer.frame(frame); }});
  return writer.end();
}

std::string display_text(std::string_view text, bool colours) {
  std::string out;
  write_display_text(text, colours, [&](std::string_view block) {
    out += block;
    return true;
  });
  return out;
}

int run_viewer(const ViewArgs& args) {
  BoardReport report{args.file, ""};
  std::string err;
  if (report.path.empty() && !board_report(".", &report, &err)) {
    std::fprintf(stderr, "vostview: %s\n", err.c_str());
    return 1;
  }
  const std::string& path = report.path;
  std::string text;
  if (!read_display_file(path, &text, &err)) {
    std::fprintf(stderr, "vostview: %s\n", err.c_str());
    return 1;
  }
  if (!args.png_prefix.empty()) return write_pictures(text, args.png_prefix);
  if (args.html) {
    // The board's name when it is the board's report, otherwise the file's own name.
    std::string title = "Statistics for " + report.system_name;
    if (report.system_name.empty()) title = "Statistics";
    if (!args.file.empty()) title = to_cp437(base_of(args.file));
    return write_page(text, title, args.html_page, args.link);
  }
  if (args.ansi) return write_text(text, true);
  if (!stdout_is_terminal()) return write_text(text, false);
  return show_on_terminal(text, text);
}

int show_made_text(const std::string& paged, const std::string& plain) {
  if (!stdout_is_terminal()) return write_text(plain, false);
  return show_on_terminal(paged, plain);
}

}  // namespace vostrel
