#include "editor/run.h"

#include <cstdio>

#include "console/terminal.h"
#include "store/board_message.h"

namespace vostrel {

bool start_editor(Board* board, ConfigRecord* config, StatsRecord* stats,
                  const std::string& directory) {
  clear_screen_if_terminal();
  std::fputs(kEditorBanner.c_str(), stderr);
  // A session can last long; an analyser run saving meanwhile would be overwritten by ours.
  std::string err;
  HistoryFile history;
  if (board->open(directory, Locking::kTake, &err) &&
      board->read_configuration(ConfigVariant::kEditor, config, &err) &&
      board->read_history(&history, &err)) {
    *stats = history.record;
    return true;
  }
  std::fprintf(stderr, "%s\n", about_board(board->shown_directory(), err).c_str());
  return false;
}

EditorInputs editor_inputs(const ConfigRecord& config, const Timestamp& when) {
  EditorInputs inputs;
  inputs.system_name = config.system_name;
  for (int k = 0; k < kProtocolSlots; ++k)
    inputs.padded_names[k] = config.protocols[k].padded_name();
  inputs.when = when;
  return inputs;
}

int edit_history(Console& console, const ConfigRecord& config, const EditorRun& run,
                 SessionSteps& steps) {
  StatsRecord stats = run.stats;
  console.clear_screen();
  // Once for the whole run: every page shows the same moment however long the sysop takes.
  const EditorInputs inputs = editor_inputs(config, steps.now());
  steps.walk_pages(console, &stats, inputs);
  console.clear_screen();
  steps.before_save();
  std::string err;
  if (save_history(stats, &err, run.history_path)) return 0;
  std::fprintf(stderr, "%s\n", about_board(run.board_directory, err).c_str());
  return 1;
}

}  // namespace vostrel
