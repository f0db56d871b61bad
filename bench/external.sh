#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kelvaro-sort on a list six times its memory budget (-S), sorted in runs on
# disk: its time against `sort -f -S BUDGET | uniq` on all cores and against
# its own sort in memory of the same list, its peak memory against the
# budget, the runs, merge passes and disk bytes per input byte (from its
# progress line, shown on a terminal made by script(1)), and whether the
# bytes are those of the sort in memory.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
# KELVARO_BENCH_EXTERNAL_MB: the list's size in MB (3000, with -S 500M).
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
tool=$KELVARO_BUILD/kelvaro-sort
dict=/usr/share/dict/ngerman
[ -x "$tool" ] || { echo "external.sh: $tool is missing"; exit 1; }
[ -r "$dict" ] || { echo "external.sh: $dict is missing (package wngerman)"; exit 1; }
[ -x /usr/bin/time ] || { echo "external.sh: /usr/bin/time is missing (package time)"; exit 1; }
command -v script >/dev/null || { echo "external.sh: script is missing (package bsdutils)"; exit 1; }

mb=${KELVARO_BENCH_EXTERNAL_MB:-3000}
budget=$((mb / 6))M
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$work/list

# Copies of the German list, each with its own suffix and shuffled, as
# make-lists.py makes the tenfold list, until the list has its size.
python3 - "$dict" "$list" "$mb" <<'EOF'
import random, sys
dict_path, path, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(dict_path, encoding="utf-8") as f:
    words = [w for w in f.read().split("\n") if w]
rng = random.Random(20240611)
written, i = 0, 0
with open(path, "w", encoding="utf-8") as out:
    while written < mb * 1000000:
        lines = [w + str(i) for w in words] if i else words[:]
        rng.shuffle(lines)
        text = "\n".join(lines) + "\n"
        out.write(text)
        written += len(text.encode("utf-8"))
        i += 1
EOF
size=$(stat -c %s "$list")
export LC_ALL=C
de="LC_ALL=de_DE.UTF-8"

# Wall seconds and peak KB of a command line, into $1.
measure() {
  /usr/bin/time -f "%e %M" -o "$1" bash -c "$2"
}

# The progress line in English, for the figures read off it.
measure "$work/ours" "env -u LC_ALL LC_CTYPE=de_DE.UTF-8 LC_COLLATE=de_DE.UTF-8 script -qefc \"'$tool' -S $budget -T '$work' '$list' > '$work/out'\" '$work/progress' < /dev/null > /dev/null"
# script(1) is the measured parent: the tool's own peak, once more without it.
/usr/bin/time -f "%M" -o "$work/rss" env LC_ALL=de_DE.UTF-8 "$tool" -S "$budget" -T "$work" "$list" > /dev/null
measure "$work/memory" "$de '$tool' '$list' > '$work/in-memory'"
measure "$work/gnu" "$de sort -f -S $budget -T '$work' '$list' | $de uniq > '$work/peer'"
same=$(cmp -s "$work/out" "$work/in-memory" && echo yes || echo NO)
progress=$(tr '\r' '\n' < "$work/progress" | grep 'merge pass' | tail -n 1 | sed 's/\x1b\[K//g')

read -r ours _ < "$work/ours"
read -r memory memory_rss < "$work/memory"
read -r gnu _ < "$work/gnu"
rss=$(tail -n 1 "$work/rss")
awk -v size="$size" -v lines="$(wc -l < "$list")" -v budget="$budget" -v ours="$ours" -v rss="$rss" \
    -v memory="$memory" -v memory_rss="$memory_rss" -v gnu="$gnu" -v same="$same" -v progress="$progress" \
    -v cores="$(nproc)" 'BEGIN {
  b = budget + 0
  printf "external sort (%d lines, %.1f MB, -S %s, %d cores)\n", lines, size / 1e6, budget, cores
  printf "  kelvaro-sort -S %s: %.1f s, peak %.0f MB; in memory %.1f s, peak %.0f MB; sort -f -S %s | uniq %.1f s\n",
         budget, ours, rss / 1024, memory, memory_rss / 1024, budget, gnu
  printf "  %s\n", progress
  # "... N runs written (X MB), merge pass P: 100% merged"
  if (match(progress, /written \([0-9.]+ [kMG]B\)/)) {
    split(substr(progress, RSTART + 9, RLENGTH - 10), d, " ")
    disk = d[1] * (d[2] == "GB" ? 1e9 : d[2] == "MB" ? 1e6 : 1e3)
    printf "  disk bytes written per input byte: %.2f\n", disk / size
  }
  printf "  peak - budget: %.0f MB (target <= 64) %s\n", rss / 1024 - b * 1.048576, rss / 1024 - b * 1.048576 <= 64 ? "met" : "MISSED"
  printf "  vs sort -f -S %s | uniq: %.3f (target <= 0.5) %s\n", budget, ours / gnu, ours / gnu <= 0.5 ? "met" : "MISSED"
  printf "  vs its own sort in memory: %.3f (target <= 2.5) %s\n", ours / memory, ours / memory <= 2.5 ? "met" : "MISSED"
  printf "  the bytes of the sort in memory: %s\n", same
}'
