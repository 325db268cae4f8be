#!/bin/bash
# End to end: the nightly example on copies of the sample board.
#   nightly_e2e_test.sh VOSTREL NIGHTLY_SCRIPT SAMPLE_BOARD VOSTVIEW
set -u -o pipefail
vostrel=$1
nightly=$2
sample=$3
vostview=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-e2e-nightly.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Every run is bounded, as the other end-to-end tests bound theirs.
run_nightly() { VOSTREL=$vostrel VOSTVIEW=$vostview timeout -k 5 240 "$nightly" "$@"; }
logs_of() { (cd -- "$1" && find . -maxdepth 1 -type f -iname 'activity*' -printf '%f\n' | sort); }

# One plain run of vostrel on its own copy: the history the logs give when counted once.
cp -r -- "$sample" "$work/once"
(cd "$work/once" && timeout -k 5 240 "$vostrel" >/dev/null 2>&1) || fail "vostrel on the sample board"

# Two nightly runs on another copy count the logs once and archive them by the day.
board=$work/board
cp -r -- "$sample" "$board"
sample_logs=$(logs_of "$sample")
[ -n "$sample_logs" ] || fail "the sample board has no logs"
day=$(date +%Y-%m-%d)
run_nightly "$board" >"$work/out1" 2>"$work/err1" || fail "first nightly run: $(cat "$work/err1")"
run_nightly "$board" >"$work/out2" 2>"$work/err2" || fail "second nightly run: $(cat "$work/err2")"
cmp -s "$board/vostrel.hst" "$work/once/vostrel.hst" || fail "two nightly runs: history differs from one run"
[ -z "$(logs_of "$board")" ] || fail "logs left in the board: $(logs_of "$board")"
if [ "$(date +%Y-%m-%d)" = "$day" ]; then
  [ "$(logs_of "$board/archive/$day")" = "$sample_logs" ] || fail "archive/$day holds: $(logs_of "$board/archive/$day")"
  while IFS= read -r name; do
    cmp -s "$sample/$name" "$board/archive/$day/$name" || fail "archived $name differs"
  done <<<"$sample_logs"
fi

# A run that fails moves nothing: no configuration at all, or a report that cannot be written
# after every log was read.
for broken in no-config report-dir-missing; do
  dir=$work/$broken
  cp -r -- "$sample" "$dir"
  case $broken in
    no-config) rm -- "$dir/vostrel.cfg" ;;
    report-dir-missing) sed -i '2s|.*|no/such/dir/STATS.BBS|' "$dir/vostrel.cfg" ;;
  esac
  if run_nightly "$dir" >"$work/out" 2>"$work/err"; then
    fail "$broken: nightly run ended with status 0"
  fi
  grep -q 'no log moved' "$work/err" || fail "$broken: no message: $(cat "$work/err")"
  [ "$(logs_of "$dir")" = "$sample_logs" ] || fail "$broken: logs moved"
  [ ! -e "$dir/archive" ] || fail "$broken: archive created"
  [ ! -e "$dir/vostrel.hst" ] || fail "$broken: history written"
done

# Names from outside are taken as they stand: a glob character, a blank and a leading-dash
# look are one file each; a link to a log out of the board is archived as a link; an archive file of
# the same name is never overwritten.
board=$work/hostile
cp -r -- "$sample" "$board"
first=$(head -n 1 <<<"$sample_logs")
cp -- "$sample/$first" "$board/activity.*"
cp -- "$sample/$first" "$board/activity.a b"
echo "outside" >"$work/outside"
ln -s -- "$work/outside" "$board/activity.lnk"
day=$(date +%Y-%m-%d)
mkdir -p -- "$board/archive/$day"
echo "kept" >"$board/archive/$day/$first"
status=0
run_nightly "$board" >"$work/out" 2>"$work/err" || status=$?
if [ "$(date +%Y-%m-%d)" = "$day" ]; then
  [ "$status" -eq 1 ] || fail "hostile names: status $status, not 1"
  [ "$(cat "$board/archive/$day/$first")" = kept ] || fail "archive file $first overwritten"
  [ -f "$board/$first" ] || fail "$first moved onto an archive file"
  grep -qF "$first left in place" "$work/err" || fail "no message for $first: $(cat "$work/err")"
  for name in 'activity.*' 'activity.a b'; do
    [ ! -e "$board/$name" ] || fail "'$name' not moved"
    cmp -s "$sample/$first" "$board/archive/$day/$name" || fail "'$name' not archived whole"
  done
  # The link is archived as a link, so the next night does not count it again; the file it
  # points to stays where it is, unchanged.
  [ ! -e "$board/activity.lnk" ] && [ ! -L "$board/activity.lnk" ] || fail "the link stayed"
  [ -L "$board/archive/$day/activity.lnk" ] || fail "the link was not archived as a link"
  [ "$(readlink "$board/archive/$day/activity.lnk")" = "$work/outside" ] || fail "the link changed"
  [ "$(cat "$work/outside")" = outside ] || fail "the file outside the board changed"
  # The other logs went their way.
  while IFS= read -r name; do
    [ "$name" = "$first" ] && continue
    [ -f "$board/archive/$day/$name" ] || fail "$name not archived beside the refused ones"
  done <<<"$sample_logs"
fi

# --publish: after a good run the page and the six pictures stand in the web directory, the
# page the one vostview makes of the board's report.
board=$work/published
cp -r -- "$sample" "$board"
run_nightly --publish "$work/www" "$board" >"$work/out" 2>"$work/err" ||
  fail "nightly run with --publish: $(cat "$work/err")"
expected_www=$(printf '%s\n' index.html screen-{1..6}.png)
[ "$(ls -A "$work/www")" = "$expected_www" ] || fail "the web directory holds: $(ls -A "$work/www")"
(cd "$board" && "$vostview" --html) >"$work/page" || fail "vostview --html on the board"
cmp -s "$work/page" "$work/www/index.html" || fail "the published page is not the board's"
grep -qF 'aria-label="screen 6 of 6"' "$work/www/index.html" || fail "the page lacks screen 6"
cmp -s "$board/vostrel.hst" "$work/once/vostrel.hst" || fail "--publish: history differs"
[ -z "$(logs_of "$board")" ] || fail "--publish: logs left in the board"

# A web directory that cannot be made: said so, status 1, and the run stands as without it.
board=$work/unpublished
cp -r -- "$sample" "$board"
echo a file >"$work/not-a-dir"
status=0
run_nightly --publish "$work/not-a-dir/www" "$board" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "failed publishing: status $status, not 1"
grep -qF "could not publish the report to $work/not-a-dir/www; the run itself was kept" \
  "$work/err" || fail "failed publishing: $(cat "$work/err")"
cmp -s "$board/vostrel.hst" "$work/once/vostrel.hst" || fail "failed publishing: history differs"
[ -z "$(logs_of "$board")" ] || fail "failed publishing: logs left in the board"
[ -f "$board/STATS.BBS" ] || fail "failed publishing: the report is gone"

# Wrong use of the script itself.
if run_nightly --publish >/dev/null 2>&1; then fail "--publish without DIR: status 0"; fi
if run_nightly >/dev/null 2>&1; then fail "no board directory: status 0"; fi
if run_nightly "$work/no-such-board" >/dev/null 2>&1; then fail "missing board directory: status 0"; fi

[ "$failures" -eq 0 ] || exit 1
echo "nightly example: all checks passed"
