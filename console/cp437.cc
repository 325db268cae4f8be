#include "console/cp437.h"

#include <array>
#include <cstdint>
#include <map>

namespace vostrel {
namespace {

// The glyph of every byte as a DOS screen shows it. 0x00 is a blank of its own (figure
// space) so that it stays apart from 0x20 and 0xFF on the way back.
constexpr std::array<std::string_view, 256> kGlyphs = {
    "\u2007", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",       //
    "►",      "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",       //
    " ",      "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",       //
    "0",      "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",       //
    "@",      "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",       //
    "P",      "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",       //
    "`",      "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",       //
    "p",      "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",       //
    "Ç",      "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",       //
    "É",      "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",       //
    "á",      "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",       //
    "░",      "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",       //
    "└",      "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",       //
    "╨",      "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",       //
    "α",      "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",       //
    "≡",      "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", "\u00a0",  //
};

// Decodes one UTF-8 character at bytes[i]; returns its code point, or -1 for a malformed
// sequence, and advances i past what was used.
int32_t next_code_point(std::string_view bytes, size_t* i) {
  const auto lead = static_cast<unsigned char>(bytes[(*i)++]);
  if (lead < 0x80) return lead;
  int extra;
  int32_t cp;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return -1;
  }
  for (int k = 0; k < extra; ++k) {
    if (*i >= bytes.size()) return -1;
    const auto cont = static_cast<unsigned char>(bytes[*i]);
    if ((cont & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (cont & 0x3F);
    ++*i;
  }
  static constexpr int32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[extra]) return -1;  // overlong forms would smuggle in control bytes
  return cp;
}

int32_t code_point_of(std::string_view glyph) {
  size_t i = 0;
  return next_code_point(glyph, &i);
}

const std::map<int32_t, char>& reverse_table() {
  static const std::map<int32_t, char> table = [] {
    std::map<int32_t, char> t;
    for (int b = 0; b < 256; ++b) {
      // ASCII passes through as itself; only the glyphs outside it need a way back.
      if (b >= 0x20 && b < 0x7F) continue;
      t.emplace(code_point_of(kGlyphs[static_cast<size_t>(b)]), static_cast<char>(b));
    }
    return t;
  }();
  return table;
}

}  // namespace

std::string_view cp437_to_utf8(unsigned char byte) {
  return kGlyphs[byte];
}

std::string to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (char c : cp437) {
    if (c == '\n') {
      out += '\n';
    } else {
      out += cp437_to_utf8(static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string to_cp437(std::string_view utf8) {
  const auto& table = reverse_table();
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const int32_t cp = next_code_point(utf8, &i);
    if (cp >= 0 && cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    const auto it = table.find(cp);
    out += it == table.end() ? '?' : it->second;
  }
  return out;
}

}  // namespace vostrel
