#!/usr/bin/env bash
# The sort of a text against `sort -f | uniq` on word-list shapes.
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
awk -v m="$(seconds "$merge")" -v s="$(seconds "$shuffled")" \
  'BEGIN { printf "merge shape / shuffled, one thread: %.2f\n", m / s }'
