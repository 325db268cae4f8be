#include "viewer/picture.h"

#include <ansilove.h>

#include <cstring>

#include "viewer/render.h"

namespace vostrel {

bool screen_picture(const Frame& frame, std::string* png, std::string* err) {
  // The cells go to the library as PC video memory (its "binary" format), not as ANSI text:
  // that way every byte is a glyph (an ANSI reader would act on ESC, TAB, Ctrl-Z), nothing
  // wraps at column 80 by itself, and the picture has exactly the rows given.
  const int rows = frame.rows_used() > 0 ? frame.rows_used() : 1;
  std::string cells = screen_cells(frame, rows);

  struct ansilove_ctx ctx;
  struct ansilove_options options;
  std::memset(&ctx, 0, sizeof ctx);
  std::memset(&options, 0, sizeof options);
  if (ansilove_init(&ctx, &options) != 0) {
    *err = "cannot start libansilove";
    return false;
  }
  // The library reads the cells from ctx.buffer; before the clean-up the buffer goes back to
  // what ansilove_init left there, so that the library does not try to unmap ours.
  uint8_t* const unmapped = ctx.buffer;
  ctx.buffer = reinterpret_cast<uint8_t*>(cells.data());
  ctx.length = cells.size();
  ctx.maplen = 0;
  options.columns = kScreenColumns;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = kGlyphWidth;
  options.icecolors = true;  // the attribute's high bit brightens the background, no blinking
  const bool ok = ansilove_binary(&ctx, &options) == 0;
  if (ok) {
    png->assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length));
  } else {
    const char* reason = ansilove_error(&ctx);
    *err = std::string("libansilove: ") + (reason != nullptr ? reason : "failed");
  }
  ctx.buffer = unmapped;
  ctx.maplen = 0;
  ansilove_clean(&ctx);
  return ok;
}

}  // namespace vostrel
