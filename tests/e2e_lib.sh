# shellcheck shell=bash
# What the shell end-to-end tests share, sourced by each: a scratch directory removed when the
# test exits, fail to note a failed check and go on, the programs installed under the scratch
# directory, and the closing verdict.

# e2e_start NAME: $work, a fresh directory named for the test; $failures, the failed checks.
e2e_start() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-e2e-$1.XXXXXX") || exit 1
  trap 'rm -rf -- "$work"' EXIT
  failures=0
}

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# e2e_install CMAKE BUILD_DIR: the vostrel component installed into $prefix ($work/usr).
e2e_install() {
  prefix=$work/usr
  "$1" --install "$2" --prefix "$prefix" --component vostrel >/dev/null ||
    { echo "FAILED: cmake --install" >&2; exit 1; }
}

# e2e_finish WHAT: status 1 after any failed check, else "WHAT: all checks passed".
e2e_finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$1: all checks passed"
}
