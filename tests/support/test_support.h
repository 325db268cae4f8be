// What every test binary shares: a scoped temporary directory, running a built program with a
// time limit, whole-file reading and writing, the check that output holds only the programs' own
// control bytes, and the counts the tests rely on.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vostrel::test_support {

// The editor's pages hold 198 numbers; Enter on each walks a whole run.
constexpr int kEditorFields = 198;

// A fresh directory under the system's temporary directory, removed with all its contents
// when the object ends; any process still working in it is killed first.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // throws when the file is missing
  bool exists(const std::string& name) const;
  // Names in the directory, sorted, without "." and "..".
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// Makes dir the current directory for the life of the object.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Whole file contents, or throws.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

struct RunResult {
  int status = -1;      // exit status, or 128 + signal number when killed by a signal
  std::string out;      // standard output
  std::string err;      // standard error
  bool killed = false;  // ran over its time limit
};

// How long a run may take before it is killed (status 137, a note at the end of err).
constexpr int kRunLimitSeconds = 240;

// Runs argv (argv[0] looked up in PATH) in directory with stdin_bytes on standard input (then
// closed); standard output and error are pipes. Killed after limit_seconds.
RunResult run_command(const std::vector<std::string>& argv, const std::string& directory,
                      const std::string& stdin_bytes = "", int limit_seconds = kRunLimitSeconds);

// Runs program in directory with stdin_bytes on standard input (then closed); standard
// output and error are pipes, so neither is a terminal. argv_prefix comes before the program
// on the command line (for example {"prlimit", "--fsize=2000"}).
RunResult run_program(const std::string& program, const std::string& directory,
                      const std::string& stdin_bytes = "",
                      const std::vector<std::string>& argv_prefix = {});

// A program started by start_program and not yet waited for. Its standard input stays open
// until finish_program, so a program that reads it waits there meanwhile.
struct StartedProgram {
  pid_t pid = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// Starts program as run_program does and returns at once.
StartedProgram start_program(const std::string& program, const std::string& directory,
                             const std::vector<std::string>& argv_prefix = {});

// Starts argv as run_command does and returns at once.
StartedProgram start_command(const std::vector<std::string>& argv, const std::string& directory);

// Runs program as run_program does, but started with an empty argument vector, not even its
// own name, as execve allows. (Linux from 5.18 on hands such a program one empty argument
// instead: argc is then 1 and argv[0] "".)
RunResult run_without_arguments(const std::string& program, const std::string& directory,
                                const std::string& stdin_bytes = "");

// Feeds stdin_bytes to a started program, closes its standard input, collects its output
// and waits for it to end, killing it after limit_seconds.
RunResult finish_program(StartedProgram& started, const std::string& stdin_bytes = "",
                         int limit_seconds = kRunLimitSeconds);

// Puts fd onto another descriptor for the life of the object. Nothing may be asserted
// while standard output is redirected, so the tests gather results first.
class Redirect {
 public:
  Redirect(int fd, int to);
  ~Redirect();
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int fd_;
  int saved_;
};

// A pseudo-terminal that stands in for the sysop's terminal; slave is -1 when none could be
// had.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  // What the programs wrote to the slave, read until want bytes came or two seconds passed
  // without any (the pty may hand the bytes over in more than one read on a busy machine).
  std::string read(size_t want) const;
};

// What may reach the terminal: screen clearing, cursor placing on the 80x25 screen, line ends,
// the bell and printable UTF-8. Returns where anything else starts, or "".
std::string stray_output(const std::string& out);

}  // namespace vostrel::test_support
