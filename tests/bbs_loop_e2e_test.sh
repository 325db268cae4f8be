#!/bin/bash
# End to end: the DOSBox loop's rounds and its waits, with stand-ins for DOSBox and the nightly
# job that record each call.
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
