// The editor's six pages: draw the page, then edit its numbers in order.
#pragma once

#include <string>

#include "console/clock.h"
#include "console/console.h"
#include "store/stats_record.h"

namespace vostrel {

struct EditorInputs {
  std::string system_name;
  std::string padded_names[kProtocolSlots];
  Timestamp when;
};

void show_caller_page(Console& console, StatsRecord* stats, const EditorInputs& inputs);
void show_general_page(Console& console, StatsRecord* stats, const EditorInputs& inputs);
void show_protocol_page(Console& console, StatsRecord* stats, const EditorInputs& inputs);
void show_rate_page(Console& console, StatsRecord* stats, const EditorInputs& inputs);
void show_days_page(Console& console, StatsRecord* stats, const EditorInputs& inputs);
void show_hours_page(Console& console, StatsRecord* stats, const EditorInputs& inputs);

// All six pages in order.
void edit_all_pages(Console& console, StatsRecord* stats, const EditorInputs& inputs);

}  // namespace vostrel
