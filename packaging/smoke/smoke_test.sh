#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program on a real X server: installs the build into a
# scratch root, starts kelvaro under Xvfb with a file the way the menu
# entry's Exec line does, presses F5 and Ctrl+S, confirms the save dialog
# (its name is the opened file's) and the overwrite question, and compares
# the saved file byte for byte with kelvaro-sort's output for the same input.
#
#   smoke_test.sh BUILD_DIR CMAKE
#
# Exits with 77 (skipped) when Xvfb or xdotool is missing. Gives up after
# about a minute at most, and leaves no process behind.
set -uo pipefail

build=$1 cmake=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../../tests/xsession.sh"
xsession_begin 50 "smoke test"

fail() { echo "FAIL: $*"; exit 1; }

# ---- install
root=$work/root
DESTDIR=$root step 60 "cmake --install" "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; exit 1; }
bin=$root/usr/bin
desktop=$root/usr/share/applications/io.github.kelvaro.Kelvaro.desktop
[ -x "$bin/kelvaro" ] && [ -x "$bin/kelvaro-sort" ] || fail "programs not installed"
[ -f "$desktop" ] || fail "menu entry not installed"

# ---- a word list out of order, with copies and case variants
list=$work/Wörter.txt
printf '%s\r\n' Zitrone Käse banane Apfel Birne Banane kirsche Bär apfel Zitrone Äpfel Ähre >"$list"
export LC_ALL=de_DE.UTF-8
step 20 "kelvaro-sort" "$bin/kelvaro-sort" -o "$work/expected" "$list"
cmp -s "$work/expected" "$list" && fail "the list is sorted already"

# ---- the X server
xsession_xvfb 1024x768x24

# ---- the program, started as the menu entry's Exec line says, %f the file
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -ra command <<<"$exec_line"
[ "${command[0]}" = kelvaro ] || fail "Exec line '$exec_line' does not start kelvaro"
for i in "${!command[@]}"; do [ "${command[$i]}" = %f ] && command[$i]=$list; done
# Qt's own dialogs, whatever the desktop around it would choose.
PATH=$bin:$PATH QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= "${command[@]}" >"$work/kelvaro.log" 2>&1 &
app=$!
pids+=($app)

wid=$(step 20 "no kelvaro window" xdotool search --sync --name '^kelvaro$' | head -n 1)
# The file opens once the window is up, and that ends the splash's fixed
# size: the window then has no maximum size any more.
if command -v xprop >/dev/null; then
  opened=
  for _ in $(seq 100); do
    xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'maximum size' || { opened=1; break; }
    sleep 0.1
  done
  [ -n "$opened" ] || fail "the file did not open"
  # A desktop on X matches the window to its menu entry by the class.
  class=$(xprop -id "$wid" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
  [ "$class" = "$wm_class" ] || fail "window class '$class', menu entry's StartupWMClass '$wm_class'"
else
  sleep 2
fi
kill -0 "$app" 2>/dev/null || { cat "$work/kelvaro.log"; fail "kelvaro ended"; }
# Keys go through the X server (XTEST) to the focused window; with no window
# manager, focus is set directly.
press() { # window, key
  step 10 "focus for $2" xdotool windowfocus --sync "$1"
  step 10 "key $2" xdotool key "$2"
}
press "$wid" F5
sleep 0.5
press "$wid" ctrl+s
dialog=$(step 20 "no save dialog" xdotool search --sync --onlyvisible --name '^Datei speichern$' | head -n 1)
sleep 0.5
press "$dialog" Return

# The overwrite question comes up under the dialog's title: "Ja" by its
# access key (J in German, Y where Qt's translation is missing).
question=
for _ in $(seq 100); do
  question=$(xdotool search --onlyvisible --name '^Datei speichern$' | grep -vx "$dialog" | head -n 1)
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || fail "no overwrite question"
sleep 0.3
press "$question" j
for _ in $(seq 50); do cmp -s "$work/expected" "$list" && break; sleep 0.1; done
if ! cmp -s "$work/expected" "$list" && xdotool search --onlyvisible --name '^Datei speichern$' >/dev/null; then
  press "$question" y
  for _ in $(seq 50); do cmp -s "$work/expected" "$list" && break; sleep 0.1; done
fi

kill -0 "$app" 2>/dev/null || { cat "$work/kelvaro.log"; fail "kelvaro ended"; }
if ! cmp "$work/expected" "$list"; then
  echo "kelvaro-sort gave:"; od -c "$work/expected"
  echo "the program saved:"; od -c "$list"
  fail "the saved list differs from kelvaro-sort's"
fi
echo "smoke test passed: F5 and Ctrl+S in the installed program give kelvaro-sort's bytes"
