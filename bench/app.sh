#!/usr/bin/env bash
# The main window offscreen: F5 on the shuffled German word list; opening
# and saving that list; opening ten times as many lines.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
bench=$KELVARO_BUILD/app_bench
documents=$KELVARO_BUILD/documents_bench
dict=/usr/share/dict/ngerman
for b in "$bench" "$documents"; do
  [ -x "$b" ] || { echo "app.sh: $b is missing (Qt program not built)"; exit 1; }
done
[ -r "$dict" ] || { echo "app.sh: $dict is missing (package wngerman)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$dict" "$work/shuffled" "$work/tenfold" <<'PY'
import random, sys
words = [w for w in open(sys.argv[1], encoding="utf-8").read().split("\n") if w]
rng = random.Random(20240611)
shuffled = words[:]
rng.shuffle(shuffled)
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(shuffled) + "\n")
# The list ten times, each copy with a suffix of its own, shuffled.
tenfold = [w + s for s in ["", "-a", "-b", "-c", "-d", "-e", "-f", "-g", "-h", "-i"] for w in words]
rng.shuffle(tenfold)
open(sys.argv[3], "w", encoding="utf-8").write("\n".join(tenfold) + "\n")
PY
export QT_QPA_PLATFORM=offscreen LC_ALL=de_DE.UTF-8
"$bench" "$work/shuffled" 5 400
# FILE RUNS OPEN_LIMIT_MS [SAVE_LIMIT_MS [RSS_FACTOR]]
"$documents" "$dict" 5 300 150
"$documents" "$work/tenfold" 1 3000 0 6
