// What the end-to-end tests share beyond the test support: the clock in the header boxes, the
// usual board configuration and running a program with arguments.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Set when the tests (and so the programs) are built with AddressSanitizer, whose runtime
// cannot live under a small address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define VOSTREL_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOSTREL_ADDRESS_SANITIZED 1
#endif
#endif

namespace vostrel::e2e {

using test_support::finish_program;
using test_support::kEditorFields;
using test_support::kRunLimitSeconds;
using test_support::read_file;
using test_support::run_program;
using test_support::RunResult;
using test_support::start_program;
using test_support::StartedProgram;
using test_support::stray_output;
using test_support::TempDir;
using test_support::write_file;

// The configuration of most boards under test: the report STATS.BBS, background 1, frame 11,
// title 14, label 7, value 15, and the protocols Xmodem, Ymodem and Zmodem.
inline constexpr char kThreeProtocolConfig[] =
    "Test Board\r\nSTATS.BBS\r\n1\r\n11\r\n14\r\n7\r\n15\r\nXmodem\r\nYmodem\r\nZmodem\r\n";

// Runs program with args in dir, input on its standard input (then closed).
RunResult run(const char* program, const TempDir& dir, const std::vector<std::string>& args,
              const std::string& input = "");

// Whether out holds line as a whole line of its own.
bool has_line(const std::string& out, const std::string& line);

// "Created on dd/mm/yyyy at hh:mm" for a moment of the local clock, as the header boxes of
// the report and of the editor's pages show the run's one clock reading.
std::string created_on(std::time_t when);

// text with every "Created on dd/mm/yyyy at hh:mm" in it replaced by created: the programs
// take the real clock, so two runs, or a run and a file written by hand, are compared this way.
std::string with_created(const std::string& text, const std::string& created);

// What a program says on standard error about the board in dir: each line of lines (each ended
// by a newline) after the board's directory, as the program finds it (its real path), and ": ".
std::string on_board(const TempDir& dir, const std::string& lines);
// The same for the board in directory.
std::string on_board(const std::string& directory, const std::string& lines);

// The least limit of address space (ulimit -v, in kilobytes, found to a megabyte between 8 MiB
// and 1 GiB) under which succeeds(kilobytes) holds: what a program and its libraries take on
// this machine, for the tests of memory that cannot be had. 0 when even 1 GiB is not enough.
long least_address_space(const std::function<bool(long)>& succeeds);

// Every entry of a directory, hidden ones too, with its bytes: what a run must leave alone.
std::map<std::string, std::string> snapshot(const TempDir& dir);

// The sample board of examples/board (configuration and logs) copied into dir.
void copy_sample_board(const TempDir& dir);

}  // namespace vostrel::e2e
