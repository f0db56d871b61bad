#!/usr/bin/env bash
# The whole kelvaro-sort process against `sort -f --parallel=1 | uniq`, and
# its peak memory against the input's size.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
tool=$KELVARO_BUILD/kelvaro-sort
dict=/usr/share/dict/ngerman
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$tool" ] || { echo "cli.sh: $tool is missing"; exit 1; }
[ -r "$dict" ] || { echo "cli.sh: $dict is missing (package wngerman)"; exit 1; }
[ -x /usr/bin/time ] || { echo "cli.sh: /usr/bin/time is missing (package time)"; exit 1; }
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "cli.sh: the locale de_DE.UTF-8 is missing (scripts/install-deps creates it)"; exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make-lists.py" "$dict" "$work"
# The measured commands run under the German locale; the figures are printed under C.
export LC_ALL=C
de="LC_ALL=de_DE.UTF-8"

# Best wall time of $1 runs of the command line in $2, in seconds.
best_of() {
  local runs=$1 cmd=$2 best="" t
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f %e -o "$work/time" bash -c "$cmd" >/dev/null 2>&1
    t=$(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# name, file, runs, target ratio
compare() {
  local name=$1 file=$2 runs=$3 target=$4
  local ours peer rss size
  ours=$(best_of "$runs" "$de '$tool' '$file' > '$work/out'")
  peer=$(best_of "$runs" "$de sort -f --parallel=1 '$file' | $de uniq > '$work/peer'")
  env LC_ALL=de_DE.UTF-8 /usr/bin/time -f %M -o "$work/rss" "$tool" "$file" > /dev/null
  rss=$(tail -n 1 "$work/rss")
  size=$(stat -c %s "$file")
  awk -v name="$name" -v lines="$(wc -l < "$file")" -v ours="$ours" -v peer="$peer" -v target="$target" \
      -v rss="$rss" -v size="$size" 'BEGIN {
    ratio = peer > 0 ? ours / peer : 0
    factor = rss * 1024 / size
    printf "%s (%d lines, %.1f MB)\n", name, lines, size / 1e6
    printf "  kelvaro-sort %.2f s, sort -f | uniq %.2f s: ratio %.3f (target <= %s) %s\n",
           ours, peer, ratio, target, ratio <= target ? "met" : "MISSED"
    printf "  peak RSS %.1f MB = %.2f x input (target <= 8) %s\n",
           rss / 1024, factor, factor <= 8 ? "met" : "MISSED"
  }'
}

compare "shuffled German list" "$work/shuffled" 3 0.2
compare "tenfold list, shuffled" "$work/tenfold" 1 0.25
