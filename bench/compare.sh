#!/usr/bin/env bash
# Times vostrel against `wc -l` on the same generated activity log, the two taken in turn, on
# one processor, on two and on all of them (taskset), and prints the medians, the ratio to
# `wc -l`, MB/s and vostrel's peak memory. With --reference it also times another vostrel (an
# older build) and checks that both write the same history and progress lines. With --digest it
# then times the reading of the log with its SHA-256 (build/bench/read_log) on the same
# processors: plain, with the digest taken from the blocks counted (one read), and hashed
# first and counted after (two reads, as an --archive run did before), with the peak memory of
# each, and checks the digest against sha256sum. With --archive it times `vostrel --quiet
# --archive` itself beside the plain run on the same processors (the log moved back after each
# run, the archive taken away), with the peak memory of each, and checks the SHA-256 its manifest
# names against sha256sum and its history against the plain run's.
#
#   bench/compare.sh [--build DIR] [--size 1G] [--runs 5] [--reference VOSTREL] [--dir DIR]
#                    [--digest] [--archive]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
size=1G
runs=5
reference=
dir=
digest=
archive=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --reference) reference=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --digest) digest=1; shift ;;
    --archive) archive=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
vostrel=$build/analyser/vostrel
make_log=$build/bench/make_log
read_log=$build/bench/read_log
[ -x "$vostrel" ] && [ -x "$make_log" ] && [ -x "$read_log" ] ||
  { echo "build $build first" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d /tmp/vostrel-bench-XXXXXX)
  trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"
cd "$dir"
# The same bytes for the same size: made once per directory.
if [ ! -f "ACTIVITY.001" ] || [ "$(cat .size 2>/dev/null)" != "$size" ]; then
  "$make_log" "$size" > ACTIVITY.001
  echo "$size" > .size
fi
cp "$root/examples/board/vostrel.cfg" .
bytes=$(stat -c %s ACTIVITY.001)
all=$(($(nproc) - 1))

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed vostrel run from no history; prints "nanoseconds peak-KiB".
run_vostrel() {
  local cpus=$1 program=$2
  rm -f vostrel.hst
  local start end
  start=$(now)
  /usr/bin/time -o .mem -f %M taskset -c "$cpus" "$program" > .progress 2> .banner
  end=$(now)
  echo "$((end - start)) $(cat .mem)"
}

printf '%-6s %10s %10s %8s %10s %10s\n' cpus "wc -l s" "vostrel s" ratio "MB/s" "peak KiB"
for cpus in 0 0-1 "0-$all"; do
  wc_times=() v_times=() r_times=() mems=()
  for _ in $(seq "$runs"); do
    start=$(now); taskset -c "$cpus" wc -l ACTIVITY.001 > /dev/null; end=$(now)
    wc_times+=($((end - start)))
    read -r t m < <(run_vostrel "$cpus" "$vostrel")
    v_times+=("$t"); mems+=("$m")
    if [ -n "$reference" ]; then
      cp vostrel.hst .hst.new; cp .progress .progress.new
      read -r t _ < <(run_vostrel "$cpus" "$reference")
      r_times+=("$t")
      cmp -s vostrel.hst .hst.new || { echo "histories differ ($cpus)" >&2; exit 1; }
      cmp -s .progress .progress.new || { echo "progress lines differ ($cpus)" >&2; exit 1; }
    fi
  done
  wc_s=$(printf '%s\n' "${wc_times[@]}" | median)
  v_s=$(printf '%s\n' "${v_times[@]}" | median)
  mem=$(printf '%s\n' "${mems[@]}" | sort -n | tail -1)
  awk -v c="$cpus" -v w="$wc_s" -v v="$v_s" -v b="$bytes" -v m="$mem" 'BEGIN {
    printf "%-6s %10.3f %10.3f %8.2f %10.0f %10d\n", c, w / 1e9, v / 1e9, v / w, b / (v / 1e9) / 1e6, m }'
  if [ -n "$reference" ]; then
    r_s=$(printf '%s\n' "${r_times[@]}" | median)
    awk -v c="$cpus" -v r="$r_s" -v w="$wc_s" -v b="$bytes" 'BEGIN {
      printf "%-6s %10s %10.3f %8.2f %10.0f   (reference)\n", c, "", r / 1e9, r / w, b / (r / 1e9) / 1e6 }'
  fi
done
echo "log: $bytes bytes, $(wc -l < ACTIVITY.001) lines; $(nproc) processors; runs: $runs"

# The digest the reading must give, from another implementation.
[ -n "$digest$archive" ] && expected=$(sha256sum ACTIVITY.001 | cut -d' ' -f1)

if [ -n "$archive" ]; then
  # One timed --archive run from no history, the log put back after; prints "nanoseconds
  # peak-KiB" and leaves the history in .hst.archived.
  run_archived() {
    local cpus=$1 start end
    rm -rf vostrel.hst archive
    start=$(now)
    /usr/bin/time -o .mem -f %M taskset -c "$cpus" "$vostrel" --quiet --archive archive > .said
    end=$(now)
    local manifest
    manifest=$(echo archive/*/MANIFEST)
    awk -F'\t' '$1 == "log" { print $4 }' "$manifest" > .archived-digest
    mv archive/*/ACTIVITY.001 .
    cp vostrel.hst .hst.archived
    echo "$((end - start)) $(cat .mem)"
  }
  echo
  printf '%-6s %10s %10s %8s %10s %10s\n' cpus "plain s" "archive s" ratio "plain KiB" "arch KiB"
  for cpus in 0 0-1 "0-$all"; do
    p_times=() a_times=() p_mems=() a_mems=()
    for _ in $(seq "$runs"); do
      read -r t m < <(run_vostrel "$cpus" "$vostrel")
      p_times+=("$t"); p_mems+=("$m")
      cp vostrel.hst .hst.plain
      read -r t m < <(run_archived "$cpus")
      a_times+=("$t"); a_mems+=("$m")
      [ "$(cat .archived-digest)" = "$expected" ] ||
        { echo "the manifest's digest differs ($cpus)" >&2; exit 1; }
      cmp -s .hst.plain .hst.archived || { echo "histories differ ($cpus)" >&2; exit 1; }
    done
    p_s=$(printf '%s\n' "${p_times[@]}" | median)
    a_s=$(printf '%s\n' "${a_times[@]}" | median)
    pm=$(printf '%s\n' "${p_mems[@]}" | sort -n | tail -1)
    am=$(printf '%s\n' "${a_mems[@]}" | sort -n | tail -1)
    awk -v c="$cpus" -v p="$p_s" -v a="$a_s" -v pm="$pm" -v am="$am" 'BEGIN {
      printf "%-6s %10.3f %10.3f %8.2f %10d %10d\n", c, p / 1e9, a / 1e9, a / p, pm, am }'
  done
  rm -rf archive
  echo "ratio: --archive / plain; the manifest names $expected"
fi

[ -n "$digest" ] || exit 0
# One timed read_log run; prints "nanoseconds peak-KiB" and leaves its output in .read.
run_read() {
  local cpus=$1
  shift
  local start end
  start=$(now)
  /usr/bin/time -o .mem -f %M taskset -c "$cpus" "$read_log" "$@" ACTIVITY.001 > .read
  end=$(now)
  echo "$((end - start)) $(cat .mem)"
}
echo
printf '%-6s %10s %10s %12s %8s %10s %10s %12s\n' cpus "plain s" "digest s" "hash-first s" ratio \
  "plain KiB" "digest KiB" "h-first KiB"
for cpus in 0 0-1 "0-$all"; do
  p_times=() d_times=() h_times=() p_mems=() d_mems=() h_mems=()
  for _ in $(seq "$runs"); do
    read -r t m < <(run_read "$cpus")
    p_times+=("$t"); p_mems+=("$m")
    lines=$(cat .read)
    read -r t m < <(run_read "$cpus" --digest)
    d_times+=("$t"); d_mems+=("$m")
    [ "$(cat .read)" = "$lines"$'\n'"sha256 $expected $bytes" ] ||
      { echo "the digest or the lines differ ($cpus): $(cat .read)" >&2; exit 1; }
    read -r t m < <(run_read "$cpus" --hash-first)
    h_times+=("$t"); h_mems+=("$m")
    [ "$(cat .read)" = "$lines"$'\n'"sha256 $expected $bytes" ] ||
      { echo "hashing first differs ($cpus): $(cat .read)" >&2; exit 1; }
  done
  p_s=$(printf '%s\n' "${p_times[@]}" | median)
  d_s=$(printf '%s\n' "${d_times[@]}" | median)
  h_s=$(printf '%s\n' "${h_times[@]}" | median)
  top() { printf '%s\n' "$@" | sort -n | tail -1; }
  awk -v c="$cpus" -v p="$p_s" -v d="$d_s" -v h="$h_s" -v pm="$(top "${p_mems[@]}")" \
    -v dm="$(top "${d_mems[@]}")" -v hm="$(top "${h_mems[@]}")" 'BEGIN {
    printf "%-6s %10.3f %10.3f %12.3f %8.2f %10d %10d %12d\n", c, p / 1e9, d / 1e9, h / 1e9,
      d / p, pm, dm, hm }'
done
echo "ratio: with the digest / plain; digest $expected"
