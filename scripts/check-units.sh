#!/usr/bin/env bash
# Checks the installed systemd units with systemd-analyze verify, as the instance for a board in
# /home/bbs/board. Needs no running systemd (a container or a chroot does), only its tools.
#   scripts/check-units.sh ROOT PREFIX
# ROOT is where the files were unpacked or installed (/ for the system itself); PREFIX is the
# installed prefix (/usr for the package). The units name their script as PREFIX/bin/...; the
# copies checked here name it under ROOT, so systemd-analyze can see that it is executable.
set -euo pipefail
root=${1%/}
prefix=$2
units=$root$prefix/lib/systemd/system
work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-units.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

failed=0
for unit in vostrel-nightly@.service vostrel-nightly@.timer; do
  if [ ! -f "$units/$unit" ]; then
    echo "missing: $units/$unit"
    failed=1
    continue
  fi
  sed "s|=$prefix/bin/|=$root$prefix/bin/|" "$units/$unit" >"$work/$unit"
done
[ "$failed" -eq 0 ] || exit 1
command=$(sed -n 's/^ExecStart=//p' "$units/vostrel-nightly@.service")
case $command in
  "$prefix/bin/vostrel-nightly %f") ;;
  *) echo "ExecStart= is '$command', not the installed $prefix/bin/vostrel-nightly %f"; failed=1 ;;
esac

instance=$(systemd-escape --path /home/bbs/board)
# The templates are found beside the instances named; the manual pages are checked on their
# own (scripts/check-manpages.sh), not through man(1), which a build machine may lack.
if ! report=$(systemd-analyze verify --man=no "$work/vostrel-nightly@$instance.service" \
  "$work/vostrel-nightly@$instance.timer" 2>&1) || [ -n "$report" ]; then
  echo "systemd-analyze verify:"
  echo "$report"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "systemd units: verified as vostrel-nightly@$instance"
exit "$failed"
