// Helpers for driving vostedit end to end: a recognisable history, the banner, and the editor
// in a real terminal (a tmux pane of its own server).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e_util.h"

namespace vostrel::e2e {

// Generous for a loaded two-core machine under the sanitizers; every wait polls.
constexpr int kWaitMs = 40000;

// A history in which every counter is different and small: the int32 at offset o holds
// o / 4 + 1, the int16 sample count at offset o holds (o - 672) / 2 + 500, so a field moved
// or lost shows.
std::string fixture_history();
int32_t get32(const std::string& image, size_t offset);
void put32(std::string& image, size_t offset, int32_t value);

// A board directory with the editor's configuration and, unless told otherwise, the fixture
// history.
void set_up_board(const TempDir& dir, bool with_history = true);

// What the editor wrote to standard error after its banner, or "<no banner> ..." when the
// banner is not there.
std::string after_banner(const std::string& err);

bool wait_until(const std::function<bool()>& done, int timeout_ms = kWaitMs);

// Runs argv with standard error discarded; returns its standard output, and the exit status
// in *status.
std::string capture(const std::vector<std::string>& args, int* status = nullptr);

// One word for sh, whatever s holds.
std::string quoted(const std::string& s);

bool tmux_missing();

// The process of the built program bin running in dir, or -1.
pid_t program_pid(const TempDir& dir, const std::string& bin);
inline pid_t editor_pid(const TempDir& dir) {
  return program_pid(dir, VOSTEDIT_BIN);
}

// vostedit in a tmux pane of its own server, at a chosen size. The pane's shell notes the
// terminal settings before and after the run and the exit status, then stays, so the screen
// can still be read. inner runs in the shell that becomes the editor, just before it does
// (there "$0" is the first word of the command). command, when given, is the program and its
// arguments that run instead of the editor (vostview).
class Tmux {
 public:
  explicit Tmux(const TempDir& dir, int columns = 80, int rows = 25, const std::string& inner = ":",
                const std::vector<std::string>& command = {});
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string tmux(std::vector<std::string> args);
  // Keys by tmux's names ("Enter", "DC", "C-c", "7").
  void keys(const std::vector<std::string>& names);
  // Bytes as they would come from the keyboard, one hexadecimal key each.
  void bytes(const std::string& raw);
  void resize(int columns, int rows);
  std::string pane_size();
  // The rows of the pane, trailing blanks removed.
  std::vector<std::string> screen();
  // Waits for text on some row; on failure the message shows the screen as it was.
  ::testing::AssertionResult screen_shows(const std::string& text);
  // 0-based "column,row" of the cursor.
  std::string cursor();
  // The exit status once the run has ended, or -1.
  int wait_status();
  bool terminal_restored();
  std::string err();

 private:
  void start_server();
  // Waits for the server to end (kill-server), killing it after 10 s.
  void end_server();

  const TempDir& dir_;
  std::string socket_;
  pid_t server_ = -1;
};

}  // namespace vostrel::e2e
