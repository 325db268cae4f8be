#include "viewer/html.h"

#include <cstdio>

#include "viewer/play_display.h"
#include "viewer/web_text.h"

namespace vostrel {
namespace {

// One glyph a cell, and a line height no taller than the box glyphs of the common monospace
// fonts, so that the frames' lines join from row to row. The 80 cells fit the section's width
// (a cell of these fonts is 0.6 of the font's size, so 80 take 48.2 ems; 48.5 leaves room for
// rounding), and grow no larger than the browser's own size; a browser without the container
// units keeps 1rem and scrolls the section sideways rather than wrapping its rows.
std::string style(std::string_view trend_link) {
  std::string css =
      "html{background:#000}"
      "body{margin:1em}"
      "section{margin:0 0 1em;overflow-x:auto;container-type:inline-size}"
      "pre{display:inline-block;margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\","
      "\"Noto Sans Mono\",monospace;font-size:1rem;font-size:min(1rem,calc(100cqi / 48.5));"
      "line-height:1.125;color:#aaaaaa;background:#000000;font-variant-ligatures:none}";
  for (int c = 0; c < 16; ++c) {
    char rule[64];
    std::snprintf(rule, sizeof rule, ".f%d{color:%s}.b%d{background:%s}", c, kWebPalette[c], c,
                  kWebPalette[c]);
    css += rule;
  }
  // The link in light cyan, the frames' colour of the board's report out of the box.
  if (!trend_link.empty())
    css += "nav{margin:0 0 1em}nav a{color:" + std::string(kWebPalette[11]) + "}";
  return css;
}

// A row's 80 cells, each run of one colour pair in a span of its two classes; the page's
// own colours, light grey on black, need none.
void append_row(std::string* out, const CellRow& row) {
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
    append_html_text(out, cell.glyph, true);
  }
  if (current != kDefaultColours) *out += "</span>";
}

}  // namespace

std::string html_page(std::string_view text, std::string_view title, std::string_view trend_link) {
  std::string page;
  write_html_page(
      text, title,
      [&](std::string_view block) {
        page += block;
        return true;
      },
      trend_link);
  return page;
}

bool write_html_page(std::string_view text, std::string_view title, const Sink& sink,
                     std::string_view trend_link) {
  size_t screens = 0;
  play_display(text, {{}, [&](const Frame&) {
                        ++screens;
                        return true;
                      }});
  BlockWriter writer(sink);
  std::string& out = *writer.buffer();
  out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  append_html_text(&out, title, true);
  out += "</title>\n<style>" + style(trend_link) + "</style>\n</head>\n<body>\n";
  if (!trend_link.empty()) {
    out += "<nav><a href=\"";
    append_href(&out, trend_link);
    out += "\">" + std::string(kTrendLinkText) + "</a></nav>\n";
  }
  out += "<main>\n";
  size_t number = 0;
  play_display(text, {{}, [&](const Frame& frame) {
                        char open[64];
                        std::snprintf(open, sizeof open,
                                      "<section aria-label=\"screen %zu of %zu\">", ++number,
                                      screens);
                        out += open;
                        out += "<pre>";
                        const int used = frame.rows_used();
                        const int rows = used > 0 ? used : 1;
                        for (int r = 0; r < rows; ++r) {
                          if (r > 0) out += '\n';
                          append_row(&out, frame.rows[static_cast<size_t>(r)]);
                        }
                        out += "</pre></section>\n";
                        return writer.pass_on();
                      }});
  out += "</main>\n</body>\n</html>\n";
  return writer.end();
}

}  // namespace vostrel
