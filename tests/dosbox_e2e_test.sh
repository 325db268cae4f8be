#!/bin/bash
# End to end: the DOSBox recipe as installed (dosbox.conf, BBS.BAT, bbs-loop, vostrel-nightly)
# with Debian's dosbox, headless. In each round a stand-in for Wildcat, a DOS batch, appends
# that round's lines to ACTIVITY.LOG in the mounted board directory and exits with the nightly
# event's errorlevel; the board's batch ends DOSBox; the loop runs the nightly job and starts
# DOSBox again.
#   dosbox_e2e_test.sh CMAKE BUILD_DIR SAMPLE_BOARD
set -u -o pipefail
cmake=$1
build=$2
sample=$3
rounds=4
# shellcheck source=tests/e2e_lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/e2e_lib.sh"

e2e_start dosbox
e2e_install "$cmake" "$build"
recipe=$prefix/share/doc/vostrel/examples/dosbox
vostrel=$prefix/bin/vostrel
command -v dosbox >/dev/null || { echo "FAILED: no dosbox (scripts/deps.sh installs it)" >&2; exit 1; }

# The rounds' lines: the sample board's logs cut in four. Round 1 ends with a caller's login
# and round 2 begins with that call's downloads, so a round counted together with the next
# one would file those downloads under the call's connect speed.
sample_lines() { tr -d '\r' <"$sample/$1" | sed -n "$2p"; }
round_lines() {
  case $1 in
    1) sample_lines ACTIVITY.001 1,19 ;;
    2) sample_lines ACTIVITY.001 20,36 ;;
    3) sample_lines ACTIVITY.002 1,15 ;;
    4) sample_lines ACTIVITY.002 16,31 ;;
  esac
}
for round in $(seq "$rounds"); do
  [ -n "$(round_lines "$round")" ] || fail "round $round has no lines"
  if round_lines "$round" | grep -q '[<>|%]'; then fail "round $round: a line DOS echo cannot write"; fi
done
[ "$(round_lines 2 | sed -n 3p)" = "  * Changed to conference 2 (Science)" ] ||
  fail "the sample logs changed: round 2 no longer continues round 1's call"

# The board: the sample's configuration, the board's batch from the recipe, and the stand-in.
board=$work/board
mkdir -p "$board" "$work/home"
cp -- "$sample/vostrel.cfg" "$recipe/BBS.BAT" "$board/"
# EVENT.COM: mov ax,4C0Ah; int 21h - ends with errorlevel 10, the recipe's nightly event.
printf '\xb8\x0a\x4c\xcd\x21' >"$board/EVENT.COM"
{
  printf '@echo off\r\n'
  for round in $(seq "$rounds"); do printf 'if not exist ROUND%d.DON goto r%d\r\n' "$round" "$round"; done
  printf 'goto event\r\n'
  for round in $(seq "$rounds"); do
    printf ':r%d\r\n' "$round"
    # DOS echo writes what follows its one separating blank, and a CR LF.
    round_lines "$round" | while IFS= read -r line; do printf 'echo %s>>ACTIVITY.LOG\r\n' "$line"; done
    printf 'echo done>ROUND%d.DON\r\n' "$round"
    printf 'goto event\r\n'
  done
  printf ':event\r\nEVENT\r\n'
} >"$board/WILDCAT.BAT"
sed "s|^mount c /home/bbs/board\$|mount c $board|" "$recipe/dosbox.conf" >"$work/dosbox.conf"
grep -qx "mount c $board" "$work/dosbox.conf" || fail "the recipe's dosbox.conf mounts no /home/bbs/board"

# The loop, bounded to the rounds; a DOSBox that does not end (the event branch failing) is
# stopped by the time limit and fails the test.
archive=$board/archive
day=$(date +%Y-%m-%d)
started=$SECONDS
HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy PATH=$prefix/bin:$PATH \
  timeout -k 5 120 "$recipe/bbs-loop" --rounds "$rounds" --quick 0 "$work/dosbox.conf" "$board" \
  >"$work/out" 2>"$work/err"
status=$?
echo "the loop's $rounds rounds took $((SECONDS - started)) s"
[ "$status" -eq 0 ] || fail "the loop ended with status $status"
[ -s "$work/err" ] && fail "the loop said on stderr: $(cat "$work/err")"
for round in $(seq "$rounds"); do
  [ -e "$board/ROUND$round.DON" ] || fail "round $round never ran in DOSBox"
done

# The reference: plain runs of vostrel one after another, each over one round's lines with
# DOS line ends, as the board wrote them.
ref=$work/reference
mkdir "$ref"
cp -- "$sample/vostrel.cfg" "$ref/"
for round in $(seq "$rounds"); do
  round_lines "$round" | sed 's/$/\r/' >"$ref/ACTIVITY.LOG"
  cp -- "$ref/ACTIVITY.LOG" "$work/round$round.log"
  (cd "$ref" && timeout -k 5 240 "$vostrel" >/dev/null 2>&1) || fail "reference run $round"
  rm -- "$ref/ACTIVITY.LOG"
done
cmp -s "$board/vostrel.hst" "$ref/vostrel.hst" || fail "the history differs from plain runs one after another"
cmp -s "$board/STATS.BBS" "$ref/STATS.BBS" || fail "the report differs from the last plain run's"
# The rounds counted together make another history: the test tells the two apart.
together=$work/together
mkdir "$together"
cp -- "$sample/vostrel.cfg" "$together/"
cat "$work"/round[1-4].log >"$together/ACTIVITY.LOG"
(cd "$together" && timeout -k 5 240 "$vostrel" >/dev/null 2>&1) || fail "the run over all rounds"
cmp -s "$together/vostrel.hst" "$ref/vostrel.hst" && fail "one run over all rounds gives the same history"

# Each round: one line from the nightly job, naming the round's lines and its own directory,
# which holds that round's log exactly as DOS wrote it. No log is left in the board.
[ "$(wc -l <"$work/out")" -eq "$rounds" ] || fail "not one line a round: $(cat "$work/out")"
for round in $(seq "$rounds"); do
  line=$(sed -n "${round}p" "$work/out")
  lines=$(round_lines "$round" | wc -l)
  [[ $line =~ ^Counted\ 1\ log,\ $lines\ lines\;\ archived\ in\ (.+)$ ]] ||
    { fail "round $round: nightly said '$line'"; continue; }
  directory=${BASH_REMATCH[1]}
  if [ "$(date +%Y-%m-%d)" = "$day" ]; then
    expected=$archive/$day
    [ "$round" -gt 1 ] && expected=$expected.$round
    [ "$directory" = "$expected" ] || fail "round $round archived in $directory, not $expected"
  fi
  cmp -s "$directory/ACTIVITY.LOG" "$work/round$round.log" || fail "round $round: archived log differs"
  [ "$(find "$directory" -maxdepth 1 -iname 'activity*' | wc -l)" -eq 1 ] ||
    fail "round $round: its directory holds other logs: $(ls "$directory")"
done
[ "$(find "$archive" -mindepth 1 -maxdepth 1 -type d | wc -l)" -eq "$rounds" ] ||
  fail "the archive holds: $(ls -a "$archive")"
[ -z "$(find "$board" -maxdepth 1 -iname 'activity*')" ] || fail "logs left in the board: $(ls "$board")"

e2e_finish "DOSBox recipe"
