// Running the built programs in a scratch directory and reading back what they left.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace vostrel::e2e {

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

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number when killed by a signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// How long a run may take before it is killed (status 137, a note at the end of err).
constexpr int kRunLimitSeconds = 240;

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

// Feeds stdin_bytes to a started program, closes its standard input, collects its output
// and waits for it to end.
RunResult finish_program(StartedProgram& started, const std::string& stdin_bytes = "");

// Whole file contents, or throws.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// "Created on dd/mm/yyyy at hh:mm" for a moment of the local clock, as the header boxes of
// the report and of the editor's pages show the run's one clock reading.
std::string created_on(std::time_t when);

// text with every "Created on dd/mm/yyyy at hh:mm" in it replaced by created: the programs
// take the real clock, so two runs, or a run and a file written by hand, are compared this way.
std::string with_created(const std::string& text, const std::string& created);

}  // namespace vostrel::e2e
