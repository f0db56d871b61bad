#!/usr/bin/env bash
# The main window offscreen: F5 on the shuffled German word list; opening
# and saving that list and ten times as many lines, over a file and in place;
# a key at the end of that big list against the same key at its top.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
bench=$KELVARO_BUILD/app_bench
documents=$KELVARO_BUILD/documents_bench
typing=$KELVARO_BUILD/typing_bench
dict=/usr/share/dict/ngerman
here=$(cd "$(dirname "$0")" && pwd)
for b in "$bench" "$documents" "$typing"; do
  [ -x "$b" ] || { echo "app.sh: $b is missing (Qt program not built)"; exit 1; }
done
[ -r "$dict" ] || { echo "app.sh: $dict is missing (package wngerman)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make-lists.py" "$dict" "$work"
export QT_QPA_PLATFORM=offscreen LC_ALL=de_DE.UTF-8
"$bench" "$work/shuffled" 5 250
# FILE RUNS OPEN_LIMIT_MS [SAVE_LIMIT_MS [RSS_FACTOR]]; a save limit also prints the
# in-place road (a hard-linked file).
"$documents" "$work/shuffled" 5 300 150
"$documents" "$work/tenfold" 1 3000 1000 6
# KEYS RATIO: the end may cost at most RATIO times the top.
"$typing" "$work/tenfold" 21 1.5
