#!/usr/bin/env bash
# Every manual page in man/ must format with no warning from groff and pass mandoc's lint.
# mandoc's style notes are shown and fail the check too: none are expected.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
pages=(man/*.[1-8])
if [ ${#pages[@]} -eq 0 ]; then
  echo "no manual pages in man/"
  exit 1
fi
failed=0
for page in "${pages[@]}"; do
  report=$(groff -ww -man -z "$page" 2>&1) || failed=1
  [ -n "$report" ] && { echo "$report"; failed=1; }
  report=$(mandoc -T lint -W style "$page" 2>&1) || failed=1
  [ -n "$report" ] && { echo "$report"; failed=1; }
  echo "$page: checked"
done
exit "$failed"
