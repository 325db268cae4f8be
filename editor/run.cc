#include "editor/run.h"

#include <cstdio>

#include "console/terminal.h"
#include "store/board_files.h"

namespace vostrel {

bool start_editor(ConfigRecord* config, HistoryLock* lock, std::string* history_path,
                  const std::string& directory) {
  clear_screen_if_terminal();
  std::fputs(kEditorBanner.c_str(), stderr);
  // A session can last long; an analyser run saving meanwhile would be overwritten by ours.
  // Taken first, so that a run which has to give way has read nothing.
  std::string err;
  const auto in_directory = [&directory](const std::string& name) {
    return directory == "." ? name : directory + "/" + name;
  };
  std::string config_name, history_name;
  if (lock->acquire(&err, directory) &&
      find_board_file(directory, kConfigFile, &config_name, &err) &&
      find_board_file(directory, kHistoryFile, &history_name, &err) &&
      read_configuration(ConfigVariant::kEditor, config, &err, in_directory(config_name))) {
    *history_path = in_directory(history_name);
    return true;
  }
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
  run.pages(console, &stats, inputs);
  console.clear_screen();
  run.before_save();
  std::string err;
  if (save_history(stats, &err, run.history_path)) return 0;
  std::fprintf(stderr, "%s\n", err.c_str());
  return 1;
}

}  // namespace vostrel
