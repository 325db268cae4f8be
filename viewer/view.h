// One run of vostview: where the display file comes from, and the three ways of showing it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/config.h"
#include "viewer/args.h"
#include "viewer/output_blocks.h"

namespace vostrel {

// A display file larger than this is refused: the board's own are a few kilobytes.
constexpr size_t kMaxDisplayFile = 4 << 20;

struct BoardReport {
  std::string path;         // line 2 of vostrel.cfg, relative to the board's directory
  std::string system_name;  // line 1, code page 437, trailing blanks dropped
};

// The report that the board in dir names: line 2 of its vostrel.cfg (found in any letter
// case), relative to dir unless absolute, and the board's name. False with one line in *err
// when the file cannot be read (or is not a regular file) or names no report.
bool board_report(const std::string& dir, BoardReport* report, std::string* err);

// The board's vostrel.cfg in dir (found in any letter case) as the analyser reads it, and
// its path. False with one line in *err when it cannot be read.
bool board_configuration(const std::string& dir, ConfigRecord* config, std::string* path,
                         std::string* err);

// Writes a web page to page, replaced whole (a link standing under its name is replaced,
// never written through), or to standard output when page is "" or "-"; write hands the
// page's bytes to its sink. Returns the exit status; a failure is one line on standard error.
int write_web_page(const std::string& page, const std::function<bool(const Sink&)>& write);

// The names --png PREFIX gives the pictures: PREFIX-N.png, or DIR/screen-N.png when PREFIX
// ends in "/" or names an existing directory.
std::string picture_name(const std::string& prefix, int number);

// The display file's text as the board reads it: CRs dropped, nothing from a Ctrl-Z on. A
// FIFO, a device or a socket is refused at once ("PATH is not a regular file"), a file over
// kMaxDisplayFile too; a link is followed.
bool read_display_file(const std::string& path, std::string* text, std::string* err);

// Not on a terminal (or --ansi): every screen's rows as UTF-8 lines, trailing blanks dropped,
// rows that scrolled or were cleared away included, a form feed before each screen after the
// first; with colours, SGR sequences.
std::string display_text(std::string_view text, bool colours);
// The same text handed to sink as it is made, never held whole. False when sink refused a
// block; it is asked for no more after that.
bool write_display_text(std::string_view text, bool colours, const Sink& sink);

// Runs a parsed command line to its end; returns the exit status. Every failure is one line
// on standard error.
int run_viewer(const ViewArgs& args);

// Shows display text that vostview made itself (the trend's table) as a display file is
// shown: paged on a terminal of at least 80x25, otherwise plain, the same rows without pauses
// (without colours, through the pager on a smaller terminal). Returns the exit status.
int show_made_text(const std::string& paged, const std::string& plain);

}  // namespace vostrel
