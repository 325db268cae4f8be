// The screens as one web page: text a browser, a search engine or a screen reader can use.
#pragma once

#include <string>
#include <string_view>

#include "viewer/output_blocks.h"

namespace vostrel {

// One HTML5 page that stands alone (no script, nothing fetched from elsewhere, the style
// inline): each screen of the display file's text (DOS text, as play_display takes it) as a
// section labelled "screen N of M", holding its rows 1 to rows_used() (one row for an empty
// screen) of 80 cells each as lines of preformatted text. Every byte becomes the code page
// 437 glyph the terminal shows for it, with "&", "<" and ">" escaped, and every colour a
// class: fN for foreground N, bN for background N, the sixteen colours of the pictures,
// backgrounds 8 to 15 bright. title is code page 437 text for the page's <title>. With a
// trend_link, a link to the trend page there (kTrendLinkText) stands above the screens.
std::string html_page(std::string_view text, std::string_view title,
                      std::string_view trend_link = {});

// The same page handed to sink as it is made, a screen at a time (the screens are counted
// first, for the labels), never held whole. False when sink refused a block; it is asked for
// no more after that.
bool write_html_page(std::string_view text, std::string_view title, const Sink& sink,
                     std::string_view trend_link = {});

// The words of the report page's link to the trend page.
inline constexpr const char* kTrendLinkText = "Statistics over time";

}  // namespace vostrel
