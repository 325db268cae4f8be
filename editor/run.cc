#include "editor/run.h"

#include <cstdio>

#include "console/terminal.h"

namespace vostrel {

bool start_editor(ConfigRecord& config, HistoryLock& lock, const std::string& config_path,
                  const std::string& history_directory) {
  clear_screen_if_terminal();
  std::fputs(kEditorBanner, stderr);
  // A session can last long; an analyser run saving meanwhile would be overwritten by ours.
  // Taken first, so that a run which has to give way has read nothing.
  std::string err;
  if (lock.acquire(&err, history_directory) &&
      read_configuration(ConfigVariant::kEditor, config, &err, config_path))
    return true;
  std::fprintf(stderr, "%s\n", err.c_str());
  return false;
}

EditorInputs editor_inputs(const ConfigRecord& config, const Timestamp& when) {
  EditorInputs inputs;
  inputs.system_name = config.system_name;
  for (int k = 0; k < kProtocolSlots; ++k) inputs.padded_names[k] = config.protocols[k].padded_name;
  inputs.when = when;
  return inputs;
}

int edit_history(Console& console, const ConfigRecord& config, const EditorRun& run) {
  StatsRecord stats = load_history(run.history_path);
  console.clear_screen();
  // Once for the whole run: every page shows the same moment however long the sysop takes.
  const EditorInputs inputs = editor_inputs(config, run.clock());
  run.pages(console, stats, inputs);
  console.clear_screen();
  run.before_save();
  std::string err;
  if (save_history(stats, &err, run.history_path)) return 0;
  std::fprintf(stderr, "%s\n", err.c_str());
  return 1;
}

}  // namespace vostrel
