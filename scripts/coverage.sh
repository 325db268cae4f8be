#!/usr/bin/env bash
# Line coverage of the programs' own code by the whole test suite, per directory and per file:
# builds with -DVOSTREL_COVERAGE=ON (gcov instrumentation) in build-coverage/, runs every test,
# then reads gcov's counts. A line counts as run when any test binary or any run of vostrel or
# vostedit ran it. Test code itself is not counted. The lines no test reaches are listed in
# build-coverage/uncovered.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build-coverage}

cmake -S . -B "$build" -G Ninja -DVOSTREL_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
# The build lists the tests by running their binaries; counts of an older build would clash.
find "$build" -name '*.gcda' -delete
cmake --build "$build"
find "$build" -name '*.gcda' -delete
# Left out: runs under a file size limit, which cut the counts the program writes as it ends
# and so spoil them for every later run, and a run as another user, which may not write them.
skip='FileSizeLimitIsAFailedWriteNotADeadProcess|FailedWriteKeepsTheOldReportWhole|LogThatCannotBeOpened'
ctest --test-dir "$build" --timeout 300 -j "$(nproc)" -E "$skip" >"$build/coverage-tests.log" 2>&1 ||
  echo "coverage: some tests failed (see $build/coverage-tests.log); figures are for what ran"

# gcov -t writes each source it saw, annotated, to standard output: "count:line:text", where
# count is "-" for a line without code and "#####" or "=====" for code that never ran.
find "$build" -name '*.gcda' -print0 |
  while IFS= read -r -d '' data; do
    (cd "$(dirname "$data")" && gcov -t -o . "$data" 2>/dev/null) || true
  done |
  awk -v root="$root/" -v uncovered="$build/uncovered.txt" '
    /^ *-: *0:Source:/ { file = substr($0, index($0, "Source:") + 7); next }
    {
      if (index(file, root) != 1) next
      rel = substr(file, length(root) + 1)
      if (rel ~ /^(tests|fuzz|build)/ || rel ~ /_test(_util)?\.(cc|h)$/) next
      split($0, part, ":")
      count = part[1]; gsub(/ /, "", count)
      line = part[2] + 0
      if (count == "-" || line == 0) next
      key = rel SUBSEP line
      if (!(key in seen)) { seen[key] = 1; text[key] = substr($0, length(part[1]) + length(part[2]) + 3) }
      if (count !~ /^(#####|=====)$/) ran[key] = 1
    }
    END {
      for (key in seen) {
        split(key, k, SUBSEP)
        dir = k[1]; sub(/\/[^\/]*$/, "", dir)
        lines[dir]++; file_lines[k[1]]++
        if (key in ran) { hit[dir]++; file_hit[k[1]]++ }
        else print k[1] ":" k[2] ":" text[key] > uncovered
      }
      printf "%-10s %7s %7s %7s\n", "directory", "lines", "run", "cover"
      for (dir in lines)
        printf "%-10s %7d %7d %6.1f%%\n", dir, lines[dir], hit[dir], 100 * hit[dir] / lines[dir] | "sort"
      close("sort")
      print ""
      for (f in file_lines)
        if (file_hit[f] < file_lines[f])
          printf "  %-32s %4d of %4d lines run\n", f, file_hit[f], file_lines[f] | "sort"
    }'
if [ -f "$build/uncovered.txt" ]; then sort -t: -k1,1 -k2,2n -o "$build/uncovered.txt" "$build/uncovered.txt"; fi
echo "lines no test reaches: $build/uncovered.txt"
