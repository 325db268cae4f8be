/*
 * Gives tests scoped resources and a way to run a program and collect what it did. Each run goes
 * through start, which wires three pipes to a spawned child, and then finish_program, which feeds
 * and drains those pipes, enforces the time limit and reaps the child. The StartedProgram between
 * the two owns the child's pid and the parent's pipe ends until finish_program takes them over.
 * The scoped types acquire in their constructors and undo it in their destructors, so their
 * lifetimes must nest. Much of the state touched belongs to the whole process: the working
 * directory, the descriptors and the SIGPIPE setting.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vostrel::test_support {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so it needs a writable string, and path_ is taken after
  // the call.
  std::string templ = (std::filesystem::temp_directory_path() / "vostrel-e2e-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

namespace {

// The processes whose working directory is dir or below it.
std::vector<pid_t> processes_in(const std::string& dir) {
  std::vector<pid_t> found;
  std::error_code ec;
  // With an error code the iterator becomes the end iterator on failure, so an unreadable /proc
  // ends the loop without throwing.
  for (auto it = std::filesystem::directory_iterator("/proc", ec);
       it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Process directories are named by digits alone; skipping names such as "self" also keeps
    // std::stol below from throwing.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    const std::string cwd = std::filesystem::read_symlink(it->path() / "cwd", link_ec).string();
    // The link cannot be read once the process has gone, or when it belongs to another user; such
    // entries are passed over.
    if (link_ec) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    // The test itself may stand in the directory, through InDirectory, and must not be killed by
    // its own cleanup.
    if (pid == getpid()) continue;
    // The added slash keeps siblings out: for /tmp/a, the directory /tmp/a/b matches and /tmp/ab
    // does not.
    if (cwd == dir || cwd.compare(0, dir.size() + 1, dir + "/") == 0) found.push_back(pid);
  }
  return found;
}

}  // namespace

TempDir::~TempDir() {
  // Nothing a test started may outlive it: a program left running (a hung editor, a pane's
  // shell) would hold a processor and keep whoever waits for the test's output waiting.
  for (int round = 0; round < 50; ++round) {
    // Scanned afresh each round, because a killed process takes a moment to go and may have
    // started another meanwhile. Fifty rounds of 20 ms bound the wait to about a second plus the
    // scans.
    const std::vector<pid_t> left = processes_in(path_);
    if (left.empty()) break;
    for (pid_t pid : left) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, and so does the permission change, so links are excluded to
    // leave their targets alone. The permission is added before increment descends into the
    // directory.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  write_file(file(name), bytes);
}

std::string TempDir::read(const std::string& name) const {
  return read_file(file(name));
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ec;
  // symlink_status looks at the name itself, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(file(name), ec));
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    found.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
  std::sort(found.begin(), found.end());
  return found;
}

// previous_ is initialised before the body changes directory, so it holds the place to return to.
InDirectory::InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // For an empty file this insertion sets the fail bit on s, yet str() still returns "", so an
  // empty file does not throw.
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

RunResult run_program(const std::string& program, const std::string& directory,
                      const std::string& stdin_bytes, const std::vector<std::string>& argv_prefix) {
  StartedProgram started = start_program(program, directory, argv_prefix);
  return finish_program(started, stdin_bytes);
}

RunResult run_command(const std::vector<std::string>& argv, const std::string& directory,
                      const std::string& stdin_bytes, int limit_seconds) {
  StartedProgram started = start_command(argv, directory);
  return finish_program(started, stdin_bytes, limit_seconds);
}

StartedProgram start_program(const std::string& program, const std::string& directory,
                             const std::vector<std::string>& argv_prefix) {
  // The prefix's first word becomes the program started: {"prlimit", "--fsize=2000"} gives prlimit
  // --fsize=2000 program.
  std::vector<std::string> args = argv_prefix;
  args.push_back(program);
  return start_command(args, directory);
}

namespace {

// Starts program (looked up in PATH when lookup is set) with the arguments argv, which may be
// empty.
StartedProgram start(const std::string& program, std::vector<std::string> args,
                     const std::string& directory, bool lookup) {
  // A program that exits without reading all of its input must not kill the test.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec, so that a program started meanwhile does not hold another one's pipes open.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe");

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // These pointers lead into args, the function's own copy, which must stay unchanged until the
  // spawn. Empty args leave just the terminating null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made by dup2 lack close-on-exec, so they survive into the program. Actions run
  // in the order added, so the duplicates must come before the closes.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  // Only the child changes directory; the test's own stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  pid_t pid;
  int rc = lookup ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                  : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held a write end itself, finish_program would
  // never see end of file on the outputs.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  return StartedProgram{pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

}  // namespace

StartedProgram start_command(const std::vector<std::string>& command,
                             const std::string& directory) {
  // command must hold at least the program's name, as front() on an empty vector is undefined.
  return start(command.front(), command, directory, true);
}

RunResult run_without_arguments(const std::string& program, const std::string& directory,
                                const std::string& stdin_bytes) {
  StartedProgram started = start(program, {}, directory, false);
  return finish_program(started, stdin_bytes);
}

RunResult finish_program(StartedProgram& started, const std::string& stdin_bytes,
                         int limit_seconds) {
  // Feed stdin and drain both outputs together so that no pipe fills up and blocks.
  RunResult result;
  size_t fed = 0;
  int in_fd = started.stdin_fd;
  // poll promises only some room in the pipe. A blocking write of a large input could stall here
  // while the program stalls on its own full output.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  if (stdin_bytes.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = started.stdout_fd, err_fd = started.stderr_fd;
  // The descriptors now belong to the locals; clearing the fields leaves no stale numbers with the
  // caller.
  started.stdin_fd = started.stdout_fd = started.stderr_fd = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  bool killed = false;
  while (out_fd >= 0 || err_fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      // A run that hangs fails its test instead of stalling the whole suite.
      kill(started.pid, SIGKILL);
      killed = true;
    }
    // poll ignores a negative descriptor and reports no events for it, so closed streams keep
    // their slots and the indexes 0, 1 and 2 stay fixed.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // With 300 ms left it waits 300 ms, with 5000 ms left 1000 ms. After the kill, one silent
    // second ends the loop.
    const int wait_ms = killed ? 1000 : static_cast<int>(std::min<long>(left.count(), 1000));
    const int ready = poll(fds, 3, wait_ms);
    if (ready == 0) {
      // Output still open after the kill: something the program started holds it.
      if (killed) break;
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      // A hang-up alone also leads to a read: bytes may still be in the pipe, and only a read of 0
      // marks its end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == 0 ? out_fd : err_fd) = -1;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(in_fd, stdin_bytes.data() + fed, stdin_bytes.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      // With SIGPIPE ignored, a program that closed its input shows up as a write error; the rest
      // then counts as fed, so the pipe is closed below. EAGAIN and EINTR are tried again.
      if (n < 0 && errno != EAGAIN && errno != EINTR) fed = stdin_bytes.size();
      if (fed == stdin_bytes.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  // Leaving the loop early by break can leave descriptors open, and so can outputs that end before
  // all input is fed.
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  if (killed) {
    char note[96];
    std::snprintf(note, sizeof note, "<killed: still running after %d s>", limit_seconds);
    result.err += note;
    result.killed = true;
  }

  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  started.pid = -1;
  // A run killed by SIGKILL, signal 9, reports 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Redirect::Redirect(int fd, int to) : fd_(fd) {
  // Text buffered earlier is flushed first so that it goes to the old destination; the destructor
  // flushes again before restoring, so text printed meanwhile goes to the new one.
  std::fflush(stdout);
  saved_ = dup(fd);
  dup2(to, fd);
}

Redirect::~Redirect() {
  std::fflush(stdout);
  dup2(saved_, fd_);
  close(saved_);
}

Pty::Pty() {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  // An early return leaves slave at -1, and the destructor still closes a master that was opened.
  // The slave can be opened only after unlockpt.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
  slave = open(ptsname(master), O_RDWR | O_NOCTTY);
}

Pty::~Pty() {
  if (slave >= 0) close(slave);
  if (master >= 0) close(master);
}

std::string Pty::read(size_t want) const {
  std::string shown;
  char buffer[256];
  pollfd ready{master, POLLIN, 0};
  // Each wait gets a fresh two seconds. The result can exceed want, since a read takes up to 256
  // bytes, or fall short after a timeout.
  while (shown.size() < want && poll(&ready, 1, 2000) > 0) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<size_t>(got));
  }
  return shown;
}

std::string stray_output(const std::string& out) {
  static const std::regex cursor("\x1b\\[([0-9]+);([0-9]+)H");
  size_t i = 0;
  while (i < out.size()) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b) {
      if (out.compare(i, 7, "\x1b[H\x1b[2J") == 0) {
        i += 7;
        continue;
      }
      std::smatch m;
      // smatch keeps iterators into the string searched, so rest must be a named object. Twelve
      // bytes hold "ESC[25;80H" and leave at most seven digits to a number, which std::stoi can
      // take.
      const std::string rest = out.substr(i, 12);
      // match_continuous demands a match at the escape byte itself, not further on in rest.
      if (std::regex_search(rest, m, cursor, std::regex_constants::match_continuous)) {
        const int row = std::stoi(m[1]), column = std::stoi(m[2]);
        if (row < 1 || row > 25 || column < 1 || column > 80)
          return "cursor off the screen at byte " + std::to_string(i);
        i += static_cast<size_t>(m.length(0));
        continue;
      }
      return "escape sequence at byte " + std::to_string(i);
    }
    if (c == '\r' || c == '\n' || c == '\a') {
      ++i;
      continue;
    }
    // A tab is reported here too, since the line ends and the bell were let through above.
    if (c < 0x20 || c == 0x7f)
      return "control byte " + std::to_string(c) + " at " + std::to_string(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // A UTF-8 character, and not one of the C1 controls U+0080 to U+009F.
    const size_t extra = (c & 0xE0) == 0xC0   ? 1
                         : (c & 0xF0) == 0xE0 ? 2
                         : (c & 0xF8) == 0xF0 ? 3
                                              : 0;
    // The lead byte sets the length: 0xE2 wants two more, so "\xE2\x95" at the end of the output
    // is bad. A lone continuation byte such as 0x80 gives extra 0.
    if (extra == 0 || i + extra >= out.size()) return "bad UTF-8 at byte " + std::to_string(i);
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80)
        return "bad UTF-8 at byte " + std::to_string(i);
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, passes.
    if (c == 0xC2 && static_cast<unsigned char>(out[i + 1]) < 0xA0)
      return "C1 control at byte " + std::to_string(i);
    i += extra + 1;
  }
  return "";
}

}  // namespace vostrel::test_support
