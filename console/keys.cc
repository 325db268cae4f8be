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

void push_extended(std::vector<int>* keys, int scan) {
  keys->push_back(kKeyExtended);
  keys->push_back(scan);
}

// The keys of a PC keyboard by the sequences terminals send for them, each with the scan code
// a PC gives it. The editor acts on four of them and passes over the others; the viewer takes
// any of them as "go on".
struct KeySequence {
  std::string_view bytes;
  int scan;
};
constexpr KeySequence kSequences[] = {
    {"\x1b[D", kScanLeft},  {"\x1bOD", kScanLeft},    {"\x1b[C", kScanRight},
    {"\x1bOC", kScanRight}, {"\x1b[2~", kScanInsert}, {"\x1b[3~", kScanDelete},
    {"\x1b[A", 72},         {"\x1bOA", 72},           {"\x1b[B", 80},
    {"\x1bOB", 80},         {"\x1b[H", 71},           {"\x1bOH", 71},
    {"\x1b[1~", 71},        {"\x1b[7~", 71},          {"\x1b[F", 79},
    {"\x1bOF", 79},         {"\x1b[4~", 79},          {"\x1b[8~", 79},
    {"\x1b[5~", 73},        {"\x1b[6~", 81},          {"\x1bOP", 59},
    {"\x1bOQ", 60},         {"\x1bOR", 61},           {"\x1bOS", 62},
    {"\x1b[11~", 59},       {"\x1b[12~", 60},         {"\x1b[13~", 61},
    {"\x1b[14~", 62},       {"\x1b[[A", 59},          {"\x1b[[B", 60},
    {"\x1b[[C", 61},        {"\x1b[[D", 62},          {"\x1b[[E", 63},
    {"\x1b[15~", 63},       {"\x1b[17~", 64},         {"\x1b[18~", 65},
    {"\x1b[19~", 66},       {"\x1b[20~", 67},         {"\x1b[21~", 68},
    {"\x1b[23~", 133},      {"\x1b[24~", 134},
};

// A sequence of a key in the table becomes that extended key; any other (a key with Shift,
// Ctrl or Alt, a mouse report) is dropped.
void translate(std::string_view seq, std::vector<int>* keys) {
  for (const KeySequence& known : kSequences) {
    if (seq == known.bytes) {
      push_extended(keys, known.scan);
      return;
    }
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
      if (seq.state == Scan::kComplete) translate(bytes.substr(i, seq.length), &result.keys);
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
