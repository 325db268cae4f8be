/*
 * Keeps the drawing calls in a screen in memory and turns it into text when read_key first waits
 * after a clear. page_written_ stops a second copy while more keys are read on the same page, and
 * out_ carries the text to flush(). A page cleared before a key is awaited does not reach the
 * output.
 */
#include "console/transcript.h"

#include <unistd.h>

#include "console/posix_io.h"

namespace vostrel {

std::string page_text(const MemoryConsole& screen) {
  int last = kScreenRows;
  while (last > 0 && screen.row_utf8(last).empty()) --last;
  std::string text;
  for (int row = 1; row <= last; ++row) text += screen.row_utf8(row) + "\n";
  return text + "\n";
}

TranscriptConsole::~TranscriptConsole() {
  restore();
}

void TranscriptConsole::clear_screen() {
  shown_.clear_screen();
  page_written_ = false;
}

void TranscriptConsole::move_cursor(int column, int row) {
  shown_.move_cursor(column, row);
}

void TranscriptConsole::write(std::string_view cp437) {
  shown_.write(cp437);
}

void TranscriptConsole::show_drawn(std::string /*terminal_bytes*/) {
  shown_.clear_screen();
}

void TranscriptConsole::flush() {
  if (out_.empty()) return;
  write_all(STDOUT_FILENO, out_);
  out_.clear();
}

void TranscriptConsole::restore() {
  flush();
  guard_.restore();
}

int TranscriptConsole::read_key() {
  if (!page_written_) {
    // The page is drawn whole by now: it goes into the transcript as it stands.
    out_ += page_text(shown_);
    page_written_ = true;
  }
  flush();
  for (;;) {
    const KeyEvent event = keys_.next(guard_);
    if (event.kind == KeyEvent::Kind::kKey) return event.value;
    if (event.kind == KeyEvent::Kind::kEndingSignal) {
      // Terminal modes and signal handlers go back before the throw, so that the catcher can clean
      // up and reraise.
      restore();
      throw Interrupted{event.value};
    }
    if (guard_.take_stop()) guard_.stop_until_continued();
    guard_.take_redraw();  // a transcript has nothing to draw again
  }
}

}  // namespace vostrel
