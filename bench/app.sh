#!/usr/bin/env bash
# F5 on the shuffled German word list in the main window, offscreen.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
bench=$KELVARO_BUILD/app_bench
dict=/usr/share/dict/ngerman
[ -x "$bench" ] || { echo "app.sh: $bench is missing (Qt program not built)"; exit 1; }
[ -r "$dict" ] || { echo "app.sh: $dict is missing (package wngerman)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$dict" "$work/shuffled" <<'PY'
import random, sys
words = [w for w in open(sys.argv[1], encoding="utf-8").read().split("\n") if w]
random.Random(20240611).shuffle(words)
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(words) + "\n")
PY
QT_QPA_PLATFORM=offscreen LC_ALL=de_DE.UTF-8 "$bench" "$work/shuffled" 5 400
