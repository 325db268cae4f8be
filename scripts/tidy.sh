#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every source the builds compile, in parallel;
# any finding fails. Takes the compile_commands.json of build/ (BUILD_DIR) for the programs and
# their tests, and that of build-fuzz/ (FUZZ_BUILD_DIR), when it exists, for the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
fuzz_build=${FUZZ_BUILD_DIR:-build-fuzz}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)

check() {
  local dir=$1 files=$2 log
  log=$(mktemp)
  if ! "$runner" -clang-tidy-binary "$tidy" -p "$dir" -j "$(nproc)" -quiet "$files" >"$log" 2>&1; then
    # The findings, without the counts of what the configuration left out.
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=|^Use -system-headers' "$log" || true
    rm -f "$log"
    echo "clang-tidy: findings in $files"
    return 1
  fi
  rm -f "$log"
}

check "$build" "^$root/(analyser|bench|console|editor|screens|store|tests|viewer)/"
if [ -f "$fuzz_build/compile_commands.json" ]; then
  check "$fuzz_build" "^$root/fuzz/"
fi
echo "clang-tidy: no findings"
