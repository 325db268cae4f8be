#include "editor/pages.h"

#include "editor/field_editor.h"
#include "screens/screens.h"
#include "store/wrap.h"

namespace vostrel {

namespace {

// Each accepted value is stored before the next field is visited, so a field always starts
// from what the record holds at its turn.
void edit_fields(Console& console, StatsRecord* stats, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    int32_t& value = field_value(stats, f);
    value = edit_field(console, f.column, f.row, f.width, value);
  }
}

// Draws a page's lines from the top row down, so the n-th line stands in row n. Each line
// is placed at the start of its row rather than left to follow the previous line end: a number
// wider than its format pushes the rest of its line right, and a line that reaches the last
// column would otherwise wrap (on an 80-column screen) or run on into the next row's text (on a
// wider one). Past column 80 a line is cut, so the rows below, and the fields on them, stay in
// place.
void draw_lines(Console& console, const std::vector<std::string>& lines) {
  int row = 1;
  for (std::string text : lines) {
    if (text.size() > static_cast<size_t>(kScreenColumns)) {
      text.resize(static_cast<size_t>(kScreenColumns));
    }
    console.move_cursor(1, row);
    // A row that fills the screen's width moves the cursor on by itself.
    if (text.size() < static_cast<size_t>(kScreenColumns)) text += '\n';
    console.write(text);
    ++row;
  }
}

}  // namespace

void show_page(Console& console, ScreenName name, StatsRecord* stats, const EditorInputs& inputs) {
  ScreenFigures figures;
  // The editor's totals take the ten slots and leave the Other counters out. They are
  // worked out as the page is drawn and stay as drawn while the next page corrects the slots.
  for (int i = 0; i < kProtocolSlots; ++i) {
    figures.total_downloads = wrap_add(figures.total_downloads, stats->protocol_downloads[i]);
    figures.total_uploads = wrap_add(figures.total_uploads, stats->protocol_uploads[i]);
  }
  figures.padded_names = inputs.padded_names;
  figures.system_name = inputs.system_name;
  figures.when = inputs.when;
  const DrawnScreen page = draw_screen(name, Medium::kPage, *stats, figures);
  draw_lines(console, page.lines);
  edit_fields(console, stats, page.fields);
}

void edit_all_pages(Console& console, StatsRecord* stats, const EditorInputs& inputs) {
  for (const ScreenName name : kScreensInOrder) {
    if (name != kScreensInOrder[0]) console.clear_screen();
    show_page(console, name, stats, inputs);
  }
}

}  // namespace vostrel
