#include "tests/editor_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "editor/run.h"

namespace vostrel::e2e {

namespace fs = std::filesystem;

std::string fixture_history() {
  std::string image(1016, '\0');
  auto put = [&image](size_t offset, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) image[offset + i] = static_cast<char>(value >> (8 * i));
  };
  for (size_t o = 0; o < 672; o += 4) put(o, static_cast<uint32_t>(o / 4 + 1), 4);
  for (size_t o = 672; o < 892; o += 2) put(o, static_cast<uint32_t>((o - 672) / 2 + 500), 2);
  for (size_t o = 892; o < 1016; o += 4) put(o, static_cast<uint32_t>(o / 4 + 1), 4);
  return image;
}

int32_t get32(const std::string& image, size_t offset) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(image[offset + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

void put32(std::string& image, size_t offset, int32_t value) {
  for (size_t i = 0; i < 4; ++i)
    image[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

void set_up_board(const TempDir& dir, bool with_history) {
  dir.write("vostrel.cfg", read_file(std::string(FIXTURES_DIR) + "/editor/vostrel.cfg"));
  if (with_history) dir.write("vostrel.hst", fixture_history());
}

std::string after_banner(const std::string& err) {
  const std::string banner = kEditorBanner;
  if (err.compare(0, banner.size(), banner) != 0) return "<no banner> " + err;
  return err.substr(banner.size());
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::string capture(const std::vector<std::string>& args, int* status) {
  // A tmux client that gets no answer from its server would otherwise wait for good.
  const RunResult r = test_support::run_command(args, ".", "", 60);
  if (r.killed) throw std::runtime_error(args[0] + " gave no answer within 60 s");
  if (status) *status = r.status;
  return r.out;
}

std::string quoted(const std::string& s) {
  std::string word = "'";
  for (char c : s) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

bool tmux_missing() {
  int status = -1;
  try {
    capture({"tmux", "-V"}, &status);
  } catch (const std::exception&) {
    return true;
  }
  return status != 0;
}

pid_t program_pid(const TempDir& dir, const std::string& program) {
  const fs::path bin = fs::canonical(program);
  const fs::path cwd = fs::canonical(dir.path());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) != bin || ec) continue;
    if (fs::read_symlink(entry.path() / "cwd", ec) != cwd || ec) continue;
    return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

Tmux::Tmux(const TempDir& dir, int columns, int rows, const std::string& inner,
           const std::vector<std::string>& command)
    : dir_(dir), socket_(dir.file(".tmux")) {
  // The inner shell gives the editor its standard error file and becomes the editor, so that
  // the outer shell's own notes ("Terminated") stay out of that file.
  std::string editor = "sh -c " + quoted(inner + "; exec \"$0\" \"$@\" 2> .stderr");
  if (command.empty()) editor += " " + quoted(VOSTEDIT_BIN);
  for (const auto& word : command) editor += " " + quoted(word);
  const std::string script = "trap : INT QUIT; stty -g > .stty_before; " + editor +
                             "; echo $? > .status_part; stty -g > .stty_after;"
                             " mv .status_part .status; exec sleep 600";
  start_server();
  tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows),
        "-c", dir.path(), "sh", "-c", script});
}

Tmux::~Tmux() {
  try {
    tmux({"kill-server"});
  } catch (const std::exception&) {
    // The test directory's sweep ends whatever the server left running.
  }
  end_server();
}

namespace {

// Whether a server listens on the socket at path.
bool accepts(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    close(fd);
    return false;
  }
  path.copy(address.sun_path, path.size());
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

void Tmux::start_server() {
  // The server runs in the foreground as this test's child (-D) instead of as a daemon in a
  // session of its own: whoever ends what a run of the tests left running (CI ends each stage's
  // session) finds it there, and a test killed for its time takes the server, and so its panes,
  // with it.
  std::vector<std::string> words = {"tmux", "-D", "-S", socket_, "-f", "/dev/null"};
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  server_ = fork();
  if (server_ < 0) throw std::runtime_error("cannot start tmux");
  if (server_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // A client that found no server listening would start a daemon of its own.
  if (!wait_until([&] { return accepts(socket_); }, 10000)) {
    end_server();
    throw std::runtime_error("the tmux server did not start within 10 s");
  }
}

void Tmux::end_server() {
  if (server_ <= 0) return;
  int status = 0;
  if (!wait_until([&] { return waitpid(server_, &status, WNOHANG) == server_; }, 10000)) {
    kill(server_, SIGKILL);
    waitpid(server_, &status, 0);
  }
  server_ = -1;
}

std::string Tmux::tmux(std::vector<std::string> args) {
  // A server of its own, whose socket goes with the test's directory.
  args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
  return capture(args);
}

void Tmux::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e", "--"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void Tmux::bytes(const std::string& raw) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
  for (char c : raw) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    args.push_back(hex);
  }
  tmux(args);
}

void Tmux::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string Tmux::pane_size() {
  return tmux({"display-message", "-p", "-t", "e2e", "#{pane_width}x#{pane_height}"});
}

std::vector<std::string> Tmux::screen() {
  const std::string text = tmux({"capture-pane", "-p", "-t", "e2e"});
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    rows.push_back(text.substr(start, nl - start));
  for (auto& r : rows) r.erase(r.find_last_not_of(' ') + 1);
  return rows;
}

::testing::AssertionResult Tmux::screen_shows(const std::string& text) {
  const bool shown = wait_until([&] {
    for (const auto& row : screen())
      if (row.find(text) != std::string::npos) return true;
    return false;
  });
  if (shown) return ::testing::AssertionSuccess();
  // What was there instead, and what the editor said, so that a failure explains itself.
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "\"" << text << "\" not on the screen:\n";
  for (const auto& row : screen()) failure << "|" << row << "\n";
  failure << "editor " << (editor_pid(dir_) > 0 ? "running" : "not running")
          << ", standard error: " << err();
  if (dir_.exists(".status")) failure << ", exit status " << dir_.read(".status");
  return failure;
}

std::string Tmux::cursor() {
  return tmux({"display-message", "-p", "-t", "e2e", "#{cursor_x},#{cursor_y}"});
}

int Tmux::wait_status() {
  if (!wait_until([&] { return dir_.exists(".status"); })) return -1;
  return std::stoi(dir_.read(".status"));
}

bool Tmux::terminal_restored() {
  return dir_.read(".stty_before") == dir_.read(".stty_after");
}

std::string Tmux::err() {
  return dir_.exists(".stderr") ? dir_.read(".stderr") : "<none>";
}

}  // namespace vostrel::e2e
