// The order of one analyser run.
#include "analyser/run.h"

#include <cstdio>
#include <string>

#include "analyser/accounting.h"
#include "analyser/analysis.h"
#include "analyser/log_reader.h"
#include "analyser/report.h"
#include "console/terminal.h"
#include "store/board_files.h"
#include "store/config.h"
#include "store/history.h"
#include "store/history_lock.h"

namespace vostrel {

int run_analyser() {
  clear_screen_if_terminal();
  std::fputs(kAnalyserBanner.c_str(), stderr);

  Analysis analysis;
  // An editor session saving while we count would lose our counts, or we its corrections.
  // Taken first, so that a run which has to give way has read nothing.
std::string err;
  const auto failed = [&err] {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  };
  HistoryLock lock;
  if (!lock.acquire(&err)) return failed();
  // A board from DOS names its files in upper case; the history is saved under its own name.
  std::string config_name, history_name;
  if (!find_board_file(".", kConfigFile, &config_name, &err) ||
      !find_board_file(".", kHistoryFile, &history_name, &err))
    return failed();
  if (!read_configuration(ConfigVariant::kAnalyser, analysis.config, &err, config_name))
    return failed();
  analysis.stats = load_history(history_name);
  rebuild_cps_sums(analysis);
  if (!read_logs(analysis, &err)) return failed();
  finish_rates(analysis);
  if (!write_report(analysis, &err)) return failed();
  if (!save_history(analysis.stats, &err, history_name)) return failed();
  return 0;
}

}  // namespace vostrel
