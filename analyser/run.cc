// The order of one analyser run.
#include "analyser/run.h"

#include <cstdio>
#include <string>

#include "analyser/accounting.h"
#include "analyser/analysis.h"
#include "analyser/log_reader.h"
#include "analyser/report.h"
#include "console/terminal.h"
#include "store/config.h"
#include "store/history.h"
#include "store/history_lock.h"

namespace vostrel {

int run_analyser() {
  clear_screen_if_terminal();
  std::fputs(kAnalyserBanner, stderr);

  Analysis analysis;
  // An editor session saving while we count would lose our counts, or we its corrections.
  // Taken first, so that a run which has to give way has read nothing.
  HistoryLock lock;
  if (!lock.acquire()) return 1;
  if (!read_configuration(ConfigVariant::kAnalyser, analysis.config)) return 1;
  load_history(analysis.stats);
  rebuild_cps_sums(analysis);
  std::string error;
  if (!read_logs(analysis, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  finish_rates(analysis);
  if (!write_report(analysis)) return 1;
  if (!save_history(analysis.stats)) return 1;
  return 0;
}

}  // namespace vostrel
