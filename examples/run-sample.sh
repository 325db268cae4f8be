#!/usr/bin/env bash
# Builds vostrel, runs it on a copy of the sample board in examples/board and shows the
# report it wrote, as a caller's terminal would show it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
board=$build/sample-board

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vostrel >/dev/null

# A fresh copy each time: the analyser adds what it reads to the history, so running it twice
# on the same logs would count them twice.
rm -rf "$board"
cp -r "$root/examples/board" "$board"
(cd "$board" && "$build/analyser/vostrel")

echo
echo "History: $board/vostrel.hst ($(stat -c %s "$board/vostrel.hst") bytes)"
echo "Report:  $board/STATS.BBS (code page 437, CR LF, Wildcat @-codes)"
echo
# The report as a caller sees it: code page 437 to UTF-8, @XY@ colour codes to ANSI colours
# on a terminal (dropped otherwise), @CLS@ and @PAUSE@ shown as screen breaks.
colour=0
[ -t 1 ] && colour=1
iconv -f CP437 -t UTF-8 "$board/STATS.BBS" | tr -d '\r' | COLOUR=$colour perl -pe '
  BEGIN { @ansi = (0, 4, 2, 6, 1, 5, 3, 7); }
  sub code {
    my ($bg, $fg) = map { hex } @_;
    return "" unless $ENV{COLOUR};
    my $f = ($fg & 8 ? 90 : 30) + $ansi[$fg & 7];
    my $b = 40 + $ansi[$bg & 7];
    return "\e[0;${f};${b}m";
  }
  s/\@PAUSE\@/($ENV{COLOUR} ? "\e[0m" : "") . "\n-- more --\n"/ge;
  s/\@CLS\@//g;
  s/\@([0-9A-F])([0-9A-F])\@/code($1, $2)/ge;
  END { print "\e[0m" if $ENV{COLOUR}; }
'
