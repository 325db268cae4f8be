#!/usr/bin/env bash
# Builds vostrel and vostview, runs vostrel on a copy of the sample board in examples/board
# and shows the report it wrote with vostview, as a caller's screen would show it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
board=$build/sample-board

# What a fresh Debian machine lacks for the build (ninja, libansilove for vostview's pictures).
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vostrel vostview >/dev/null

# A fresh copy each time: the analyser adds what it reads to the history, so running it twice
# on the same logs would count them twice.
rm -rf "$board"
cp -r "$root/examples/board" "$board"
(cd "$board" && "$build/analyser/vostrel")

echo
echo "History: $board/vostrel.hst ($(stat -c %s "$board/vostrel.hst") bytes)"
echo "Report:  $board/STATS.BBS (code page 437, CR LF, Wildcat @-codes)"
echo
# On a terminal screen by screen (any key goes on, q ends); piped, as plain text. A terminal
# smaller than 80x25 gets the whole text in colour instead.
"$build/viewer/vostview" "$board/STATS.BBS" || "$build/viewer/vostview" --ansi "$board/STATS.BBS"
