#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window offscreen: F5 on the shuffled German word list and on ten
# times as many lines; opening and saving that list and ten times as many
# lines, over a file and in place; the peak memory of opening, F5 and saving
# the big list; a key at the end of the big list against the same key at its top;
# End, typing and Backspace on one line of 1 MB and of 10 MB.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
bench=$KELVARO_BUILD/app_bench
documents=$KELVARO_BUILD/documents_bench
typing=$KELVARO_BUILD/typing_bench
longline=$KELVARO_BUILD/long_line_bench
dict=/usr/share/dict/ngerman
here=$(cd "$(dirname "$0")" && pwd)
big=$KELVARO_BUILD/open_big
for b in "$bench" "$documents" "$big" "$typing" "$longline"; do
  [ -x "$b" ] || { echo "app.sh: $b is missing (Qt program not built)"; exit 1; }
done
[ -r "$dict" ] || { echo "app.sh: $dict is missing (package wngerman)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make-lists.py" "$dict" "$work"
export QT_QPA_PLATFORM=offscreen LC_ALL=de_DE.UTF-8
"$bench" "$work/shuffled" 5 120
"$bench" "$work/tenfold" 3 1000
# FILE RUNS OPEN_LIMIT_MS [SAVE_LIMIT_MS [RSS_FACTOR]]; a save limit also prints the
# in-place road (a hard-linked file).
"$documents" "$work/shuffled" 5 300 150
"$documents" "$work/tenfold" 1 3000 1000 6
"$big" tenfold "$work/tenfold" "$work/tenfold.out" | tee "$work/steps"
LC_ALL=C awk -v size="$(stat -c %s "$work/tenfold")" '$NF == "peak" { if ($(NF - 2) > peak) peak = $(NF - 2) }
  END { f = peak * 1048576 / size
        printf "peak of open + F5 + save, tenfold list: %.0f MB = %.2f x the file (target <= 6) %s\n",
               peak, f, f <= 6 ? "met" : "MISSED" }' "$work/steps"
# KEYS RATIO: the end may cost at most RATIO times the top.
"$typing" "$work/tenfold" 21 1.5
# One line of comma-separated words: FILE KEYS LIMIT_MS for every key.
python3 - "$dict" "$work" <<'PY'
import random, sys
rng = random.Random(7)
words = [w.strip() for w in open(sys.argv[1], encoding='utf-8') if w.strip()]
for mb in (1, 10):
    out, n = [], 0
    while n < mb * 1000000:
        w = rng.choice(words)
        out.append(w)
        n += len(w.encode()) + 2
    open(f'{sys.argv[2]}/line{mb}', 'w', encoding='utf-8').write(', '.join(out))
PY
"$longline" "$work/line1" 5 30 || true
"$longline" "$work/line10" 3 100 || true
