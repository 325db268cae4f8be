// Keys from standard input as a console reads them: bytes decoded as they come, the rest of an
// escape sequence awaited a moment, and the signals of the terminal guard reported between.
#pragma once

#include <string>
#include <vector>

#include "console/terminal_guard.h"

namespace vostrel {

// What waiting for a key came to.
struct KeyEvent {
  enum class Kind {
    kKey,           // value: the key (a byte, or 0 and then a scan code, as read_key gives)
    kScreenEvent,   // a resize or a stop asked for: take_stop and take_redraw tell which
    kEndingSignal,  // value: the signal, taken from the guard
  };
  Kind kind = Kind::kKey;
  int value = 0;
};

class KeyReader {
 public:
  // The next key, or what came instead. Throws InputEnded when standard input has ended (end
  // of file, or the terminal gone) and no key is left.
  KeyEvent next(TerminalGuard& guard);

 private:
  std::vector<int> pending_keys_;
  std::string pending_bytes_;  // the start of an escape sequence
};

}  // namespace vostrel
