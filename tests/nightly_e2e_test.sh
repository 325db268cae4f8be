#!/bin/bash
# End to end: vostrel-nightly as installed (cmake --install into a temporary prefix, so the
# script runs the vostrel installed beside it), on temporary boards.
#   nightly_e2e_test.sh CMAKE BUILD_DIR SAMPLE_BOARD
set -u -o pipefail
cmake=$1
build=$2
sample=$3
# shellcheck source=tests/e2e_lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/e2e_lib.sh"

e2e_start nightly
# The archive's paths are printed resolved, and compared with this one.
work=$(cd "$work" && pwd -P)
e2e_install "$cmake" "$build"
nightly=$prefix/bin/vostrel-nightly
vostrel=$prefix/bin/vostrel
vostedit=$prefix/bin/vostedit
[ -x "$nightly" ] || { echo "FAILED: no executable $nightly" >&2; exit 1; }

# Every run is bounded, as the other end-to-end tests bound theirs. No vostrel in PATH: the
# script must find the one installed beside it.
run_nightly() { env -u VOSTREL -u VOSTVIEW PATH=/usr/bin:/bin timeout -k 5 240 "$nightly" "$@"; }
logs_of() { (cd -- "$1" && find . -maxdepth 1 -iname 'activity*' -printf '%f\n' | sort); }
new_board() {
  mkdir -p -- "$1"
  cp -- "$sample/vostrel.cfg" "$1/"
}

# The board's log for each night: the sample board's lines, in order, cut in five, each with
# DOS line ends. A cut falls inside a call (a login at the end of one night, its transfers at
# the start of the next), so counting two nights in one run gives another history.
tr -d '\r' <"$sample/ACTIVITY.001" >"$work/all"
tr -d '\r' <"$sample/ACTIVITY.002" >>"$work/all"
tr -d '\r' <"$sample/ACTIVITY.LOG" >>"$work/all"
[ "$(wc -l <"$work/all")" -eq 82 ] || fail "the sample board's logs changed: $(wc -l <"$work/all") lines"
night_log() {
  local ranges=(1,19 20,36 37,52 53,67 68,82)
  sed -n "${ranges[$1 - 1]}p" "$work/all" | sed 's/$/\r/'
}
night_lines() { night_log "$1" | wc -l; }

# The reference for n nights: plain runs of vostrel one after another, each over one night's log.
reference() {
  local dir=$work/reference-$1 night
  new_board "$dir"
  for night in $(seq "$1"); do
    night_log "$night" >"$dir/ACTIVITY.LOG"
    (cd "$dir" && timeout -k 5 240 "$vostrel" >/dev/null 2>&1) || fail "reference run $night"
    rm -- "$dir/ACTIVITY.LOG"
  done
  echo "$dir"
}

# Two, then five nightly runs on one day, the board writing a new ACTIVITY.LOG before each
# (the board's current log always has that name). Each run prints its one line and nothing
# on stderr, counts only its own log, and archives it in a directory of its own.
for nights in 2 5; do
  board=$work/board-$nights
  new_board "$board"
  day=$(date +%Y-%m-%d)
  for night in $(seq "$nights"); do
    night_log "$night" >"$board/ACTIVITY.LOG"
    night_log "$night" >"$work/night-$night.log"
    status=0
    run_nightly "$board" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] || fail "$nights nights, run $night: status $status: $(cat "$work/err")"
    [ -s "$work/err" ] && fail "$nights nights, run $night: stderr: $(cat "$work/err")"
    directory=$board/archive/$day
    [ "$night" -gt 1 ] && directory=$directory.$night
    expected="Counted 1 log, $(night_lines "$night") lines; archived in $directory"
    if [ "$(date +%Y-%m-%d)" = "$day" ]; then
      [ "$(cat "$work/out")" = "$expected" ] || fail "$nights nights, run $night: stdout '$(cat "$work/out")', not '$expected'"
    else
      # Past midnight the run's directory has the new day's name; the rest holds.
      directory=$(sed -n 's/^Counted 1 log, [0-9]* lines; archived in //p' "$work/out")
    fi
    [ "$(wc -l <"$work/out")" -eq 1 ] || fail "$nights nights, run $night: not one line: $(cat "$work/out")"
    cmp -s "$directory/ACTIVITY.LOG" "$work/night-$night.log" || fail "$nights nights, run $night: not archived whole in $directory"
    # The night's text backup: the export of the history the run saved, beside what the run
    # put there, and nothing else.
    (cd "$board" && "$vostedit" --export) | jq -S . >"$work/exported" || fail "$nights nights, run $night: no export"
    jq -S . "$directory/history.json" >"$work/backup" 2>&1 || fail "$nights nights, run $night: history.json: $(cat "$work/backup")"
    cmp -s "$work/exported" "$work/backup" || fail "$nights nights, run $night: history.json is not the export of the history"
    expected_files=$(printf '%s\n' ACTIVITY.LOG MANIFEST history.json vostrel.hst.after)
    [ "$night" -gt 1 ] && expected_files=$(printf '%s\n' ACTIVITY.LOG MANIFEST history.json vostrel.hst vostrel.hst.after)
    [ "$(ls -A "$directory")" = "$expected_files" ] || fail "$nights nights, run $night: $directory holds: $(ls -A "$directory")"
    [ -z "$(logs_of "$board")" ] || fail "$nights nights, run $night: left in the board: $(logs_of "$board")"
  done
  ref=$(reference "$nights")
  cmp -s "$board/vostrel.hst" "$ref/vostrel.hst" || fail "$nights nights: the history differs from plain runs one after another"
  cmp -s "$board/STATS.BBS" "$ref/STATS.BBS" || fail "$nights nights: the report differs from the last plain run's"
  # Every log archived once: one directory a run, each with exactly its one log.
  [ "$(find "$board/archive" -mindepth 1 -maxdepth 1 | wc -l)" -eq "$nights" ] ||
    fail "$nights nights: the archive holds: $(ls -a "$board/archive")"
  [ "$(find "$board/archive" -mindepth 2 -maxdepth 2 -iname 'activity*' | wc -l)" -eq "$nights" ] ||
    fail "$nights nights: not one log a run in the archive"
done
# The archive's own rules take the backups in their stride: a night without a log says so, makes
# no directory and writes no backup; vostrel --check --archive finds nothing to say of them.
status=0
run_nightly "$board" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "a night without logs: status $status: $(cat "$work/err")"
[ -s "$work/err" ] && fail "a night without logs: stderr: $(cat "$work/err")"
[ "$(cat "$work/out")" = "Counted no log; nothing archived" ] || fail "a night without logs: stdout: $(cat "$work/out")"
[ "$(find "$board/archive" -mindepth 1 -maxdepth 1 | wc -l)" -eq 5 ] ||
  fail "a night without logs: the archive holds: $(ls -A "$board/archive")"
[ "$(find "$board/archive" -name history.json | wc -l)" -eq 5 ] || fail "a night without logs: not one backup a run"
(cd "$board" && "$vostrel" --check --archive archive) >"$work/out" 2>"$work/err" || fail "--check --archive after five nights: $(cat "$work/err")"
grep -qE 'size differs|history\.json' "$work/out" && fail "--check --archive after five nights: $(cat "$work/out")"
[ "$(tail -n 1 "$work/out")" = "A run would succeed." ] || fail "--check --archive after five nights: $(tail -n 1 "$work/out")"

# The nights counted in one run would give another history, so the comparison above can fail.
together=$work/together
new_board "$together"
for night in 1 2 3 4 5; do night_log "$night"; done >"$together/ACTIVITY.LOG"
(cd "$together" && timeout -k 5 240 "$vostrel" >/dev/null 2>&1) || fail "the run over all nights"
cmp -s "$together/vostrel.hst" "$work/reference-5/vostrel.hst" && fail "one run over five nights gives the same history"

# The sample board as it stands, three logs in one run, in a board and an archive whose paths
# hold blanks and glob characters, the archive named relative to where the script starts.
board="$work/my board [1]*"
cp -r -- "$sample" "$board"
once=$work/once
cp -r -- "$sample" "$once"
(cd "$once" && timeout -k 5 240 "$vostrel" >/dev/null 2>&1) || fail "vostrel on the sample board"
mkdir "$work/from here"
day=$(date +%Y-%m-%d)
status=0
(cd "$work/from here" && run_nightly "$board" "old logs *") >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "odd paths: status $status: $(cat "$work/err")"
[ -s "$work/err" ] && fail "odd paths: stderr: $(cat "$work/err")"
if [ "$(date +%Y-%m-%d)" = "$day" ]; then
  expected="Counted 3 logs, 82 lines; archived in $work/from here/old logs */$day"
  [ "$(cat "$work/out")" = "$expected" ] || fail "odd paths: stdout '$(cat "$work/out")', not '$expected'"
  for name in ACTIVITY.001 ACTIVITY.002 ACTIVITY.LOG; do
    cmp -s "$sample/$name" "$work/from here/old logs */$day/$name" || fail "odd paths: $name not archived"
  done
fi
cmp -s "$board/vostrel.hst" "$once/vostrel.hst" || fail "odd paths: history differs from one plain run"
[ -z "$(logs_of "$board")" ] || fail "odd paths: left in the board: $(logs_of "$board")"
[ ! -e "$board/archive" ] || fail "odd paths: the default archive was made beside the one named"

# What --publish asks of the viewer, in this order: the trend page of the archive, linking to
# the report; the report's page, linking to the trend page; the pictures. Each in the board,
# each call on a line of its own (a stand-in for vostview writes them down); a viewer that
# fails ends the publishing with the message and status 1.
cat >"$work/view-stand-in" <<'EOF'
#!/bin/bash
printf '%s|' "$PWD" "$@" >>"$VIEW_CALLS"
echo >>"$VIEW_CALLS"
[ "$1" != "${VIEW_FAILS:-}" ]
EOF
chmod +x "$work/view-stand-in"
for fails in none --trend; do
  board=$work/published-stand-in-$fails
  cp -r -- "$sample" "$board"
  : >"$work/calls"
  status=0
  VOSTVIEW=$work/view-stand-in VIEW_CALLS=$work/calls VIEW_FAILS=$fails timeout -k 5 60 \
    "$nightly" --publish "$work/www-stand-in" "$board" >"$work/out" 2>"$work/err" || status=$?
  expected_calls="$board|--trend|$board/archive|--html=$work/www-stand-in/trend.html|--link=index.html|"
  if [ "$fails" = none ]; then
    [ "$status" -eq 0 ] || fail "stand-in viewer: status $status: $(cat "$work/err")"
    [ -s "$work/err" ] && fail "stand-in viewer: stderr: $(cat "$work/err")"
    expected_calls=$(printf '%s\n' "$expected_calls" \
      "$board|--html=$work/www-stand-in/index.html|--link=trend.html|" \
      "$board|--png|$work/www-stand-in/|")
  else
    [ "$status" -eq 1 ] || fail "stand-in viewer failing --trend: status $status, not 1"
    grep -qF "could not publish the report to $work/www-stand-in; the run itself was kept" \
      "$work/err" || fail "stand-in viewer failing --trend: $(cat "$work/err")"
  fi
  [ "$(cat "$work/calls")" = "$expected_calls" ] ||
    fail "stand-in viewer ($fails fails): called as $(cat "$work/calls")"
  cmp -s "$board/vostrel.hst" "$once/vostrel.hst" || fail "stand-in viewer: history differs"
done

# An archive whose name holds a line break, which vostrel's line shows as "?": the backup still
# goes into the run's own directory, found by its name under the archive as given.
board=$work/board-odd-archive
cp -r -- "$sample" "$board"
odd_archive=$work/line$'\n'break
status=0
run_nightly "$board" "$odd_archive" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "an archive with a line break: status $status: $(cat "$work/err")"
grep -qF "archived in $work/line?break/" "$work/out" || fail "an archive with a line break: stdout: $(cat "$work/out")"
[ "$(find "$odd_archive" -name history.json -printf x)" = x ] || fail "an archive with a line break: not one backup: $(find "$odd_archive")"

# --publish: after a good run the page, the six pictures and the trend page stand in the web
# directory, the pages the ones vostview makes of the board's report and archive, each linking
# the other; the one line on stdout stays the only one.
vostview=$prefix/bin/vostview
board=$work/published
cp -r -- "$sample" "$board"
status=0
run_nightly --publish "$work/www" "$board" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "nightly run with --publish: status $status: $(cat "$work/err")"
[ -s "$work/err" ] && fail "--publish: stderr: $(cat "$work/err")"
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "--publish: not one line: $(cat "$work/out")"
expected_www=$(printf '%s\n' index.html screen-{1..6}.png trend.html)
[ "$(ls -A "$work/www")" = "$expected_www" ] || fail "the web directory holds: $(ls -A "$work/www")"
(cd "$board" && "$vostview" --html --link=trend.html) >"$work/page" || fail "vostview --html on the board"
cmp -s "$work/page" "$work/www/index.html" || fail "the published page is not the board's"
grep -qF 'aria-label="screen 6 of 6"' "$work/www/index.html" || fail "the page lacks screen 6"
grep -qF '<a href="trend.html">' "$work/www/index.html" || fail "the page does not link the trend page"
(cd "$board" && "$vostview" --trend "$board/archive" --html --link=index.html) >"$work/trend" ||
  fail "vostview --trend on the board's archive"
cmp -s "$work/trend" "$work/www/trend.html" || fail "the published trend page is not the archive's"
grep -qF '<a href="index.html">' "$work/www/trend.html" || fail "the trend page does not link the report"
grep -qF '<svg' "$work/www/trend.html" || fail "the trend page has no chart of the run"
cmp -s "$board/vostrel.hst" "$once/vostrel.hst" || fail "--publish: history differs"
[ -z "$(logs_of "$board")" ] || fail "--publish: logs left in the board"

# A web directory others may write to, with links left in it for the next publishing: to a
# file outside, to the board's history (made by the run itself, before the publishing), to a
# directory and to a name outside. Each link is replaced by the published file; nothing it
# pointed at changes.
board=$work/published-links
cp -r -- "$sample" "$board"
mkdir -p "$work/outside" "$work/www-links"
echo "the sysop's own" >"$work/outside/secret"
ln -s "$work/outside/secret" "$work/www-links/index.html"
ln -s "$board/vostrel.hst" "$work/www-links/screen-1.png"
ln -s ../outside/new.png "$work/www-links/screen-2.png"
ln -s "$work/outside" "$work/www-links/screen-3.png"
ln -s ../outside/secret "$work/www-links/trend.html"
status=0
run_nightly --publish "$work/www-links" "$board" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "--publish over links: status $status: $(cat "$work/err")"
[ -s "$work/err" ] && fail "--publish over links: stderr: $(cat "$work/err")"
[ "$(ls -A "$work/www-links")" = "$expected_www" ] || fail "--publish over links: the web directory holds: $(ls -A "$work/www-links")"
for name in $expected_www; do
  [ -f "$work/www-links/$name" ] && [ ! -L "$work/www-links/$name" ] ||
    fail "--publish over links: $name is not a file of its own"
done
(cd "$board" && "$vostview" --html --link=trend.html) >"$work/page" || fail "vostview --html on the board"
cmp -s "$work/page" "$work/www-links/index.html" || fail "--publish over links: the page is not the board's"
cmp -s "$board/vostrel.hst" "$once/vostrel.hst" || fail "--publish over links: the history was written through a link"
[ "$(ls -A "$work/outside")" = secret ] || fail "--publish over links: outside holds: $(ls -A "$work/outside")"
[ "$(cat "$work/outside/secret")" = "the sysop's own" ] || fail "--publish over links: the file outside was written"

# A web directory that cannot be made: said so, status 1, and the run stands as without it.
board=$work/unpublished
cp -r -- "$sample" "$board"
echo a file >"$work/not-a-dir"
status=0
run_nightly --publish "$work/not-a-dir/www" "$board" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "failed publishing: status $status, not 1"
grep -qF "could not publish the report to $work/not-a-dir/www; the run itself was kept" \
  "$work/err" || fail "failed publishing: $(cat "$work/err")"
cmp -s "$board/vostrel.hst" "$once/vostrel.hst" || fail "failed publishing: history differs"
[ -z "$(logs_of "$board")" ] || fail "failed publishing: logs left in the board"
[ -f "$board/STATS.BBS" ] || fail "failed publishing: the report is gone"

# A run that fails publishes nothing.
board=$work/unpublished-failed
cp -r -- "$sample" "$board"
rm -- "$board/vostrel.cfg"
status=0
run_nightly --publish "$work/www-failed" "$board" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "failed run with --publish: status $status, not 1"
[ ! -e "$work/www-failed" ] || fail "failed run with --publish: published"

# The backup as root in a run directory of another owner, as vostrel makes it under an archive
# that belongs to the board's user: VOSTREL runs the installed vostrel, then gives the run's
# directory to user 65534 and leaves there what that user may leave for the next writer.
cat >"$work/as-board-user" <<EOF
#!/bin/bash
said=\$("$vostrel" "\$@")
status=\$?
run=\${said##*archived in }
if [ -d "\$run" ]; then
  [ "\$(id -u)" -eq 0 ] && chown 65534:65534 -- "\$run"
  case \$LEAVE in
    link) ln -s -- "$work/outside-backup/secret" "\$run/history.json" ;;
    directory) mkdir -- "\$run/history.json" ;;
    read-only) chmod 0555 -- "\$run" ;;
    moved)
      mv -- "\$run" "$work/outside-backup/moved"
      ln -s -- "$work/outside-backup/moved" "\$run"
      ;;
  esac
fi
printf '%s\n' "\$said"
exit \$status
EOF
cat >"$work/failing-vostedit" <<'EOF'
#!/bin/bash
echo "vostedit: cannot read the history" >&2
exit 1
EOF
chmod +x "$work/as-board-user" "$work/failing-vostedit"
# User 65534 must reach the run directory. Run by another user than root, the directory stays
# that user's, and so must the backup.
chmod 0755 "$work"
run_owner=65534:65534
[ "$(id -u)" -eq 0 ] || run_owner=$(id -u):$(id -g)
mkdir -p "$work/outside-backup"
echo "the sysop's own" >"$work/outside-backup/secret"
# backup_run WHAT LEAVE: the nightly run on a fresh copy of the sample board, its run directory
# left as LEAVE says; $board, $run and $status are the run's.
backup_run() {
  board=$work/backup-$1
  cp -r -- "$sample" "$board"
  status=0
  LEAVE=$2 VOSTREL=$work/as-board-user timeout -k 5 240 "$nightly" "$board" >"$work/out" 2>"$work/err" || status=$?
  run=$(sed -n 's/^Counted 3 logs, 82 lines; archived in //p' "$work/out")
  [ -n "$run" ] || fail "$1: stdout: $(cat "$work/out")"
  # The run itself is kept whatever became of the backup.
  cmp -s "$board/vostrel.hst" "$once/vostrel.hst" || fail "$1: history differs"
  [ -z "$(logs_of "$board")" ] || fail "$1: logs left in the board"
}
for leave in none link; do
  backup_run "owner, $leave" "$leave"
  [ "$status" -eq 0 ] || fail "owner, $leave: status $status: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "owner, $leave: stderr: $(cat "$work/err")"
  if [ ! -f "$run/history.json" ] || [ -L "$run/history.json" ]; then
    fail "owner, $leave: history.json is not a file of its own"
  fi
  [ "$(stat -c %u:%g "$run/history.json")" = "$run_owner" ] ||
    fail "owner, $leave: history.json belongs to $(stat -c %u:%g "$run/history.json")"
  (cd "$board" && "$vostedit" --export) | jq -S . >"$work/exported"
  jq -S . "$run/history.json" 2>&1 | cmp -s - "$work/exported" || fail "owner, $leave: history.json is not the export"
  [ -z "$(find "$run" -name '.history.json.*')" ] || fail "owner, $leave: a temporary was left"
done
[ "$(cat "$work/outside-backup/secret")" = "the sysop's own" ] || fail "the backup was written through a link"

# A backup that cannot be written: one line that says why (the reason a pattern, since the
# locale quotes the words of mv and mktemp), status 1, the run kept, and nothing of the backup
# left in the run's directory or beside it.
while IFS='|' read -r what leave vostedit_used reason; do
  VOSTEDIT=$vostedit_used backup_run "$what" "$leave"
  [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
  said=$(cat "$work/err")
  before="vostrel-nightly: could not write the text backup $run/history.json: "
  after="; the run itself was kept"
  why=${said#"$before"}
  why=${why%"$after"}
  # shellcheck disable=SC2053 # the reason is a pattern
  if [ "$said" != "$before$why$after" ] || [[ $why != $reason ]] || [ "$(wc -l <"$work/err")" -ne 1 ]; then
    fail "$what: stderr '$said', not the reason '$reason'"
  fi
  [ -z "$(find "$run/" "$work/outside-backup" -name '*history.json*' -type f)" ] ||
    fail "$what: a backup or its temporary was left"
done <<EOF
the export fails|none|$work/failing-vostedit|vostedit: cannot read the history
a directory where the backup goes|directory|$vostedit|mv: cannot overwrite directory ?history.json? with non-directory
a run directory its owner cannot write|read-only|$vostedit|mktemp: failed to create file via template ?.history.json.XXXXXX?: Permission denied
the run directory replaced by a link|moved|$vostedit|not a directory of its own
EOF

# The DOSBox loop is installed beside the nightly run and, with neither in PATH, runs the one
# installed with it: a round of a DOSBox that ends at once counts and archives the board's logs,
# with the night's backup.
board=$work/loop-board
cp -r -- "$sample" "$board"
printf '#!/bin/sh\nexit 0\n' >"$work/dosbox-ends"
chmod +x "$work/dosbox-ends"
echo "[autoexec]" >"$work/dosbox.conf"
status=0
env -u VOSTREL -u VOSTEDIT -u VOSTREL_NIGHTLY PATH=/usr/bin:/bin DOSBOX=$work/dosbox-ends \
  timeout -k 5 240 "$prefix/bin/bbs-loop" --rounds 1 --quick 0 "$work/dosbox.conf" "$board" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "installed bbs-loop: status $status: $(cat "$work/err")"
[ -s "$work/err" ] && fail "installed bbs-loop: stderr: $(cat "$work/err")"
run=$(sed -n 's/^Counted 3 logs, 82 lines; archived in //p' "$work/out")
[ -n "$run" ] && [ -f "$run/history.json" ] || fail "installed bbs-loop: the night was not run: $(cat "$work/out")"
cmp -s "$board/vostrel.hst" "$once/vostrel.hst" || fail "installed bbs-loop: history differs"

# The program named in VOSTREL is run in the board with the archive's absolute path; the
# script adds nothing to its output and passes its status on.
cat >"$work/stand-in" <<'EOF'
#!/bin/bash
printf '%s|' "$PWD" "$@"
echo
echo "said on stderr" >&2
exit 7
EOF
chmod +x "$work/stand-in"
board=$work/board-stand-in
new_board "$board"
status=0
VOSTREL=$work/stand-in timeout -k 5 60 "$nightly" "$board" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 7 ] || fail "VOSTREL: status $status, not the program's 7"
[ "$(cat "$work/out")" = "$board|--quiet|--archive|$board/archive|" ] || fail "VOSTREL: ran as '$(cat "$work/out")'"
[ "$(cat "$work/err")" = "said on stderr" ] || fail "VOSTREL: stderr '$(cat "$work/err")'"

# Trouble: status 1, one line or more on stderr and nothing on stdout; nothing counted or moved.
trouble() {
  local what=$1 board=$2 expect=$3
  shift 3
  local status=0
  run_nightly "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
  [ -s "$work/out" ] && fail "$what: stdout: $(cat "$work/out")"
  grep -qF -- "$expect" "$work/err" || fail "$what: stderr lacks '$expect': $(cat "$work/err")"
  if [ -n "$board" ]; then
    [ "$(logs_of "$board")" = "$(logs_of "$sample")" ] || fail "$what: logs moved: $(logs_of "$board")"
    [ -z "$(find "$board/archive" -mindepth 1 2>/dev/null)" ] || fail "$what: archived: $(ls "$board/archive")"
    [ ! -e "$board/vostrel.hst" ] || fail "$what: history written"
  fi
}
for broken in no-config report-dir-missing backup-log; do
  board=$work/$broken
  cp -r -- "$sample" "$board"
  case $broken in
    no-config)
      rm -- "$board/vostrel.cfg"
      trouble "$broken" "$board" "Cannot open output file :VOSTREL.CFG." "$board"
      ;;
    report-dir-missing)
      sed -i '2s|.*|no/such/dir/STATS.BBS\r|' "$board/vostrel.cfg"
      trouble "$broken" "$board" "Cannot open output file :no/such/dir/STATS.BBS" "$board"
      ;;
    backup-log)
      # A log that was most likely counted before: refused unattended, before anything counts.
      cp -- "$sample/ACTIVITY.001" "$board/ACTIVITY.OLD"
      trouble "$broken" "" "ACTIVITY.OLD will be read and counted like every log" "$board"
      [ "$(logs_of "$board")" = "$( (logs_of "$sample"; echo ACTIVITY.OLD) | sort)" ] ||
        fail "$broken: logs moved: $(logs_of "$board")"
      [ -z "$(find "$board/archive" -mindepth 1 2>/dev/null)" ] || fail "$broken: archived"
      [ ! -e "$board/vostrel.hst" ] || fail "$broken: history written"
      ;;
  esac
done
trouble "no board directory" "" "Usage: vostrel-nightly [--publish DIR] BOARD_DIR [ARCHIVE_DIR]"
trouble "three operands" "" "Usage: vostrel-nightly [--publish DIR] BOARD_DIR [ARCHIVE_DIR]" a b c
trouble "--publish without DIR" "" "vostrel-nightly: --publish needs a directory" --publish
trouble "unknown option" "" "vostrel-nightly: unknown option --dry-run" --dry-run "$work/board-2"
trouble "missing board directory" "" "vostrel-nightly: cannot enter the board directory $work/no-such-board" "$work/no-such-board"
status=0
VOSTREL=$work/no-such-program timeout -k 5 60 "$nightly" "$work/board-2" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "missing program: status $status"
grep -qF "vostrel-nightly: cannot find the program $work/no-such-program" "$work/err" || fail "missing program: $(cat "$work/err")"

# --help answers on stdout; --version names the installed vostrel's version.
run_nightly --help >"$work/out" 2>&1 || fail "--help: status $?"
grep -q '^Usage: vostrel-nightly \[--publish DIR\] BOARD_DIR \[ARCHIVE_DIR\]$' "$work/out" || fail "--help: $(cat "$work/out")"
version=$("$vostrel" --version)
[ "$(run_nightly --version)" = "vostrel-nightly ${version#vostrel }" ] || fail "--version: $(run_nightly --version)"

e2e_finish vostrel-nightly
