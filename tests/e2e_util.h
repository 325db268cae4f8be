// What the end-to-end tests share beyond the test support: the clock in the header boxes.
#pragma once

#include <ctime>
#include <map>
#include <string>

#include "tests/support/test_support.h"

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

// "Created on dd/mm/yyyy at hh:mm" for a moment of the local clock, as the header boxes of
// the report and of the editor's pages show the run's one clock reading.
std::string created_on(std::time_t when);

// text with every "Created on dd/mm/yyyy at hh:mm" in it replaced by created: the programs
// take the real clock, so two runs, or a run and a file written by hand, are compared this way.
std::string with_created(const std::string& text, const std::string& created);

// Every entry of a directory, hidden ones too, with its bytes: what a run must leave alone.
std::map<std::string, std::string> snapshot(const TempDir& dir);

// The sample board of examples/board (configuration and logs) copied into dir.
void copy_sample_board(const TempDir& dir);

}  // namespace vostrel::e2e
