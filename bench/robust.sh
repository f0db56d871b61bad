#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kelvaro-sort on the big hostile cases: time and peak memory of the whole
# process, and that the result is right. The 200 MB word list is measured
# beside `sort -f --parallel=1 | uniq` for scale.
# Needs KELVARO_BUILD (set by bench/run) and /usr/share/dict/ngerman.
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
tool=$KELVARO_BUILD/kelvaro-sort
dict=/usr/share/dict/ngerman
[ -x "$tool" ] || { echo "robust.sh: $tool is missing"; exit 1; }
[ -r "$dict" ] || { echo "robust.sh: $dict is missing (package wngerman)"; exit 1; }
[ -x /usr/bin/time ] || { echo "robust.sh: /usr/bin/time is missing (package time)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$dict" "$work" <<'PY'
import random, sys
dict_path, work = sys.argv[1], sys.argv[2]
words = [w for w in open(dict_path, encoding="utf-8").read().split("\n") if w]
rng = random.Random(6)
# 200 MB: the list again and again, each copy with its own suffix, shuffled.
lines, size, copy = [], 0, 0
while size < 200 << 20:
    suffix = "" if copy == 0 else str(copy)
    for w in words:
        lines.append(w + suffix)
        size += len(w.encode()) + len(suffix) + 2
    copy += 1
rng.shuffle(lines)
with open(f"{work}/words-200mb", "w", encoding="utf-8", newline="") as f:
    f.write("\r\n".join(lines) + "\r\n")
with open(f"{work}/line-50mb", "wb") as f:
    f.write(b"w" * (50 << 20))
with open(f"{work}/empty-5m", "wb") as f:
    f.write(b"\r\n" * 5000000)
with open(f"{work}/cr-50mb", "wb") as f:
    f.write(b"\r" * (50 << 20))
# UTF-16 of lone high surrogates, 16 to a line: 25 M code units.
unit = b"\x00\xd8"
with open(f"{work}/surrogates-50mb", "wb") as f:
    f.write(b"\xff\xfe" + (unit * 16 + b"\r\x00\n\x00") * ((50 << 20) // 36))
# Random bytes, no NUL, CR LF breaks.
data = bytes(b for b in rng.randbytes(50 << 20) if b not in (0, 10, 13))
with open(f"{work}/random-50mb", "wb") as f:
    f.write(b"x" + data.replace(b"\xff", b"\xff\r\n"))
PY

# The measured commands run under the German locale; the figures are printed under C.
export LC_ALL=C
measure() { # label, command...; prints seconds and peak KB
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" env LC_ALL=de_DE.UTF-8 "$@"
  read -r seconds kb <"$work/time"
  printf 'robust: %-40s %7.2f s %9d KB peak\n' "$label" "$seconds" "$kb"
}
check() { # what, expected size in bytes of the result, file
  local got
  got=$(stat -c %s "$3")
  [ "$got" -eq "$2" ] || { echo "robust.sh: $1 gave $got bytes, not $2"; exit 1; }
}

for case in words-200mb line-50mb empty-5m cr-50mb surrogates-50mb random-50mb; do
  in=$work/$case
  printf 'robust: %-40s %7.1f MB\n' "$case input" "$(awk -v b="$(stat -c %s "$in")" 'BEGIN { print b / 1048576 }')"
  measure "$case kelvaro-sort" "$tool" -o "$work/out" "$in"
  case $case in
    line-50mb) check "$case" $(((50 << 20) + 2)) "$work/out" ;;
    empty-5m | cr-50mb) check "$case" 2 "$work/out" ;;
    surrogates-50mb) check "$case" 38 "$work/out" ;;  # mark + one line of 16 units + CR LF
    *) [ -s "$work/out" ] || { echo "robust.sh: $case gave nothing"; exit 1; } ;;
  esac
  # Sorted again: only copies that the new arrangement of equal lines brings
  # together can go, so the result never grows.
  measure "$case kelvaro-sort, sorted input" "$tool" -o "$work/again" "$work/out"
  [ "$(stat -c %s "$work/again")" -le "$(stat -c %s "$work/out")" ] || { echo "robust.sh: $case: sorting again added bytes"; exit 1; }
  rm -f "$work/out" "$work/again"
done
measure "words-200mb sort -f | uniq" sh -c "sort -f --parallel=1 '$work/words-200mb' | uniq >/dev/null"
