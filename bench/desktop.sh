#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop test again and again on a loaded machine: RUNS runs (20) while
# LOAD busy processes (one for each core) compete with it, and how many
# passed, with the reason of each failure and the machine's load. The
# output of a failed run is kept in KELVARO_BUILD/desktop-failures/.
#
#   bench/run                                   # with the others
#   KELVARO_BUILD=build RUNS=5 LOAD=0 bench/desktop.sh
#
# Needs what the desktop test needs (Xvfb, openbox, xdotool, x11-utils).
set -uo pipefail
: "${KELVARO_BUILD:?run through bench/run, or name the build in KELVARO_BUILD}"
build=$(readlink -f "$KELVARO_BUILD")
runs=${RUNS:-20}
load=${LOAD:-$(nproc)}
test=$(dirname "$0")/../tests/app/desktop_test.sh
for program in kelvaro kelvaro-sort cursor_probe; do
  [ -x "$build/$program" ] || { echo "desktop.sh: $build/$program is missing"; exit 1; }
done

busy=()
trap 'for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
for _ in $(seq "$load"); do
  (while :; do :; done) &
  busy+=($!)
done

passed=0
log=$(mktemp)
for run in $(seq "$runs"); do
  start=$SECONDS
  if env -u DISPLAY "$test" "$build/kelvaro" "$build/kelvaro-sort" "$build/cursor_probe" >"$log" 2>&1; then
    passed=$((passed + 1))
    result=passed
  else
    result=$(grep -m 1 '^FAIL' "$log" || tail -n 1 "$log")
    mkdir -p "$build/desktop-failures"
    cp "$log" "$build/desktop-failures/run-$run.log"
  fi
  echo "run $run: $result ($((SECONDS - start)) s, load $(cut -d' ' -f1 /proc/loadavg))"
done
rm -f "$log"
echo "desktop test: $passed of $runs passed with $load busy processes"
