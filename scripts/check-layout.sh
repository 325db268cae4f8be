#!/usr/bin/env bash
# Checks that the folders keep the layout of docs/architecture.md: every `#include "..."` of a
# folder's sources names its own folder or one the folder may include, so the arrows between
# folders run one way. Fails naming each file and line that includes what it may not.
#   scripts/check-layout.sh [SOURCE_DIR]           check
#   scripts/check-layout.sh --arrows [SOURCE_DIR]  print the folder-level arrows found
set -euo pipefail
arrows=0
if [ "${1:-}" = --arrows ]; then
  arrows=1
  shift
fi
cd "${1:-$(dirname "$0")/..}"

# The one table of the layout: a folder, then what it may include besides itself. The tests,
# the fuzz targets and the benchmarks may include everything and are not read; a unit test
# (foo_test.cc beside foo.cc) may include besides what its folder may the test support and the
# reference of tests/.
layout='
analyser          analyser/archive analyser/scan screens store console
analyser/archive  analyser/scan store console
analyser/scan     store console
editor            screens store console
viewer            store console
screens           store console
store             console
console
'

folders=$(awk 'NF { print $1 }' <<<"$layout")
# The folder of a path: the longest folder of the table it stands in, or nothing.
folder_of() {
  local best="" f
  for f in $folders; do
    case $1 in
      "$f"/*) [ ${#f} -gt ${#best} ] && best=$f ;;
    esac
  done
  printf '%s' "$best"
}
allowed() {
  awk -v f="$1" '$1 == f { for (i = 2; i <= NF; i++) print $i }' <<<"$layout"
}

failed=0
declare -A seen=()
for top in $folders; do
  [ -d "$top" ] || continue
  while IFS= read -r file; do
    from=$(folder_of "$file")
    [ "$from" = "$top" ] || continue
    may=" $(allowed "$from" | tr '\n' ' ')"
    while IFS=: read -r line text; do
      included=${text#*\"}
      included=${included%%\"*}
      case $included in
        tests/*)
          case $file in
            *_test.cc) continue ;;
          esac
          echo "$file:$line: includes \"$included\" of tests/, which only a unit test may"
          failed=1
          continue
          ;;
      esac
      to=$(folder_of "$included")
      if [ -z "$to" ]; then
        # A header of a library of the system ("gtest/gtest.h") is not ours to place.
        case $included in
          analyser/* | console/* | editor/* | viewer/* | screens/* | store/* | tests/* | \
            fuzz/* | bench/*)
            echo "$file:$line: includes \"$included\", in no folder of the layout"
            failed=1
            ;;
        esac
        continue
      fi
      [ "$to" = "$from" ] && continue
      seen["$from -> $to"]=1
      case $may in
        *" $to "*) ;;
        *)
          echo "$file:$line: $from/ includes \"$included\" of $to/, which it may not"
          failed=1
          ;;
      esac
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$top" \( -name '*.h' -o -name '*.cc' -o -name '*.inc' -o -name '*.in' \) \
             -type f | LC_ALL=C sort)
done

if [ "$arrows" = 1 ]; then
  printf '%s\n' "${!seen[@]}" | LC_ALL=C sort
fi
if [ "$failed" -ne 0 ]; then
  echo "the includes above break the layout of docs/architecture.md"
  exit 1
fi
[ "$arrows" = 1 ] || echo "layout: every include within what its folder may include"
