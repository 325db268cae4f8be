#include "console/key_reader.h"

#include <errno.h>
#include <unistd.h>

#include "console/console.h"
#include "console/keys.h"

namespace vostrel {
namespace {

// How long the bytes of an escape sequence may trail its ESC; a lone Escape waits this long.
constexpr int kEscapeDelayMs = 50;

void decode_pending(std::string* bytes, std::vector<int>* keys, bool at_end) {
  const KeyDecode decoded = decode_keys(*bytes, at_end);
  keys->insert(keys->end(), decoded.keys.begin(), decoded.keys.end());
  bytes->erase(0, decoded.consumed);
}

// A signal ended the wait: one that ends the run, or one for the screen.
KeyEvent signal_event(TerminalGuard& guard) {
  const int sig = guard.take_ending_signal();
  if (sig != 0) return {KeyEvent::Kind::kEndingSignal, sig};
  return {KeyEvent::Kind::kScreenEvent, 0};
}

}  // namespace

KeyEvent KeyReader::next(TerminalGuard& guard) {
  for (;;) {
    if (!pending_keys_.empty()) {
      const int key = pending_keys_.front();
      pending_keys_.erase(pending_keys_.begin());
      return {KeyEvent::Kind::kKey, key};
    }
    // Bytes left over are the start of an escape sequence; the rest of it comes at once or
    // not at all.
    const TerminalGuard::Wait wait =
        guard.wait_for_input(pending_bytes_.empty() ? -1 : kEscapeDelayMs);
    if (wait == TerminalGuard::Wait::kSignal) return signal_event(guard);
    if (wait == TerminalGuard::Wait::kTimeout) {
      decode_pending(&pending_bytes_, &pending_keys_, true);
      continue;
    }
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      pending_bytes_.append(buffer, static_cast<size_t>(got));
      decode_pending(&pending_bytes_, &pending_keys_, false);
      continue;
    }
    if (got < 0 && errno == EINTR) return signal_event(guard);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // End of file, or the terminal is gone (EIO): what is left is all there will be.
    decode_pending(&pending_bytes_, &pending_keys_, true);
    if (pending_keys_.empty()) throw InputEnded{};
  }
}

}  // namespace vostrel
