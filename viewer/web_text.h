// What the two web pages of vostview share: the palette they draw in and how text and links
// go into them so that nothing becomes markup.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

// The sixteen colours of the PC's VGA text mode, the palette the pictures are drawn in, as CSS
// colours; backgrounds 8 to 15 are these bright ones too.
extern const char* const kWebPalette[16];

// The UTF-8 glyph of a code page 437 byte, safe in an element's content (and in an attribute
// in double quotes): the glyphs never include a control character, and the characters that
// could begin markup or an entity or end the attribute are escaped. keep_quote leaves '"' as it
// is, as the report page's text has always had it.
void append_html_text(std::string* out, unsigned char byte, bool keep_quote = false);
// Code page 437 text, each byte as above.
void append_html_text(std::string* out, std::string_view cp437, bool keep_quote = false);

// A link's target as given on the command line, safe as an href in double quotes: every byte
// outside printable ASCII, a blank and the quotes percent-encoded, "&", "<" and ">" escaped.
void append_href(std::string* out, std::string_view url);

}  // namespace vostrel
