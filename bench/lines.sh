#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sort of a text against `sort -f | uniq` on word-list shapes, and the
# hostile orders at a million lines against the shuffled one.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
bench=$KELVARO_BUILD/lines_bench
dict=/usr/share/dict/ngerman
here=$(cd "$(dirname "$0")" && pwd)
[ -r "$dict" ] || { echo "lines.sh: $dict is missing (package wngerman)"; exit 1; }
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "lines.sh: the locale de_DE.UTF-8 is missing (scripts/install-deps creates it)"; exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make-lists.py" "$dict" "$work"
LC_ALL=de_DE.UTF-8 sort "$dict" > "$work/sorted"
cat "$work/sorted" "$work/sorted" > "$work/merge"

echo "targets: shuffled ratio <= 0.2 on one thread; merge shape <= 2x the shuffled time"
shuffled=$("$bench" "shuffled" "$work/shuffled" 3); echo "$shuffled"
merge=$("$bench" "merge shape" "$work/merge" 3); echo "$merge"
"$bench" "case variants" "$work/case-variants" 3
"$bench" "tenfold, shuffled" "$work/tenfold" 1
seconds() { sed -E 's/.* lines out +([0-9.]+) s one thread.*/\1/' <<<"$1"; }
threaded() { sed -E 's/.* one thread +([0-9.]+) s threads.*/\1/' <<<"$1"; }
awk -v m="$(seconds "$merge")" -v s="$(seconds "$shuffled")" \
  'BEGIN { printf "merge shape / shuffled, one thread: %.2f\n", m / s }'

# A million lines in every hostile order, each against the shuffled million,
# on all cores: within 3x. The organ pipe must finish at all.
head -n 1000000 "$work/tenfold" > "$work/m-shuffled"
LC_ALL=de_DE.UTF-8 sort -f "$work/m-shuffled" > "$work/m-sorted"
tac "$work/m-sorted" > "$work/m-reversed"
awk 'BEGIN { for (i = 0; i < 1000000; i++) print "Wortliste" }' > "$work/m-all-equal"
{ head -n 500000 "$work/m-sorted"; head -n 500000 "$work/m-sorted" | tac; } > "$work/m-organ-pipe"
{ head -n 500000 "$work/m-sorted"; head -n 500000 "$work/m-sorted"; } > "$work/m-merged-lists"
# Two different sorted lists one after the other, a list pasted twice, a
# sorted list and its capitalised copy.
{ awk 'NR % 2' "$work/m-sorted"; awk 'NR % 2 == 0' "$work/m-sorted"; } > "$work/m-two-sorted-lists"
{ head -n 500000 "$work/m-shuffled"; head -n 500000 "$work/m-shuffled"; } > "$work/m-pasted-twice"
{ head -n 500000 "$work/m-sorted"; head -n 500000 "$work/m-sorted" | python3 -c 'import sys; sys.stdout.write(sys.stdin.read().upper())'; } > "$work/m-capitalised-copy"
python3 - "$work/m-sorted" "$work/m-case-only" <<'PY'
import random, sys
words = open(sys.argv[1], encoding="utf-8").read().split("\n")[:250000]
lines = [v for w in words for v in (w, w.lower(), w.upper(), w[:1].upper() + w[1:].lower())]
random.Random(16).shuffle(lines)
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
export KELVARO_BENCH_NO_GNU=1
base=$("$bench" "1 M shuffled" "$work/m-shuffled" 5); echo "$base"
echo "target: every hostile order <= 3x the shuffled million on all cores"
for shape in sorted reversed all-equal organ-pipe merged-lists two-sorted-lists pasted-twice capitalised-copy case-only; do
  row=$("$bench" "1 M $shape" "$work/m-$shape" 5); echo "$row"
  awk -v name="$shape" -v t="$(threaded "$row")" -v s="$(threaded "$base")" 'BEGIN {
    printf "  %s / shuffled, all cores: %.2f (target <= 3) %s\n", name, t / s, t / s <= 3 ? "met" : "MISSED"
  }'
done
