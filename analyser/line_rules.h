// The rules of an activity log line, written once for the run's scanner and for the
// reference it is tested against.
#pragma once

#include <cstddef>

#include "store/config.h"

namespace vostrel {

// A log is read in pieces of at most this many characters, the newline counted: a longer line
// comes as several pieces, each classified as a line of its own.
constexpr size_t kPiece = 99;

// A Ctrl-Z ends a log: nothing after it is read.
constexpr char kCtrlZ = '\x1A';

// A byte no text log holds: 0x00 to 0x1F other than CR, LF, tab and Ctrl-Z. Counted so that a
// file of other data is not taken for a log without a word.
constexpr bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != kCtrlZ;
}

// False for a slot filled from an empty or blank-only protocol line. Such a slot keeps its
// place (the columns of the history do not move) but matches no transfer: its name, one blank
// or a few, would otherwise stand in almost every transfer line.
inline bool has_protocol_name(const ProtocolSlot& slot) {
  return slot.prefixed_name.find_first_not_of(' ') != std::string::npos;
}

}  // namespace vostrel
