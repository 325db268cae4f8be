#include "viewer/html.h"

#include <cstdio>

#include "console/cp437.h"
#include "viewer/screen.h"

namespace vostrel {
namespace {

// The sixteen colours of the PC's VGA text mode, the palette the pictures are drawn in.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// One glyph a cell, and a line height no taller than the box glyphs of the common monospace
// fonts, so that the frames' lines join from row to row; a section scrolls sideways on a
// narrow screen rather than wrapping its rows.
std::string style() {
  std::string css =
      "html{background:#000}"
      "body{margin:1em}"
      "section{margin:0 0 1em;overflow-x:auto}"
      "pre{display:inline-block;margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\","
      "\"Noto Sans Mono\",monospace;font-size:1rem;line-height:1.125;color:#aaaaaa;"
      "background:#000000;font-variant-ligatures:none}";
  for (int c = 0; c < 16; ++c) {
    char rule[64];
    std::snprintf(rule, sizeof rule, ".f%d{color:%s}.b%d{background:%s}", c, kPalette[c], c,
                  kPalette[c]);
    css += rule;
  }
  return css;
}

// The UTF-8 text of code page 437 bytes, safe in an element's content: the glyphs never
// include a control character, and the three characters that could begin markup or an
// entity are escaped.
void append_text(std::string* out, unsigned char byte) {
  switch (byte) {
    case '&':
      *out += "&amp;";
      break;
    case '<':
      *out += "&lt;";
      break;
    case '>':
      *out += "&gt;";
      break;
    default:
      *out += cp437_to_utf8(byte);
  }
}

// A row's 80 cells, each run of one colour pair in a span of its two classes; the page's
// own colours, light grey on black, need none.
void append_row(std::string* out, const ScreenRow& row) {
  uint8_t current = kDefaultColours;
  for (const Cell& cell : row) {
    if (cell.colours != current) {
      if (current != kDefaultColours) *out += "</span>";
      current = cell.colours;
      if (current != kDefaultColours) {
        char open[40];
        std::snprintf(open, sizeof open, "<span class=\"f%d b%d\">", current & 0x0F, current >> 4);
        *out += open;
      }
    }
    append_text(out, cell.glyph);
  }
  if (current != kDefaultColours) *out += "</span>";
}

}  // namespace

std::string html_page(std::string_view text, std::string_view title) {
  std::string page;
  write_html_page(text, title, [&](std::string_view piece) {
    page += piece;
    return true;
  });
  return page;
}

bool write_html_page(std::string_view text, std::string_view title, const Sink& sink) {
  size_t screens = 0;
  play_display(text, {{}, [&](const Screen&) {
                        ++screens;
                        return true;
                      }});
  PieceWriter writer(sink);
  std::string& out = *writer.buffer();
  out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  for (char c : title) append_text(&out, static_cast<unsigned char>(c));
  out += "</title>\n<style>" + style() + "</style>\n</head>\n<body>\n<main>\n";
  size_t number = 0;
  play_display(text, {{}, [&](const Screen& screen) {
                        char open[64];
                        std::snprintf(open, sizeof open,
                                      "<section aria-label=\"screen %zu of %zu\">", ++number,
                                      screens);
                        out += open;
                        out += "<pre>";
                        const int used = screen.rows_used();
                        const int rows = used > 0 ? used : 1;
                        for (int r = 0; r < rows; ++r) {
                          if (r > 0) out += '\n';
                          append_row(&out, screen.rows[static_cast<size_t>(r)]);
                        }
                        out += "</pre></section>\n";
                        return writer.pass_on();
                      }});
  out += "</main>\n</body>\n</html>\n";
  return writer.end();
}

}  // namespace vostrel
