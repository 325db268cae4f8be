#include "console/keys.h"

#include "console/console.h"

namespace vostrel {
namespace {

constexpr char kEsc = '\x1b';

enum class Scan { kComplete, kUnfinished, kBroken };

struct Sequence {
  Scan state;
  size_t length;  // bytes of the sequence, ESC included (kComplete, kBroken: up to the fault)
};

bool is_csi_parameter(unsigned char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool is_csi_intermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool is_final(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// Measures the sequence that starts with ESC, '[' or 'O' at bytes[start]. ESC [ [ X is the
// Linux console's form of F1 to F5.
Sequence measure(std::string_view bytes, size_t start) {
  size_t i = start + 2;
  if (bytes[start + 1] == '[' && i < bytes.size() && bytes[i] == '[') {
    ++i;
    if (i >= bytes.size()) return {Scan::kUnfinished, 0};
    const auto c = static_cast<unsigned char>(bytes[i]);
    return is_final(c) ? Sequence{Scan::kComplete, i + 1 - start}
                       : Sequence{Scan::kBroken, i - start};
  }
  bool intermediate_seen = false;
  for (; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (is_csi_parameter(c) && !intermediate_seen) continue;
    if (is_csi_intermediate(c)) {
      intermediate_seen = true;
      continue;
    }
    if (is_final(c)) return {Scan::kComplete, i + 1 - start};
    return {Scan::kBroken, i - start};
  }
  return {Scan::kUnfinished, 0};
}

void push_extended(std::vector<int>& keys, int scan) {
  keys.push_back(kKeyExtended);
  keys.push_back(scan);
}

// The few sequences the programs understand; every other one is dropped.
void translate(std::string_view seq, std::vector<int>& keys) {
  if (seq == "\x1b[D" || seq == "\x1bOD") {
    push_extended(keys, kScanLeft);
  } else if (seq == "\x1b[C" || seq == "\x1bOC") {
    push_extended(keys, kScanRight);
  } else if (seq == "\x1b[2~") {
    push_extended(keys, kScanInsert);
  } else if (seq == "\x1b[3~") {
    push_extended(keys, kScanDelete);
  }
}

}  // namespace

KeyDecode decode_keys(std::string_view bytes, bool at_end) {
  KeyDecode result;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == kEsc) {
      if (i + 1 >= bytes.size()) {
        if (!at_end) break;
        result.keys.push_back(kKeyEscape);
        ++i;
        continue;
      }
      const char next = bytes[i + 1];
      if (next != '[' && next != 'O') {
        // Nothing can follow: the ESC is a key of its own; the next byte decodes alone.
        result.keys.push_back(kKeyEscape);
        ++i;
        continue;
      }
      const Sequence seq = measure(bytes, i);
      if (seq.state == Scan::kUnfinished) {
        if (!at_end) break;
        i = bytes.size();  // an unfinished sequence at the end is dropped
        continue;
      }
      if (seq.state == Scan::kComplete) translate(bytes.substr(i, seq.length), result.keys);
      // A broken sequence is dropped up to the byte that broke it, which decodes alone.
      i += seq.length;
      continue;
    }
    if (c == '\r' || c == '\n') {
      result.keys.push_back(kKeyEnter);
    } else if (c == 127 || c == 8) {
      result.keys.push_back(kKeyBackspace);
    } else if (c != 0) {
      // A raw NUL is dropped: passed on, it would read as the start of an extended key.
      result.keys.push_back(c);
    }
    ++i;
  }
  result.consumed = i;
  return result;
}

}  // namespace vostrel
