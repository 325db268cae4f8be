// The words of every message a program gives about a board. A sysop reads vostrel's and
// vostedit's messages in cron mail or the journal, where nothing shows the directory a run
// worked in, and one machine may keep several boards: so every line about a board begins with
// the board's directory, "/home/bbs/board: Cannot open output file :VOSTREL.CFG.". The rest of
// the line is the message as it always read, so a script drops the prefix and matches it as
// before.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

// directory ("." for the current one) made absolute when it can be had, as messages and
// vostrel --check show the board.
std::string absolute_directory(const std::string& directory);

// message (one line, no newline) as a program prints it about the board in board_directory
// (as absolute_directory shows it): "<board_directory>: <message>", control bytes of the
// directory shown as "?" so that the line stays one line.
std::string about_board(const std::string& board_directory, std::string_view message);

// Each line of lines (each ended by a newline) worded by about_board, each with its newline.
std::string about_board_lines(const std::string& board_directory, std::string_view lines);

}  // namespace vostrel
