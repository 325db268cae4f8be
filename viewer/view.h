// One run of vostview: where the display file comes from, and the three ways of showing it.
#pragma once

#include <string>

#include "viewer/args.h"

namespace vostrel {

// A display file larger than this is refused: the board's own are a few kilobytes.
constexpr size_t kMaxDisplayFile = 4 << 20;

// The path of the report that the board in dir names: line 2 of its vostrel.cfg (found in
// any letter case), relative to dir unless absolute. False with one line in *err when the
// file cannot be read or names no report.
bool board_report_path(const std::string& dir, std::string* path, std::string* err);

// The display file's text as the board reads it: CRs dropped, nothing from a Ctrl-Z on.
bool read_display_file(const std::string& path, std::string* text, std::string* err);

// Not on a terminal (or --ansi): every screen's rows as UTF-8 lines, trailing blanks dropped,
// rows that scrolled or were cleared away included, a form feed before each screen after the
// first; with colours, SGR sequences.
std::string display_text(const std::string& text, bool colours);

// Runs a parsed command line to its end; returns the exit status. Every failure is one line
// on standard error.
int run_viewer(const ViewArgs& args);

}  // namespace vostrel
