#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Big files through the main window, offscreen: open, F5 and save of a
# 200 MB word list, one line of 50 MB and 5 million empty lines, with the
# time and peak memory of each step, and a check of each result.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
bench=$KELVARO_BUILD/open_big
dict=/usr/share/dict/ngerman
[ -x "$bench" ] || { echo "app-robust.sh: $bench is missing (Qt program not built)"; exit 1; }
[ -r "$dict" ] || { echo "app-robust.sh: $dict is missing (package wngerman)"; exit 1; }

work=$(mktemp -d /tmp/kelvaro-app-robust.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$dict" "$work" <<'PY'
import random, sys
dict_path, work = sys.argv[1], sys.argv[2]
words = [w for w in open(dict_path, encoding="utf-8").read().split("\n") if w]
rng = random.Random(200)
# 200 MB: the list again and again, each copy with its own suffix, shuffled,
# with the LF breaks of a list made on Linux. The long line has a short one
# after it, so that there is something to sort.
lines, size, copy = [], 0, 0
while size < 200 << 20:
    suffix = "" if copy == 0 else str(copy)
    for w in words:
        lines.append(w + suffix)
        size += len(w.encode()) + len(suffix) + 1
    copy += 1
rng.shuffle(lines)
with open(f"{work}/words-200mb", "w", encoding="utf-8", newline="") as f:
    f.write("\n".join(lines) + "\n")
with open(f"{work}/line-50mb", "wb") as f:
    f.write(b"w" * (50 << 20) + b"\r\na\r\n")
with open(f"{work}/empty-5m", "wb") as f:
    f.write(b"\r\n" * 5000000)
PY

export LC_ALL=C
for case in words-200mb line-50mb empty-5m; do
  printf 'app-robust: %-12s input %6.1f MB\n' "$case" "$(awk -v b="$(stat -c %s "$work/$case")" 'BEGIN { print b / 1048576 }')"
done
QT_QPA_PLATFORM=offscreen LC_ALL=de_DE.UTF-8 "$bench" \
  words-200mb "$work/words-200mb" "$work/words-200mb.out" \
  line-50mb "$work/line-50mb" "$work/line-50mb.out" \
  empty-5m "$work/empty-5m" "$work/empty-5m.out"

size() { stat -c %s "$1"; }
# The word list: no line lost, none added; only exact copies may go.
lines_in=$(wc -l <"$work/words-200mb")
lines_out=$(wc -l <"$work/words-200mb.out")
distinct=$(sort -u "$work/words-200mb" | wc -l)
[ "$lines_out" -le "$lines_in" ] && [ "$lines_out" -ge "$distinct" ] \
  || { echo "app-robust.sh: words-200mb gave $lines_out lines from $lines_in ($distinct distinct)"; exit 1; }
[ "$(head -c 3 "$work/line-50mb.out")" = "$(printf 'a\r\n')" ] && [ "$(size "$work/line-50mb.out")" -eq $(((50 << 20) + 5)) ] \
  || { echo "app-robust.sh: line-50mb not sorted"; exit 1; }
[ "$(size "$work/empty-5m.out")" -eq 2 ] || { echo "app-robust.sh: empty-5m did not become one empty line"; exit 1; }
echo "app-robust: results checked"

# For scale: the same sort of the word list without the window.
if [ -x "$KELVARO_BUILD/kelvaro-sort" ] && [ -x /usr/bin/time ]; then
  /usr/bin/time -f "%e %M" -o "$work/time" env LC_ALL=de_DE.UTF-8 "$KELVARO_BUILD/kelvaro-sort" -o "$work/cli.out" "$work/words-200mb"
  read -r seconds kb <"$work/time"
  printf 'app-robust: %-12s kelvaro-sort %7.2f s %8d MB peak (whole process)\n' words-200mb "$seconds" $((kb / 1024))
  cmp -s "$work/cli.out" "$work/words-200mb.out" || { echo "app-robust.sh: the window and kelvaro-sort disagree"; exit 1; }
fi
