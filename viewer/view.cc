#include "viewer/view.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/posix_io.h"
#include "console/terminal.h"
#include "store/atomic_file.h"
#include "store/board_files.h"
#include "store/config.h"
#include "store/dos_text.h"
#include "viewer/picture.h"
#include "viewer/render.h"
#include "viewer/screen.h"

namespace vostrel {
namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// Reads a whole file of at most limit bytes.
bool read_whole(const std::string& path, size_t limit, std::string* bytes, std::string* err) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot open " + path + ": " + reason(errno);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read_retrying(fd, buffer, sizeof buffer);
    if (got < 0) {
      *err = "cannot read " + path + ": " + reason(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    if (bytes->size() + static_cast<size_t>(got) > limit) {
      *err =
          path + " is too large for a display file (over " + std::to_string(limit >> 20) + " MiB)";
      close(fd);
      return false;
    }
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

// The pipe's text, gathered as the screens go by.
class TextWriter {
 public:
  explicit TextWriter(bool colours) : colours_(colours) {}

  void row(const ScreenRow& row) {
    begin();
    out_ += to_line(row);
  }

  bool screen(const Screen& screen) {
    begin();
    const int used = screen.rows_used();
    for (int r = 0; r < used; ++r) out_ += to_line(screen.rows[static_cast<size_t>(r)]);
    ++screens_;
    begun_ = false;
    return true;
  }

  const std::string& text() const { return out_; }

 private:
  // The form feed goes before anything of a screen after the first.
  void begin() {
    if (screens_ > 0 && !begun_) out_ += '\f';
    begun_ = true;
  }

  std::string to_line(const ScreenRow& row) const { return row_text(row, colours_) + "\n"; }

  bool colours_;
  std::string out_;
  int screens_ = 0;
  bool begun_ = false;
};

int write_text(const std::string& text, bool colours) {
  if (!write_all(STDOUT_FILENO, display_text(text, colours))) {
    std::fprintf(stderr, "vostview: cannot write standard output: %s\n", reason(errno).c_str());
    return 1;
  }
  return 0;
}

int write_pictures(const std::string& text, const std::string& prefix) {
  int number = 0;
  int status = 0;
  play_display(text, {{}, [&](const Screen& screen) {
                        const std::string name = prefix + "-" + std::to_string(++number) + ".png";
                        std::string png;
                        std::string err;
                        if (!screen_picture(screen, &png, &err)) {
                          std::fprintf(stderr, "vostview: %s: %s\n", name.c_str(), err.c_str());
                          status = 1;
                          return false;
                        }
                        const WriteResult written = replace_file(name, png);
                        if (written.outcome != WriteOutcome::kOk) {
                          std::fprintf(stderr, "vostview: cannot write %s: %s\n", name.c_str(),
                                       reason(written.error).c_str());
                          status = 1;
                          return false;
                        }
                        std::printf("%s\n", name.c_str());
                        std::fflush(stdout);
                        return true;
                      }});
  return status;
}

// NO_COLOR, when set and not empty, asks for no colours (no-color.org).
bool colours_wanted() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || no_color[0] == '\0';
}

bool ends_show(int key) {
  return key == 'q' || key == 'Q' || key == kKeyEscape;
}

int show_on_terminal(const std::string& text) {
  const std::string too_small = terminal_too_small("vostview", stdout_terminal_size());
  if (!too_small.empty()) {
    std::fprintf(stderr, "%s", too_small.c_str());
    return 1;
  }
  const bool colours = colours_wanted();
  TerminalConsole console("vostview");
  bool shown = false;       // an empty file leaves the terminal untouched
  bool last_stays = false;  // the file ended without a pause: its last screen stays shown
  try {
    play_display(text, {{}, [&](const Screen& screen) {
                          shown = true;
                          std::string drawn = terminal_screen(screen, colours);
                          if (!screen.paused) {
                            // Below the last row, where the shell's prompt will come.
                            const int below = screen.rows_used() + 1;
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

bool board_report_path(const std::string& dir, std::string* path, std::string* err) {
  std::string name;
  if (!find_board_file(dir, kConfigFile, &name, err)) return false;
  const std::string config_path = dir == "." ? name : dir + "/" + name;
  std::string raw;
  if (!read_whole(config_path, kMaxDisplayFile, &raw, err)) {
    *err += " (name the file to show, or run vostview in the board's directory)";
    return false;
  }
  // Only line 2 matters here; a colour line the analyser would refuse does not move it.
  const ConfigParse parse = parse_configuration(dos_text(raw), ConfigVariant::kAnalyser);
  const std::string& report = parse.config.report_path;
  if (report.empty()) {
    *err = config_path + " names no report file on its line 2";
    return false;
  }
  *path = report[0] == '/' || dir == "." ? report : dir + "/" + report;
  return true;
}

bool read_display_file(const std::string& path, std::string* text, std::string* err) {
  std::string raw;
  if (!read_whole(path, kMaxDisplayFile, &raw, err)) return false;
  *text = dos_text(raw);
  return true;
}

std::string display_text(const std::string& text, bool colours) {
  TextWriter writer(colours);
  play_display(text, {[&](const ScreenRow& row) { writer.row(row); },
                      [&](const Screen& screen) { return writer.screen(screen); }});
  return writer.text();
}

int run_viewer(const ViewArgs& args) {
  std::string path = args.file;
  std::string err;
  if (path.empty() && !board_report_path(".", &path, &err)) {
    std::fprintf(stderr, "vostview: %s\n", err.c_str());
    return 1;
  }
  std::string text;
  if (!read_display_file(path, &text, &err)) {
    std::fprintf(stderr, "vostview: %s\n", err.c_str());
    return 1;
  }
  if (!args.png_prefix.empty()) return write_pictures(text, args.png_prefix);
  if (args.ansi) return write_text(text, true);
  if (!stdout_is_terminal()) return write_text(text, false);
  return show_on_terminal(text);
}

}  // namespace vostrel
