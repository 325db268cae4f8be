// One run of the history editor: banner, configuration, history, the pages, the save.
#pragma once

#include <string>

#include "console/build_info.h"
#include "console/clock.h"
#include "console/console.h"
#include "editor/pages.h"
#include "store/board.h"
#include "store/config.h"
#include "store/history.h"
#include "store/stats_record.h"

namespace vostrel {

// The banner on standard error, four lines and an empty one. "Version 1.01" is the editor's
// fixed banner text, which sysops expect as it stands whatever the package's version.
inline const std::string kEditorBanner = std::string(
                                             " Activity log analyser history editor\n"
                                             " Wildcat Ver 3.xx Version 1.01\n"
                                             " Built ") +
                                         build_date() +
                                         " for Linux\n"
                                         " Written by the Vostrel developers for Wildcat sysops\n"
                                         "\n";

// Clears the screen (when standard output is a terminal), writes the banner on standard
// error, opens the board in directory and locks it against other runs until *board ends, finds
// its files in any letter case, reads the configuration into *config and the history into
// *stats. Comes before the console exists, so that a failure leaves the terminal as it was:
// nothing is shown for a history that cannot be read. False when the configuration or the
// history cannot be read, a board file has more than one name or the board is in use or cannot
// be opened; the message has then been written.
bool start_editor(Board* board, ConfigRecord* config, StatsRecord* stats,
                  const std::string& directory = ".");

// What a session asks of the world besides its console and the history's file: the pages to
// lead through, the clock, and a word just before the save. vostedit's are EditorSteps; a test
// gives its own.
class SessionSteps {
 public:
  virtual ~SessionSteps() = default;
  virtual void walk_pages(Console& console, StatsRecord* stats, const EditorInputs& inputs) = 0;
  virtual Timestamp now() = 0;
  // Called on the cleared screen just before the save, whose failure message has to reach
  // a terminal that is back in its normal state.
  virtual void before_save() = 0;
};

// vostedit's: every page, the local clock, the console restored before the save.
class EditorSteps : public SessionSteps {
 public:
  explicit EditorSteps(ScreenConsole& console) : console_(console) {}
  void walk_pages(Console& console, StatsRecord* stats, const EditorInputs& inputs) override {
    edit_all_pages(console, stats, inputs);
  }
  Timestamp now() override { return read_clock(); }
  void before_save() override { console_.restore(); }

 private:
  ScreenConsole& console_;
};

struct EditorRun {
  std::string history_path = kHistoryFile;
  std::string board_directory = ".";  // as its messages name the board (Board::shown_directory)
  StatsRecord stats;                  // the history as start_editor read it
};

// What the pages show besides the record.
EditorInputs editor_inputs(const ConfigRecord& config, const Timestamp& when);

// Leads through the pages on console with run.stats, as steps walks them, and saves the
// history; returns the exit status. A key stream that ends (InputEnded) or a signal
// (Interrupted) passes through before anything is saved.
int edit_history(Console& console, const ConfigRecord& config, const EditorRun& run,
                 SessionSteps& steps);

}  // namespace vostrel
