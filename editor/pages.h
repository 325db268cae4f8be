// The editor's six pages: draw the page, then edit its numbers in order.
#pragma once

#include <string>

#include "console/clock.h"
#include "console/console.h"
#include "screens/screens.h"
#include "store/stats_record.h"

namespace vostrel {

struct EditorInputs {
  std::string system_name;
  std::string padded_names[kProtocolSlots];
  Timestamp when;
};

// Draws the page of screen name from the record as it stands (on the screen as it is: the
// caller clears it) and edits its fields.
void show_page(Console& console, ScreenName name, StatsRecord* stats, const EditorInputs& inputs);

// All six pages in order, each on a cleared screen (the run clears it for the first).
void edit_all_pages(Console& console, StatsRecord* stats, const EditorInputs& inputs);

}  // namespace vostrel
