// One run of the history editor: banner, configuration, history, the pages, the save.
#pragma once

#include <functional>
#include <string>

#include "console/clock.h"
#include "console/console.h"
#include "editor/pages.h"
#include "store/config.h"
#include "store/history.h"
#include "store/history_lock.h"
#include "store/stats_record.h"

namespace vostrel {

// The banner on standard error, four lines and an empty one.
constexpr const char* kEditorBanner =
    " Activity log analyser history editor\n"
    " Wildcat Ver 3.xx Version 1.01\n"
    " Built " VOSTREL_BUILD_DATE
    " for Linux\n"
    " Written by the Vostrel developers for Wildcat sysops\n"
    "\n";

// Clears the screen (when standard output is a terminal), writes the banner on standard
// error, reads the configuration file and locks the history's directory against other runs
// until lock ends. Comes before the console exists, so that a failure leaves the terminal as
// it was. False when the file could not be read or the history is in use; the message has
// then been written.
bool start_editor(ConfigRecord& config, HistoryLock& lock,
                  const std::string& config_path = kConfigFile,
                  const std::string& history_directory = ".");

using PageWalk = std::function<void(Console&, StatsRecord&, const EditorInputs&)>;

struct EditorRun {
  std::string history_path = kHistoryFile;
  PageWalk pages = edit_all_pages;
  std::function<Timestamp()> clock = read_clock;
  // Called on the cleared screen just before the save, whose failure message has to reach
  // a terminal that is back in its normal state.
  std::function<void()> before_save = [] {};
};

// What the pages show besides the record.
EditorInputs editor_inputs(const ConfigRecord& config, const Timestamp& when);

// Loads the history, leads through the pages on console and saves the history; returns the
// exit status. A key stream that ends (InputEnded) or a signal (Interrupted) passes through
// before anything is saved.
int edit_history(Console& console, const ConfigRecord& config, const EditorRun& run = {});

}  // namespace vostrel
