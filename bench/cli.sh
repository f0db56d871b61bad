#!/usr/bin/env bash
# The whole kelvaro-sort process against `sort -f --parallel=1 | uniq`, and
# its peak memory against the input's size; with LF line ends; the check of a
# sorted list against `sort -c -f`; the report against the plain sort.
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

# Best wall time of $1 runs of the command line in $2, in seconds (to the
# tenth of a millisecond: the short runs need more than /usr/bin/time's 10 ms).
best_of() {
  local runs=$1 cmd=$2 best="" t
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

# name, file, runs, target ratio, kelvaro-sort's options
compare() {
  local name=$1 file=$2 runs=$3 target=$4 options=${5:-}
  local ours peer rss size
  ours=$(best_of "$runs" "$de '$tool' $options '$file' > '$work/out'")
  peer=$(best_of "$runs" "$de sort -f --parallel=1 '$file' | $de uniq > '$work/peer'")
  env LC_ALL=de_DE.UTF-8 /usr/bin/time -f %M -o "$work/rss" "$tool" $options "$file" > /dev/null
  rss=$(tail -n 1 "$work/rss")
  size=$(stat -c %s "$file")
  awk -v name="$name" -v lines="$(wc -l < "$file")" -v ours="$ours" -v peer="$peer" -v target="$target" \
      -v rss="$rss" -v size="$size" -v options="$options" 'BEGIN {
    ratio = peer > 0 ? ours / peer : 0
    factor = rss * 1024 / size
    printf "%s (%d lines, %.1f MB)\n", name, lines, size / 1e6
    printf "  kelvaro-sort%s %.3f s, sort -f | uniq %.3f s: ratio %.3f (target <= %s) %s\n",
           options == "" ? "" : " " options, ours, peer, ratio, target, ratio <= target ? "met" : "MISSED"
    printf "  peak RSS %.1f MB = %.2f x input (target <= 8) %s\n",
           rss / 1024, factor, factor <= 8 ? "met" : "MISSED"
  }'
  echo "$ours $peer" > "$work/last"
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

compare "shuffled German list" "$work/shuffled" 5 0.2
read -r crlf_ours crlf_peer < "$work/last"
compare "shuffled German list, LF line ends" "$work/shuffled" 5 \
  "$(awk -v o="$crlf_ours" -v p="$crlf_peer" 'BEGIN { printf "%.3f", (p > 0 ? o / p : 0) }')" --line-end=lf
compare "tenfold list, shuffled" "$work/tenfold" 1 0.25

# Each checks the list its own sort made: the two collations differ in detail,
# and sort -c stops at the first line it finds out of order.
env LC_ALL=de_DE.UTF-8 "$tool" "$work/tenfold" > "$work/tenfold.ours"
env LC_ALL=de_DE.UTF-8 sort -f "$work/tenfold" | env LC_ALL=de_DE.UTF-8 uniq > "$work/tenfold.peer"
env LC_ALL=de_DE.UTF-8 "$tool" -c "$work/tenfold.ours" || { echo "cli.sh: kelvaro-sort -c refuses its own sort"; exit 1; }
env LC_ALL=de_DE.UTF-8 sort -c -f "$work/tenfold.peer" || { echo "cli.sh: sort -c refuses its own sort"; exit 1; }
ratio "check of the sorted tenfold list ($(wc -l < "$work/tenfold.ours") lines)" \
  "$de '$tool' -c '$work/tenfold.ours'" "$de sort -c -f '$work/tenfold.peer'" "sort -c -f" 3 0.5

ratio "report on the shuffled German list" \
  "$de '$tool' --report '$work/shuffled' > '$work/out' 2> '$work/report'" \
  "$de '$tool' '$work/shuffled' > '$work/out'" "without --report" 5 1.3
