#include "viewer/play_display.h"

#include "viewer/display_codes.h"

namespace vostrel {

int Frame::rows_used() const {
  for (int r = kScreenRows; r >= 1; --r) {
    if (row_shows_anything(rows[static_cast<size_t>(r - 1)])) return r;
  }
  return 0;
}

namespace {

// A frame handed out marks the screen seen: a row that leaves is told of unless it was part of
// a frame handed out since it was last written, so no row is told twice.
class Player {
 public:
  explicit Player(const FrameVisitor& visitor)
      : visitor_(visitor), screen_([this](const CellRow& row, bool seen) {
          // A blank row that scrolls away is an empty line between others.
          if (!seen) gone(row);
        }) {}

  PcScreen& screen() { return screen_; }

  void clear() {
    const int used = screen_.rows_used();
    for (int r = 1; r <= used; ++r) {
      if (!screen_.seen(r)) gone(screen_.row(r));
    }
    screen_.clear();
  }

  bool end_frame(bool paused) {
    screen_.copy_rows(&frame_.rows);
    frame_.paused = paused;
    screen_.mark_seen();
    return visitor_.frame(frame_);
  }

 private:
  void gone(const CellRow& row) {
    if (visitor_.row_gone) visitor_.row_gone(row);
  }

  const FrameVisitor& visitor_;
  PcScreen screen_;
  Frame frame_;  // the one handed out, kept so that each pause fills it in place
};

}  // namespace

bool play_display(std::string_view text, const FrameVisitor& visitor) {
  Player player(visitor);
  PcScreen& screen = player.screen();
  DisplayReader reader(text);
  DisplayItem item;
  while (reader.next(&item)) {
    switch (item.kind) {
      case DisplayKind::kText:
        screen.write_glyphs(item.text);
        break;
      case DisplayKind::kNewline:
        screen.newline();
        break;
      case DisplayKind::kColours:
        screen.set_colours(static_cast<uint8_t>(item.background << 4 | item.foreground));
        break;
      case DisplayKind::kClear:
        player.clear();
        break;
      case DisplayKind::kPause:
        if (!player.end_frame(true)) return false;
        break;
    }
  }
  if (screen.drawn() && !player.end_frame(false)) return false;
  return true;
}

}  // namespace vostrel
