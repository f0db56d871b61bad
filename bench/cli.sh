#!/usr/bin/env bash
# The whole kelvaro-sort process against `sort -f | uniq` on one core's worth
# (--parallel=1) and on all cores, on one core against all cores, and its
# peak memory against the input's size.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
# KELVARO_BENCH_HUGE=0 leaves out the 36 M-line case (GNU sort takes minutes).
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
tool=$KELVARO_BUILD/kelvaro-sort
dict=/usr/share/dict/ngerman
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$tool" ] || { echo "cli.sh: $tool is missing"; exit 1; }
[ -r "$dict" ] || { echo "cli.sh: $dict is missing (package wngerman)"; exit 1; }
[ -x /usr/bin/time ] || { echo "cli.sh: /usr/bin/time is missing (package time)"; exit 1; }
command -v taskset >/dev/null || { echo "cli.sh: taskset is missing (package util-linux)"; exit 1; }
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "cli.sh: the locale de_DE.UTF-8 is missing (scripts/install-deps creates it)"; exit 1
fi

huge=${KELVARO_BENCH_HUGE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$huge" = 0 ]; then
  python3 "$here/make-lists.py" "$dict" "$work"
else
  python3 "$here/make-lists.py" "$dict" "$work" --huge
fi
# The measured commands run under the German locale; the figures are printed under C.
export LC_ALL=C
de="LC_ALL=de_DE.UTF-8"

# Best wall time of $1 runs of the command line in $2, in seconds.
best_of() {
  local runs=$1 cmd=$2 best="" t start
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    bash -c "$cmd" >/dev/null 2>&1
    t=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# target line: label, figure, "<=" or ">=", target ("-": none)
verdict() {
  awk -v label="$1" -v x="$2" -v op="$3" -v t="$4" 'BEGIN {
    if (t == "-") { printf "  %s %.3f\n", label, x; exit }
    ok = op == "<=" ? x <= t : x >= t
    printf "  %s %.3f (target %s %s) %s\n", label, x, op, t, ok ? "met" : "MISSED"
  }'
}

# name, file, runs, ratio target against one-thread GNU, against all-core GNU,
# one core against all cores, memory target (times the input), [seconds target]
compare() {
  local name=$1 file=$2 runs=$3 one_target=$4 all_target=$5 cores_target=$6 rss_target=$7
  local seconds_target=${8:-}
  local ours gnu1 gnuall single rss size
  ours=$(best_of "$runs" "$de '$tool' '$file' > '$work/out'")
  gnu1=$(best_of "$runs" "$de sort -f --parallel=1 '$file' | $de uniq > '$work/peer'")
  gnuall=$(best_of "$runs" "$de sort -f '$file' | $de uniq > '$work/peer'")
  single=$(best_of "$runs" "$de taskset -c 0 '$tool' '$file' > '$work/out'")
  env LC_ALL=de_DE.UTF-8 /usr/bin/time -f %M -o "$work/rss" "$tool" "$file" > /dev/null
  rss=$(tail -n 1 "$work/rss")
  size=$(stat -c %s "$file")
  awk -v name="$name" -v lines="$(wc -l < "$file")" -v size="$size" -v cores="$(nproc)" 'BEGIN {
    printf "%s (%d lines, %.1f MB, %d cores)\n", name, lines, size / 1e6, cores }'
  printf '  kelvaro-sort %s s, on one core %s s; sort -f | uniq: --parallel=1 %s s, all cores %s s\n' \
    "$ours" "$single" "$gnu1" "$gnuall"
  verdict "vs sort -f --parallel=1 | uniq:" "$(awk -v a="$ours" -v b="$gnu1" 'BEGIN { print a / b }')" "<=" "$one_target"
  verdict "vs sort -f | uniq on all cores:" "$(awk -v a="$ours" -v b="$gnuall" 'BEGIN { print a / b }')" "<=" "$all_target"
  verdict "one core / all cores:" "$(awk -v a="$single" -v b="$ours" 'BEGIN { print a / b }')" ">=" "$cores_target"
  [ -n "$seconds_target" ] && verdict "seconds:" "$ours" "<=" "$seconds_target"
  verdict "peak RSS $((rss / 1024)) MB, times the input:" "$(awk -v r="$rss" -v s="$size" 'BEGIN { print r * 1024 / s }')" "<=" "$rss_target"
}

# The small list's memory is mostly the process itself (ICU's data, the
# libraries): its target is the old one.
compare "shuffled German list" "$work/shuffled" 5 0.10 0.25 - 8
compare "tenfold list, shuffled" "$work/tenfold" 3 0.07 0.20 3 5.5
if [ "$huge" != 0 ]; then
  compare "hundredfold list, shuffled" "$work/hundredfold" 1 0.05 - - 5.5 7
fi
