#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# The browser tests are part of "every test": their packages come too, unless the sysop opts
# out with VOSTREL_WANT_BROWSER=0 on a machine without room for a browser.
VOSTREL_WANT_BROWSER=${VOSTREL_WANT_BROWSER:-1} scripts/deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DVOSTREL_WERROR=ON "$@" >/dev/null
cmake --build "$build"
# No test takes more than half a minute even on two loaded cores; one that hangs fails.
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)"
