#!/usr/bin/env bash
# The programs for 64-bit ARM (a Raspberry Pi on a 64-bit Debian, an arm64 server), checked on
# this machine: cross-built with Debian's aarch64 compiler against the arm64 -dev packages
# (multiarch; VOSTREL_WANT_ARM64=1 scripts/deps.sh installs them), the unit tests run under
# qemu-aarch64, the arm64 vostrel compared byte for byte with the native one on the sample
# board and on a 64 MiB generated log, and the arm64 Debian package built and checked.
#
#   scripts/arm64.sh        (after scripts/test.sh, whose build/ is the native reference)
#
# The tests labelled starts-programs are left out: they start the built programs themselves,
# which needs a binfmt registration of qemu that a CI machine lacks. The unit tests run with the
# arm64 C library installed beside the native one (/lib/aarch64-linux-gnu, which libc6:arm64
# brings), not with qemu's -L /usr/aarch64-linux-gnu: with that prefix the first thread a
# program starts never runs (qemu 7.2), and every test that starts one times out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${ARM64_BUILD_DIR:-build-arm64}
native=${NATIVE_BUILD_DIR:-build}
log_size=${ARM64_LOG_SIZE:-64M}
toolchain=$root/cmake/aarch64-linux-gnu.cmake
qemu=(qemu-aarch64)
started=$SECONDS
step() { echo "-- $1 ($((SECONDS - started)) s)"; }

step "cross build"
cmake -S . -B "$build" -G Ninja -DVOSTREL_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
cmake --build "$build"
file -b "$build/analyser/vostrel" | grep -q 'ARM aarch64' || {
  echo "$build/analyser/vostrel is not an arm64 program: $(file -b "$build/analyser/vostrel")"
  exit 1
}

step "unit tests under qemu-aarch64"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" -LE starts-programs
echo "left out (label starts-programs): $(ctest --test-dir "$build" -N -L starts-programs |
  sed -n 's/^Total Tests: //p') tests"

step "native reference"
[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -G Ninja -DVOSTREL_WERROR=ON >/dev/null
cmake --build "$native" --target vostrel make_log

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-e2e-arm64.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
failed=0

# Runs vostrel (the rest of the command line) in a fresh copy of board dir $2 named $1, and
# keeps what it said; the files it writes stay in the copy.
run_in_copy() {
  local name=$1 board=$2
  shift 2
  cp -r -- "$board" "$work/$name"
  if ! (cd "$work/$name" && timeout -k 5 600 "$@" >"$work/$name.out" 2>"$work/$name.err"); then
    echo "$name: vostrel failed:"
    cat "$work/$name.err"
    failed=1
  fi
}

# A file with the report's creation stamp ("Created on dd/mm/yyyy at hh:mm", the minute of
# the run) made the same in every run: two runs need not fall in the same minute.
unstamped() {
  LC_ALL=C sed -E 's#Created on [0-9]{2}/[0-9]{2}/[0-9]{4} at [0-9]{2}:[0-9]{2}#Created on (the run)#g' \
    -- "$1"
}

# Copy $2 must hold the files of copy $1 (the history, the report, the logs as they were),
# each with the same bytes but for the report's creation stamp, and vostrel must have said the
# same progress lines in both.
same_as() {
  local want=$1 got=$2 file
  if ! diff <(cd "$work/$want" && ls -A) <(cd "$work/$got" && ls -A); then
    echo "$got: other files than the native build's copy ($want)"
    failed=1
    return
  fi
  for file in $(cd "$work/$want" && ls -A); do
    if ! cmp <(unstamped "$work/$want/$file") <(unstamped "$work/$got/$file"); then
      echo "$got: $file differs from the native build's"
      failed=1
    fi
  done
  cmp -- "$work/$want.out" "$work/$got.out" || { echo "$got: other progress lines"; failed=1; }
  echo "$got: the bytes of the native build's copy (the creation stamp aside):" \
    "$(cd "$work/$got" && stat -c '%n %s' -- * | paste -sd, | sed 's/,/, /g')"
}

step "the sample board"
run_in_copy sample-native examples/board "$root/$native/analyser/vostrel"
run_in_copy sample-arm64 examples/board "${qemu[@]}" "$root/$build/analyser/vostrel"
same_as sample-native sample-arm64

step "a $log_size generated log"
mkdir "$work/big"
cp examples/board/vostrel.cfg "$work/big/"
"$native/bench/make_log" "$log_size" >"$work/big/ACTIVITY.001"
# The generator promises the same bytes on every machine; the arm64 one is held to it.
if ! "${qemu[@]}" "$build/bench/make_log" "$log_size" | cmp -- "$work/big/ACTIVITY.001" -; then
  echo "the arm64 make_log writes another log than the native one"
  failed=1
fi
run_in_copy big-native "$work/big" "$root/$native/analyser/vostrel"
# On every processor (a thread per stretch) and on one (the log read in one go).
run_in_copy big-arm64 "$work/big" "${qemu[@]}" "$root/$build/analyser/vostrel"
run_in_copy big-arm64-one "$work/big" taskset -c 0 "${qemu[@]}" "$root/$build/analyser/vostrel"
same_as big-native big-arm64
same_as big-native big-arm64-one

step "the arm64 Debian package"
CC=aarch64-linux-gnu-gcc PACKAGE_BUILD_DIR=build-deb-arm64 \
  PACKAGE_CMAKE_ARGS="-DCMAKE_TOOLCHAIN_FILE=$toolchain" PACKAGE_RUN="${qemu[*]}" \
  REFERENCE_VOSTREL="$root/$native/analyser/vostrel" \
  dpkg-architecture -a arm64 -c scripts/check-package.sh || failed=1

step "done"
[ "$failed" -eq 0 ] && echo "arm64: unit tests, histories, reports and the package are right"
exit "$failed"
