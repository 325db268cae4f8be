#!/bin/bash
# End to end: the DOSBox loop's rounds, its waits and its stops, with stand-ins for DOSBox and
# the nightly job that record each call.
#   bbs_loop_e2e_test.sh BBS_LOOP
set -u -o pipefail
loop=$1
# shellcheck source=tests/e2e_lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/e2e_lib.sh"

e2e_start loop

mkdir "$work/board"
echo "[autoexec]" >"$work/dosbox.conf"
# The nightly job notes each call with its arguments.
cat >"$work/nightly" <<EOF
#!/bin/bash
printf 'nightly %s\n' "\$*" >>"$work/calls"
echo "night \$(grep -c "^nightly" "$work/calls")"
EOF
# DOSBox fails at once, except in the rounds listed in LONG_ROUNDS, which last two seconds.
cat >"$work/dosbox" <<EOF
#!/bin/bash
printf 'dosbox %s\n' "\$*" >>"$work/calls"
round=\$(grep -c '^dosbox' "$work/calls")
case " \${LONG_ROUNDS:-} " in
  *" \$round "*) sleep 2; exit 0 ;;
esac
echo "DOSBox cannot start (round \$round)"
exit 3
EOF
chmod +x "$work/nightly" "$work/dosbox"
run_loop() { DOSBOX=$work/dosbox VOSTREL_NIGHTLY=$work/nightly timeout -k 5 60 "$loop" "$@"; }

# Six rounds: quick, quick, quick, long, quick, quick. After a quick round the wait starts at
# --pause and doubles up to --max-pause; a long round starts it from --pause again; the last
# round is followed by no wait.
: >"$work/calls"
started=$SECONDS
LONG_ROUNDS=4 run_loop --rounds 6 --quick 2 --pause 1 --max-pause 2 \
  "$work/dosbox.conf" "$work/board" "$work/archive" >"$work/out" 2>"$work/err"
status=$?
elapsed=$((SECONDS - started))
[ "$status" -eq 0 ] || fail "six rounds: status $status: $(cat "$work/err")"
expected_calls=$(for _ in 1 2 3 4 5 6; do
  echo "dosbox -conf $work/dosbox.conf"
  echo "nightly $work/board $work/archive"
done)
[ "$(cat "$work/calls")" = "$expected_calls" ] || fail "six rounds: calls were: $(cat "$work/calls")"
# The nightly job's own lines pass through on standard output, one a round.
[ "$(cat "$work/out")" = "$(printf 'night %s\n' 1 2 3 4 5 6)" ] || fail "six rounds: stdout: $(cat "$work/out")"
waits=$(sed -n 's/^bbs-loop: starting DOSBox again in \([0-9]*\) s$/\1/p' "$work/err" | tr '\n' ' ')
[ "$waits" = "1 2 2 1 " ] || fail "six rounds: waits were '$waits', not '1 2 2 1 ': $(cat "$work/err")"
# Each quick or failed round says so, with the end of what DOSBox printed; the long one, which
# ended well, says nothing.
[ "$(grep -c '^bbs-loop: DOSBox ended with status 3 after [01] s' "$work/err")" -eq 5 ] ||
  fail "six rounds: not five failed rounds reported: $(cat "$work/err")"
grep -q '^DOSBox cannot start (round 5)$' "$work/err" || fail "six rounds: DOSBox's words not shown"
grep -q 'round 4' "$work/err" && fail "six rounds: the long round was reported"
# The waits and the long round take at least 1+2+2+1 and 2 seconds: the loop did wait.
[ "$elapsed" -ge 8 ] || fail "six rounds took $elapsed s, less than their waits"

# A failing nightly job is reported and the board goes on; the archive directory is optional.
cat >"$work/nightly" <<EOF
#!/bin/bash
printf 'nightly %s\n' "\$*" >>"$work/calls"
echo "vostrel: cannot count" >&2
exit 1
EOF
: >"$work/calls"
LONG_ROUNDS="1 2" run_loop --rounds 2 --quick 1 "$work/dosbox.conf" "$work/board" \
  >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "failing nightly job: status $status"
[ "$(grep -c "^nightly $work/board\$" "$work/calls")" -eq 2 ] || fail "failing nightly job: calls: $(cat "$work/calls")"
[ "$(grep -c '^bbs-loop: the nightly run ended with status 1; the board goes on$' "$work/err")" -eq 2 ] ||
  fail "failing nightly job: not reported twice: $(cat "$work/err")"
[ "$(grep -c '^vostrel: cannot count$' "$work/err")" -eq 2 ] || fail "failing nightly job: its words lost"
grep -q 'starting DOSBox again' "$work/err" && fail "failing nightly job: a wait after long rounds"
[ -s "$work/out" ] && fail "failing nightly job: stdout: $(cat "$work/out")"

# A stop. This DOSBox runs until it is ended, noting the SIGTERM it gets (once) and its pid once
# it is ready for it; with IGNORE_TERM it ignores SIGTERM and must be killed. The nightly job
# notes its call, with NIGHTLY_WAITS waits for the file go, and ends with status 5.
cat >"$work/dosbox-stays" <<EOF
#!/bin/bash
printf 'dosbox %s\n' "\$*" >>"$work/calls"
if [ -n "\${IGNORE_TERM:-}" ]; then
  trap '' TERM
  echo \$\$ >"$work/dosbox.pid"
  exec sleep 50
fi
trap 'trap "" TERM; echo "dosbox got TERM" >>"$work/calls"; kill "\$sleeper"; exit 0' TERM
sleep 50 &
sleeper=\$!
echo \$\$ >"$work/dosbox.pid"
wait "\$sleeper"
EOF
cat >"$work/nightly-stop" <<EOF
#!/bin/bash
printf 'nightly %s\n' "\$*" >>"$work/calls"
if [ -n "\${NIGHTLY_WAITS:-}" ]; then
  for _ in \$(seq 200); do [ -e "$work/go" ] && break; sleep 0.1; done
fi
echo "night counted"
exit 5
EOF
chmod +x "$work/dosbox-stays" "$work/nightly-stop"
# await WHAT COMMAND...: until COMMAND succeeds while the loop runs, 20 s at most (a bound
# against a hang, not a measure of speed).
await() {
  local what=$1 tenths=0
  shift
  until "$@"; do
    ended "$loop_pid" && ! "$@" && { fail "the loop ended before $what"; return 1; }
    [ "$tenths" -ge 200 ] && { fail "waited in vain for $what"; return 1; }
    sleep 0.1
    tenths=$((tenths + 1))
  done
}
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }
noted() { grep -q "^$1" "$work/calls"; }
# start_loop DOSBOX OPTION...: the loop in the background, SIGINT as a terminal's shell leaves it
# (a background job of a script would ignore it).
start_loop() {
  local dosbox_used=$1
  shift
  : >"$work/calls"
  rm -f -- "$work/dosbox.pid" "$work/go"
  DOSBOX=$dosbox_used VOSTREL_NIGHTLY=$work/nightly-stop env --default-signal=INT "$loop" "$@" \
    "$work/dosbox.conf" "$work/board" "$work/archive" >"$work/out" 2>"$work/err" &
  loop_pid=$!
}
# finish_loop WHAT: the loop's end; its status in $status. What it left running is ended.
finish_loop() {
  await "$1: the loop's end" ended "$loop_pid" || kill -KILL "$loop_pid" 2>/dev/null
  wait "$loop_pid"
  status=$?
  if [ -s "$work/dosbox.pid" ] && running "$(cat "$work/dosbox.pid")"; then
    fail "$1: DOSBox is still running"
    # SIGTERM first, so that it ends its sleep too.
    kill -TERM "$(cat "$work/dosbox.pid")"
    sleep 0.5
    kill -KILL "$(cat "$work/dosbox.pid")" 2>/dev/null
  fi
}
stopped_line() { echo "bbs-loop: stopped by SIG$1, after the nightly run that followed DOSBox's end"; }
job_line="bbs-loop: the nightly run ended with status 5"
dosbox_call="dosbox -conf $work/dosbox.conf"
nightly_call="nightly $work/board $work/archive"

# A stop while DOSBox runs: DOSBox gets SIGTERM and ends (or is killed after --stop-wait), then
# the job runs once, and the loop ends with its status. "both" is systemctl stop's default,
# SIGTERM to every process of the service at once.
while IFS='|' read -r what signal whom ignore; do
  IGNORE_TERM=$ignore start_loop "$work/dosbox-stays" --stop-wait 1
  await "$what: DOSBox's start" test -s "$work/dosbox.pid" || continue
  dosbox_pid=$(cat "$work/dosbox.pid")
  if [ "$whom" = both ]; then kill "-$signal" "$loop_pid" "$dosbox_pid"; else kill "-$signal" "$loop_pid"; fi
  finish_loop "$what"
  [ "$status" -eq 5 ] || fail "$what: status $status, not the job's 5"
  expected_calls=$(printf '%s\n' "$dosbox_call" "dosbox got TERM" "$nightly_call")
  expected_err=$(printf '%s\n' "$job_line" "$(stopped_line "$signal")")
  if [ -n "$ignore" ]; then
    expected_calls=$(printf '%s\n' "$dosbox_call" "$nightly_call")
    expected_err=$(printf '%s\n' "bbs-loop: DOSBox did not end within 1 s of SIGTERM: killed" "$expected_err")
  fi
  [ "$(cat "$work/calls")" = "$expected_calls" ] || fail "$what: calls were: $(cat "$work/calls")"
  [ "$(cat "$work/err")" = "$expected_err" ] || fail "$what: stderr: $(cat "$work/err")"
  [ "$(cat "$work/out")" = "night counted" ] || fail "$what: stdout: $(cat "$work/out")"
done <<EOF
SIGTERM to the loop|TERM|loop|
SIGINT to the loop|INT|loop|
SIGHUP to the loop|HUP|loop|
SIGTERM to the loop and DOSBox|TERM|both|
SIGTERM to the loop, DOSBox ignoring it|TERM|loop|1
EOF

# A stop during a wait after a quick return: the job ran after DOSBox's end, and no second run
# is needed; the wait does not hold the stop back.
start_loop "$work/dosbox" --quick 5 --pause 50
await "the wait" grep -q 'starting DOSBox again in 50 s' "$work/err"
kill -TERM "$loop_pid"
finish_loop "a stop during a wait"
[ "$status" -eq 5 ] || fail "a stop during a wait: status $status, not the job's 5"
[ "$(cat "$work/calls")" = "$(printf '%s\n' "$dosbox_call" "$nightly_call")" ] ||
  fail "a stop during a wait: calls were: $(cat "$work/calls")"
[ "$(tail -n 1 "$work/err")" = "$(stopped_line TERM)" ] || fail "a stop during a wait: stderr: $(cat "$work/err")"

# A stop while the job runs after DOSBox ended by itself: the job finishes, and is not run again.
NIGHTLY_WAITS=1 start_loop "$work/dosbox" --quick 0
await "the nightly job" noted nightly
kill -TERM "$loop_pid"
sleep 0.2
touch "$work/go"
finish_loop "a stop during the job"
[ "$status" -eq 5 ] || fail "a stop during the job: status $status, not the job's 5"
[ "$(cat "$work/calls")" = "$(printf '%s\n' "$dosbox_call" "$nightly_call")" ] ||
  fail "a stop during the job: calls were: $(cat "$work/calls")"
[ "$(tail -n 1 "$work/err")" = "$(stopped_line TERM)" ] || fail "a stop during the job: stderr: $(cat "$work/err")"

# DOSBox ended by a signal from elsewhere (not the loop's stop): the job runs and the board goes on.
cat >"$work/dosbox-killed" <<EOF
#!/bin/bash
printf 'dosbox %s\n' "\$*" >>"$work/calls"
kill -TERM \$\$
EOF
chmod +x "$work/dosbox-killed"
: >"$work/calls"
DOSBOX=$work/dosbox-killed VOSTREL_NIGHTLY=$work/nightly timeout -k 5 60 "$loop" --rounds 2 --quick 0 \
  "$work/dosbox.conf" "$work/board" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "DOSBox killed from elsewhere: status $status"
[ "$(cat "$work/calls")" = "$(printf '%s\n' "$dosbox_call" "nightly $work/board" "$dosbox_call" "nightly $work/board")" ] ||
  fail "DOSBox killed from elsewhere: calls were: $(cat "$work/calls")"
[ "$(grep -c '^bbs-loop: DOSBox ended with status 143 after' "$work/err")" -eq 2 ] ||
  fail "DOSBox killed from elsewhere: stderr: $(cat "$work/err")"

# Wrong use: each refused with one line and status 1, DOSBox never started.
: >"$work/calls"
while IFS='|' read -r what args; do
  read -r -a argv <<<"$args"
  status=0
  run_loop "${argv[@]}" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$what: status $status"
  [ -s "$work/err" ] || fail "$what: no message"
done <<EOF
no arguments|
no board|$work/dosbox.conf
missing configuration|$work/no-such.conf $work/board
missing board|$work/dosbox.conf $work/no-such-board
rounds not a number|--rounds x $work/dosbox.conf $work/board
pause without a value|$work/dosbox.conf $work/board --pause
unknown option|--fast $work/dosbox.conf $work/board
EOF
[ -s "$work/calls" ] && fail "wrong use started something: $(cat "$work/calls")"

e2e_finish bbs-loop
