// Micro-benchmarks: the reference reader and classifier (tests/reference/) against the fast
// scanner at each SIMD level, per line kind and on a generated log.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analyser/scan/fast_scan_internal.h"
#include "tests/reference/classifier.h"
#include "tests/reference/line_reader.h"
#include "tests/support/scan_comparison.h"

namespace vostrel {
namespace {

// generated_log picks lines from this table by index, so a kind added anywhere but at the end
// changes its mix. Each line keeps its newline because the lines are joined as they stand.
const std::pair<const char*, const char*> kKinds[] = {
    {"ready", "00:00 WILDCAT! READY FOR CALLS\n"},
    {"login", "07:12 Mon, 28 Feb 94  HOMER SIMPSON (Springfield) at 2400 bps on node 1\n"},
    {"logoff", "07:31 HOMER SIMPSON logged off NORMALLY  Time Logged: 19 min\n"},
    {"modem", "  * 8 Databits:YES ANSI Detected:YES MNP:YES\n"},
    {"download", "  * File [DONUTS.ZIP] downloaded  Zmodem (CPS = 231)\n"},
    {"upload", "  * File [ESSAY.TXT] uploaded Zmodem\n"},
    {"action", "  * Bulletin #1 read\n"},
    {"virus", "UPLOAD.ZIP FAILED VIRUS SCAN!\n"},
};

// last_protocol is the highest slot filled, not a count: 4 for the five names in slots 0 to 4.
void configure(Analysis& a) {
  const char* names[] = {"Xmodem", "Ymodem", "Zmodem", "Kermit", "Ymodem-G"};
  a.config.last_protocol = 4;
  for (int slot = 0; slot <= 4; ++slot) {
    a.config.protocols[slot].name = names[slot];
  }
}

void classify_reference(benchmark::State& state, const char* line) {
  Analysis a;
  configure(a);
  const std::string_view piece(line);
  while (state.KeepRunning()) {
    // One Analysis serves the whole loop, so its counters go on growing and no set-up is timed.
    reference::classify_line(piece, &a);
    benchmark::DoNotOptimize(a.stats);
  }
}

// The same line many times in one block: the time per line of the scanner.
void classify_fast(benchmark::State& state, const char* line, ScanLevel level) {
  // Each level is registered whatever the processor, so this check has to come before the level's
  // scan function is called.
  if (!scan_level_supported(level)) {
    state.SkipWithError("not on this processor");
    return;
  }
  Analysis a;
  configure(a);
  std::string block;
  const int lines = 4096;
  for (int i = 0; i < lines; ++i) block += line;
  // kSlack zero bytes follow the text; the length given to scan below leaves them out.
  block.append(ScanState::kSlack, '\0');
  const ScanProtocols protocols = scan_protocols(a.config);
  ScanTally tally;
  start_tally(&tally, &a, 2);
  // st holds pointers to protocols and tally, so both must live until the loop ends.
  ScanState st{};
  st.protocols = &protocols;
  st.tally = &tally;
  const ScanFunction scan = scan_function(level);
  while (state.KeepRunning()) {
    scan(block.data(), block.size() - ScanState::kSlack, false, st);
    benchmark::DoNotOptimize(tally.stats);
  }
  // An item is one line, 4096 to an iteration, which makes the rates comparable between kinds.
  state.SetItemsProcessed(state.iterations() * lines);
}

// The size is tested between rounds of eleven lines, so the log ends on a whole round and may run
// past size. The virus line, index 7, is not in the mix.
std::string generated_log(size_t size) {
  // Lines of every kind in the proportions of a call.
  const int order[] = {1, 3, 6, 6, 4, 4, 5, 6, 4, 2, 0};
  std::string log;
  while (log.size() < size)
    for (int k : order) log += kKinds[k].second;
  return log;
}

void read_reference_log(benchmark::State& state) {
  const std::string log = generated_log(static_cast<size_t>(state.range(0)));
  while (state.KeepRunning()) {
    // A fresh Outcome each time keeps one reading's counts out of the next; making and configuring
    // it is part of the time measured.
    testing_util::Outcome out;
    configure(out.analysis);
    testing_util::read_reference(log, out);
    benchmark::DoNotOptimize(out.analysis.stats);
  }
  // log.size() and not range(0), since the log may be longer than asked for.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size()));
}

void read_fast_log(benchmark::State& state, ScanLevel level) {
  if (!scan_level_supported(level)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const std::string log = generated_log(static_cast<size_t>(state.range(0)));
  ScanOptions options;
  options.level = level;
  // One thread, so that the levels differ by their scanning and not by how the work is shared out.
  options.threads = 1;
  while (state.KeepRunning()) {
    testing_util::Outcome out;
    configure(out.analysis);
    testing_util::read_fast(log, options, out);
    benchmark::DoNotOptimize(out.analysis.stats);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size()));
}

int register_all() {
  for (const auto& [name, line] : kKinds) {
    benchmark::RegisterBenchmark((std::string("classify_line/") + name).c_str(), classify_reference,
                                 line);
    for (ScanLevel level : kScanLevels)
      benchmark::RegisterBenchmark(
          (std::string("scan/") + scan_level_name(level) + "/" + name).c_str(), classify_fast, line,
          level);
  }
  // The arguments reach the benchmark as state.range(0): logs of 64 KiB and 16 MiB.
  benchmark::RegisterBenchmark("read/reference", read_reference_log)->Arg(1 << 16)->Arg(16 << 20);
  for (ScanLevel level : kScanLevels)
    benchmark::RegisterBenchmark((std::string("read/fast/") + scan_level_name(level)).c_str(),
                                 read_fast_log, level)
        ->Arg(1 << 16)
        ->Arg(16 << 20);
  return 0;
}
// Initialising this constant runs register_all before main, so the benchmarks are there when
// BENCHMARK_MAIN runs them.
const int registered = register_all();

}  // namespace
}  // namespace vostrel

BENCHMARK_MAIN();
