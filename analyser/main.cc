// vostrel: adds the board's activity logs to the statistics and writes the report.
#include <csignal>

#include "analyser/run.h"

int main() {
  // Past a file size limit a write must fail and be reported, not end the process midway.
  std::signal(SIGXFSZ, SIG_IGN);
  return vostrel::run_analyser();
}
