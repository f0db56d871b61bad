#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole kelvaro-sort process against `sort -f | uniq` on one core's worth
# (--parallel=1) and on all cores, on one core against all cores, and its
# peak memory against the input's size; with LF line ends; the check of a
# sorted list against `sort -c -f`; the report against the plain sort.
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

# Best wall time of $1 runs of the command line in $2, in seconds (to the
# tenth of a millisecond: the short runs need more than /usr/bin/time's 10 ms).
best_of() {
  local runs=$1 cmd=$2 best="" t i
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    bash -c "$cmd" >/dev/null 2>&1
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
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

# name, file, runs, ratio target against one-thread GNU, against all-core GNU
# ("-": not measured), one core against all cores ("-": not measured), memory
# target (times the input), seconds target ("-": none), kelvaro-sort's options
compare() {
  local name=$1 file=$2 runs=$3 one_target=$4 all_target=$5 cores_target=$6 rss_target=$7
  local seconds_target=${8:--} options=${9:-}
  local ours gnu1 gnuall single rss size
  ours=$(best_of "$runs" "$de '$tool' $options '$file' > '$work/out'")
  gnu1=$(best_of "$runs" "$de sort -f --parallel=1 '$file' | $de uniq > '$work/peer'")
  env LC_ALL=de_DE.UTF-8 /usr/bin/time -f %M -o "$work/rss" "$tool" $options "$file" > /dev/null
  rss=$(tail -n 1 "$work/rss")
  size=$(stat -c %s "$file")
  awk -v name="$name" -v lines="$(wc -l < "$file")" -v size="$size" -v cores="$(nproc)" -v options="$options" 'BEGIN {
    printf "%s (%d lines, %.1f MB, %d cores)%s\n", name, lines, size / 1e6, cores, options == "" ? "" : ", kelvaro-sort " options }'
  printf '  kelvaro-sort %s s; sort -f --parallel=1 | uniq %s s\n' "$ours" "$gnu1"
  verdict "vs sort -f --parallel=1 | uniq:" "$(awk -v a="$ours" -v b="$gnu1" 'BEGIN { print a / b }')" "<=" "$one_target"
  if [ "$all_target" != - ]; then
    gnuall=$(best_of "$runs" "$de sort -f '$file' | $de uniq > '$work/peer'")
    printf '  sort -f | uniq on all cores %s s\n' "$gnuall"
    verdict "vs sort -f | uniq on all cores:" "$(awk -v a="$ours" -v b="$gnuall" 'BEGIN { print a / b }')" "<=" "$all_target"
  fi
  if [ "$cores_target" != - ]; then
    single=$(best_of "$runs" "$de taskset -c 0 '$tool' $options '$file' > '$work/out'")
    printf '  kelvaro-sort on one core %s s\n' "$single"
    verdict "one core / all cores:" "$(awk -v a="$single" -v b="$ours" 'BEGIN { print a / b }')" ">=" "$cores_target"
  fi
  [ "$seconds_target" != - ] && verdict "seconds:" "$ours" "<=" "$seconds_target"
  verdict "peak RSS $((rss / 1024)) MB, times the input:" "$(awk -v r="$rss" -v s="$size" 'BEGIN { print r * 1024 / s }')" "<=" "$rss_target"
}

# name, our command, its peer's command, the peer's label, runs, target
ratio() {
  local name=$1 ours_cmd=$2 peer_cmd=$3 label=$4 runs=$5 target=$6 ours peer
  ours=$(best_of "$runs" "$ours_cmd")
  peer=$(best_of "$runs" "$peer_cmd")
  awk -v name="$name" -v ours="$ours" -v peer="$peer" -v label="$label" -v target="$target" 'BEGIN {
    ratio = peer > 0 ? ours / peer : 0
    printf "%s\n  kelvaro-sort %.3f s, %s %.3f s: ratio %.3f (target <= %s) %s\n",
           name, ours, label, peer, ratio, target, ratio <= target ? "met" : "MISSED"
  }'
}

# The small list's memory is mostly the process itself (ICU's data, the
# libraries): its target is the old one.
compare "shuffled German list" "$work/shuffled" 5 0.10 0.25 - 8
compare "shuffled German list" "$work/shuffled" 5 0.10 0.25 - 8 - --window-order
# The big lists are sorted on their UTF-8 bytes, with no UTF-16 copy.
compare "tenfold list, shuffled" "$work/tenfold" 3 0.07 0.20 3 3.5
compare "tenfold list, shuffled" "$work/tenfold" 3 0.07 0.20 - 3.5 - --window-order
if [ "$huge" != 0 ]; then
  compare "hundredfold list, shuffled" "$work/hundredfold" 1 0.05 - - 3.5 7
fi

# Each checks the list its own sort made: the two collations differ in detail,
# and sort -c stops at the first line it finds out of order.
env LC_ALL=de_DE.UTF-8 "$tool" "$work/tenfold" > "$work/tenfold.ours"
env LC_ALL=de_DE.UTF-8 sort -f "$work/tenfold" | env LC_ALL=de_DE.UTF-8 uniq > "$work/tenfold.peer"
env LC_ALL=de_DE.UTF-8 "$tool" -c "$work/tenfold.ours" || { echo "cli.sh: kelvaro-sort -c refuses its own sort"; exit 1; }
env LC_ALL=de_DE.UTF-8 sort -c -f "$work/tenfold.peer" || { echo "cli.sh: sort -c refuses its own sort"; exit 1; }
ratio "check of the sorted tenfold list ($(wc -l < "$work/tenfold.ours") lines)" \
  "$de '$tool' -c '$work/tenfold.ours'" "$de sort -c -f '$work/tenfold.peer'" "sort -c -f" 3 0.5
# The check streams its input: its peak stays a few MB whatever the size.
env LC_ALL=de_DE.UTF-8 /usr/bin/time -f %M -o "$work/rss" "$tool" -c "$work/tenfold.ours"
env LC_ALL=de_DE.UTF-8 /usr/bin/time -f %M -o "$work/rss.peer" sort -c -f "$work/tenfold.peer"
printf '  sort -c -f peak RSS %.1f MB\n' "$(awk '{ print $1 / 1024 }' "$work/rss.peer")"
verdict "kelvaro-sort -c peak RSS in MB:" "$(awk '{ print $1 / 1024 }' "$work/rss")" "<=" 8

# The median of the numbers in file $1, one a line.
median() {
  sort -g "$1" | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# name, our command, its peer's command, the peer's label, runs, target: the
# two take turns, and their medians are compared, so that a burst of load on
# the shared machine falls on both.
interleaved() {
  local name=$1 ours_cmd=$2 peer_cmd=$3 label=$4 runs=$5 target=$6 run
  : > "$work/ours.times"
  : > "$work/peer.times"
  for ((run = 0; run < runs; run++)); do
    best_of 1 "$ours_cmd" >> "$work/ours.times"
    best_of 1 "$peer_cmd" >> "$work/peer.times"
  done
  local ours peer
  ours=$(median "$work/ours.times")
  peer=$(median "$work/peer.times")
  awk -v name="$name" -v ours="$ours" -v peer="$peer" -v label="$label" -v target="$target" -v runs="$runs" 'BEGIN {
    ratio = peer > 0 ? ours / peer : 0
    printf "%s (medians of %d runs in turn)\n  kelvaro-sort %.3f s, %s %.3f s: ratio %.3f (target <= %s) %s\n",
           name, runs, ours, label, peer, ratio, target, ratio <= target ? "met" : "MISSED"
  }'
}

# LF (the list's own) against CR LF, each against GNU sort, all three in turn: the
# two differ by a byte a line, far less than a burst of load on the machine.
lf_rows() {
  local runs=22 run
  : > "$work/lf.times"; : > "$work/crlf.times"; : > "$work/gnu.times"
  # Each goes first in turn: the run after GNU sort's finds the caches cold.
  local lf="$de '$tool' --line-end=lf '$work/shuffled' > '$work/out'"
  local crlf="$de '$tool' --line-end=crlf '$work/shuffled' > '$work/out'"
  for ((run = 0; run < runs; run++)); do
    if ((run % 2)); then
      best_of 1 "$crlf" >> "$work/crlf.times"
      best_of 1 "$lf" >> "$work/lf.times"
    else
      best_of 1 "$lf" >> "$work/lf.times"
      best_of 1 "$crlf" >> "$work/crlf.times"
    fi
    best_of 1 "$de sort -f --parallel=1 '$work/shuffled' | $de uniq > '$work/peer'" >> "$work/gnu.times"
  done
  awk -v lf="$(median "$work/lf.times")" -v crlf="$(median "$work/crlf.times")" \
      -v gnu="$(median "$work/gnu.times")" -v runs="$runs" 'BEGIN {
    a = lf / gnu; b = crlf / gnu
    printf "shuffled German list, --line-end=lf against --line-end=crlf (medians of %d runs in turn)\n", runs
    printf "  LF %.4f s, CR LF %.4f s, sort -f --parallel=1 | uniq %.4f s\n", lf, crlf, gnu
    printf "  LF vs sort -f --parallel=1 | uniq: %.3f (target <= the CR LF ratio %.3f) %s\n", a, b, a <= b ? "met" : "MISSED"
  }'
}
lf_rows

interleaved "report on the shuffled German list" \
  "$de '$tool' --report '$work/shuffled' > '$work/out' 2> '$work/report'" \
  "$de '$tool' '$work/shuffled' > '$work/out'" "without --report" 11 1.3
