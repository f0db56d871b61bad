#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a user meets it on a real X server with a window manager
# (Xvfb + openbox), driven by xdotool, with an empty home folder:
#  - the window names its class and desktop file, so a dock can match it;
#  - a path typed at normal speed into "Datei öffnen" (its completion list
#    pops up) and Enter open the file, and the keys right after it all reach
#    the editor: "xyz" typed, F5 sorts, Ctrl+S saves;
#  - long work shows the busy cursor, and then the normal one again, and
#    when the busy cursor shows, the window is drawn: the file dialog that
#    opened a big list and the menu that sorts it are gone from it, and a
#    big list named at start loads into a window that shows the splash;
#  - at 200 % the splash window, frame and all, fits the 1024 pixels of the
#    screen's height (its fixed size does not);
#  - F1 without Kelvaro.HLP in the current folder shows a message owned by
#    the main window, and with it asks the desktop's viewer to show it;
#  - on a single line of 10 MB, End and a typed letter are answered and the
#    letter is saved at the line's end;
#  - after saving and quitting, the home folder holds nothing but the saved
#    list's folder (font caches aside).
#
#   desktop_test.sh KELVARO KELVARO_SORT CURSOR_PROBE
#
# Exits with 77 (skipped) when Xvfb, openbox, xdotool, xprop, xwininfo or
# python3 is missing. Runs without a D-Bus session, and waits for what it
# needs to see (a window active, a list shown, the screen settled) rather
# than for a time, so that a loaded machine only makes it slower.
# Gives up after four minutes, and leaves no process behind.
set -uo pipefail

kelvaro=$(readlink -f "$1") sort=$(readlink -f "$2") probe=$(readlink -f "$3")
for tool in Xvfb openbox xdotool xprop xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../xsession.sh"
xsession_begin 240 "desktop test"

fail() {
  echo "FAIL: $*"
  if [ -n "${app:-}" ]; then
    echo "the program's visible windows:"
    for w in $(xdotool search --all --onlyvisible --pid "$app" --name '' 2>/dev/null); do
      echo "  $w $(xdotool getwindowname "$w" 2>/dev/null)"
    done
    echo "active: $(xdotool getactivewindow getwindowname 2>&1)"
    cat "$work/kelvaro.log"
  fi
  exit 1
}
# The screen at one moment, as a binary PPM.
shot() { step 10 "grabbing the screen" "$probe" 0 "$1"; }
# BEFORE WITH BUSY X Y W H: what a window (say a menu) added to the screen
# in BEFORE to give WITH must be gone again in BUSY, within the rectangle.
gone() {
  python3 - "$@" <<'PY' || fail "while the program was busy, the screen still showed what covered it before"
import sys
def read(path):
    data = open(path, 'rb').read().split(b'\n', 3)
    return int(data[1].split()[0]), data[3]
(width, before), (_, shown), (_, busy) = (read(p) for p in sys.argv[1:4])
x, y, w, h = map(int, sys.argv[4:8])
added = left = 0
for row in range(y, y + h):
    a = (row * width + x) * 3
    b, s, n = before[a:a + w * 3], shown[a:a + w * 3], busy[a:a + w * 3]
    if b == s: continue
    for i in range(0, w * 3, 3):
        if b[i:i + 3] != s[i:i + 3]:
            added += 1
            left += n[i:i + 3] == s[i:i + 3]
print(f"{left} of {added} pixels still as they were covered")
sys.exit(0 if added > 1000 and left * 10 < added else 1)
PY
}
# SHOT X Y W H: the rectangle shows a picture, not one colour (black).
drawn() {
  python3 - "$@" <<'PY' || fail "while the program was busy at start, its window was not drawn"
import sys
data = open(sys.argv[1], 'rb').read().split(b'\n', 3)
width, pixels = int(data[1].split()[0]), data[3]
x, y, w, h = map(int, sys.argv[2:6])
rows = [pixels[(r * width + x) * 3:(r * width + x + w) * 3] for r in range(y, y + h)]
colours = {row[i:i + 3] for row in rows for i in range(0, w * 3, 3)}
black = sum(row.count(b'\0\0\0') for row in rows)
print(f"{len(colours)} colours, {black} of {w * h} pixels black")
sys.exit(0 if len(colours) > 16 and black * 2 < w * h else 1)
PY
}
# Waits for the probe to report its screen shot, or to end.
shotTaken() {
  while ! grep -q ' shot$' "$1" && kill -0 "$2" 2>/dev/null; do sleep 0.1; done
  grep -q ' shot$' "$1"
}
# OUTPUT PID: waits until the probe has read the cursor once, so that it
# watches before the program is asked to work.
probeStarted() {
  while [ ! -s "$1" ] && kill -0 "$2" 2>/dev/null; do sleep 0.05; done
  [ -s "$1" ] || fail "the cursor probe did not start"
}
# FILE: a shot of the screen once it stays the same from one shot to the next.
settled() {
  shot "$1"
  for _ in $(seq 20); do
    shot "$1.next"
    cmp -s "$1" "$1.next" && return 0
    mv "$1.next" "$1"
  done
}

# ---- an empty home; the list lives elsewhere
home=$work/home
mkdir -p "$home"
lists=$work/lists
mkdir -p "$lists"
# ASCII only: xdotool types other letters through a keymap change, which a
# busy machine can undo before the program reads the key.
list=$lists/woerter.txt
printf '%s\r\n' Zitrone Käse banane Apfel Birne Banane kirsche >"$list"
export LC_ALL=de_DE.UTF-8
printf 'xyz' | cat - "$list" >"$work/typed"
step 20 "kelvaro-sort" "$sort" -o "$work/expected" "$work/typed"

# ---- the X server and the window manager
xsession_xvfb 1280x1024x24
mkdir -p "$work/wm-home"
HOME=$work/wm-home openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
pids+=($wm)
# The window manager is ready once it announces what it supports; on a busy
# machine that may take long, so the wait ends with it or the watchdog.
until xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_ACTIVE_WINDOW'; do
  kill -0 "$wm" 2>/dev/null || { cat "$work/openbox.log"; fail "openbox ended"; }
  sleep 0.1
done

# ---- the program, started in its own folder with an empty home
# The desktop's viewer is a stand-in that notes what it is asked to show;
# no help page is installed where the program looks for one.
mkdir -p "$work/bin" "$work/no-data"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/viewed" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
cd "$lists" || fail "no list folder"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  PATH="$work/bin:$PATH" XDG_DATA_DIRS="$work/no-data" \
  HOME="$home" QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= "$kelvaro" >"$work/kelvaro.log" 2>&1 &
app=$!
pids+=($app)
# The program's own window, not a frame of the window manager's.
wid=$(timeout 20 xdotool search --sync --all --pid "$app" --name '^kelvaro$' | head -n 1)
[ -n "$wid" ] || { cat "$work/kelvaro.log"; fail "no kelvaro window"; }

class=$(xprop -id "$wid" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "kelvaro", "Kelvaro"' ] || fail "window class: $class"
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (' || fail "the window has no icon"

key() { step 10 "key $*" xdotool key --clearmodifiers "$@"; }
# WINDOW WHAT: asks the window manager to activate the window until it is
# the active one and holds the keyboard focus; a busy window manager may need
# to be asked again.
activate() {
  for _ in 1 2 3 4 5; do
    for _ in $(seq 40); do
      [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] &&
        return 0
      sleep 0.05
    done
    xdotool windowactivate "$1" >/dev/null 2>&1
  done
  fail "$2: window $1, active $(xdotool getactivewindow 2>&1), focus $(xdotool getwindowfocus 2>&1)"
}
# The program's visible windows besides the main window and the dialog: the
# completion list or a menu.
popups() { xdotool search --all --onlyvisible --pid "$app" --name '' 2>/dev/null | grep -vx -e "$wid" -e "${dialog:-0}"; }

# SAVE WHAT: confirms the save dialog SAVE on the name it shows, and answers
# "Ja" to the question whether to replace that file.
overwrite() {
  local save=$1 question=
  activate "$save" "activate save dialog"
  key Return
  for _ in $(seq 100); do
    question=$(xdotool search --all --onlyvisible --pid "$app" --name '^Datei speichern$' | grep -vx "$save" | head -n 1)
    [ -n "$question" ] && break
    sleep 0.1
  done
  [ -n "$question" ] || fail "no overwrite question$2"
  activate "$question" "activate question"
  key j
}
popupShown() {
  for _ in $(seq 50); do [ -n "$(popups)" ] && return 0; sleep 0.1; done
  return 1
}
dialogShown() { xdotool search --all --onlyvisible --pid "$app" --name '^Datei öffnen$' >/dev/null; }
# Enter takes the completion when the list has one chosen; then once more
# to open, as a user would press it. An Enter that opens hides the list and
# the dialog together, so the dialog is given a moment to go before Enter
# is pressed again: a second one would reach the editor. Gives up once the
# dialog stays.
enterUntilOpened() {
  local listed
  for _ in 1 2 3; do
    listed=$(popups)
    key Return
    for _ in $(seq 200); do
      dialogShown || return 0
      [ -n "$listed" ] && [ -z "$(popups)" ] && break
      sleep 0.1
    done
    for _ in $(seq 10); do dialogShown || return 0; sleep 0.1; done
  done
  ! dialogShown
}
xdotool windowactivate "$wid" >/dev/null 2>&1
activate "$wid" "activate"
key ctrl+o
dialog=$(step 20 "no open dialog" xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei öffnen$' | head -n 1)
activate "$dialog" "activate dialog"
# Typed as a user types: the completion list comes up on the way.
step 20 "typing the path" xdotool type --delay 40 "$list"
popupShown
enterUntilOpened || fail "the open dialog stayed"
# The file is open once the splash's fixed size is gone.
for _ in $(seq 100); do
  xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'maximum size' || break
  sleep 0.1
done
xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'maximum size' && fail "the file did not open"
# As soon as the window has the focus back, with no pause: nothing may go to
# a list left over by the dialog.
# (A window manager slowed down by a busy machine may need to be asked.)
activate "$wid" "activate"
step 10 "typing xyz" xdotool type --delay 20 xyz
key F5
key ctrl+s
save=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei speichern$' | head -n 1)
[ -n "$save" ] || fail "no save dialog after Ctrl+S (active window: $(xdotool getactivewindow getwindowname 2>&1))"
overwrite "$save" ""
for _ in $(seq 50); do cmp -s "$work/expected" "$list" && break; sleep 0.1; done
if ! cmp -s "$work/expected" "$list"; then
  echo "expected:"; od -c "$work/expected" | head; echo "saved:"; od -c "$list" | head
  fail "the keys after the open dialog did not all reach the editor"
fi

# ---- F1: without Kelvaro.HLP in the list's folder (now the current one) and
# no help installed, a message owned by the main window; with it, the viewer
# is asked to show it
# xdotool matches names whatever their case: the main window is left out.
helpBox() { xdotool search --all --onlyvisible --pid "$app" --name '^Kelvaro$' 2>/dev/null | grep -vx "$wid"; }
# The message's window, once the main window is named as its owner.
ownedBox() {
  local w
  for w in $(helpBox); do
    [ "$(xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null)" = "WM_TRANSIENT_FOR(WINDOW): window id # $(printf '0x%x' "$wid")" ] &&
      echo "$w" && return 0
  done
  return 1
}
activate "$wid" "activate"
key F1
box=
for _ in $(seq 100); do box=$(ownedBox) && break; sleep 0.1; done
[ -n "$box" ] || fail "F1 without a help file showed no message owned by the main window"
[ -e "$work/viewed" ] && fail "F1 without a help file asked the viewer: $(cat "$work/viewed")"
activate "$box" "activate help message"
key Return
for _ in $(seq 100); do [ -z "$(helpBox)" ] && break; sleep 0.1; done
[ -z "$(helpBox)" ] || fail "the help message stayed after Return"
printf 'Hilfe\r\n' >"$lists/Kelvaro.HLP"
activate "$wid" "activate"
key F1
for _ in $(seq 100); do [ -s "$work/viewed" ] && break; sleep 0.1; done
[ "$(cat "$work/viewed" 2>/dev/null)" = "file://$lists/Kelvaro.HLP" ] ||
  fail "F1 with Kelvaro.HLP asked the viewer for: $(cat "$work/viewed" 2>/dev/null)"
[ -z "$(helpBox)" ] || fail "F1 with Kelvaro.HLP showed a message as well"
rm "$lists/Kelvaro.HLP"

# ---- F5 on a big list: the busy cursor while it sorts
big=$lists/big.txt
python3 -c "
import random, sys
rng = random.Random(13)
words = ['%06d%s' % (rng.randrange(10**6), w) for w in ['apfel', 'birne', 'kirsche'] for _ in range(200000)]
open(sys.argv[1], 'w').write('\r\n'.join(words) + '\r\n')
" "$big"
activate "$wid" "activate"
eval "$(xdotool getwindowgeometry --shell "$wid")"
step 10 "pointer over the editor" xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
settled "$work/before.ppm"
key ctrl+o
dialog=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei öffnen$' | head -n 1)
[ -n "$dialog" ] || fail "no open dialog for the big list"
activate "$dialog" "activate dialog"
step 20 "typing the big list's path" xdotool type --delay 20 "$big"
popupShown
settled "$work/dialog.ppm"
# The probe watches until it sees the busy cursor or the test gives up.
"$probe" 80 "$work/loading.ppm" >"$work/cursor" &
probing=$!
pids+=($probing)
probeStarted "$work/cursor" "$probing"
enterUntilOpened || fail "the big list did not open"
shotTaken "$work/cursor" "$probing" || { cat "$work/cursor"; fail "no busy cursor while the big list opened"; }
kill "$probing" 2>/dev/null
# The editor's area: where the dialog was, the window is drawn again.
info=$(xwininfo -id "$wid")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info") HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
gone "$work/before.ppm" "$work/dialog.ppm" "$work/loading.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT"
activate "$wid" "activate"
eval "$(xdotool getwindowgeometry --shell "$wid")"
step 10 "pointer over the editor" xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
# F5 from the "Daten" menu: the menu is gone once the busy cursor shows.
settled "$work/before.ppm"
idle=$(step 10 "reading the cursor" "$probe" 0.01 | head -n 1 | cut -d' ' -f3)
key alt+a
popupShown || fail "no menu after Alt+A"
settled "$work/menu.ppm"
"$probe" 80 "$work/sorting.ppm" >"$work/cursor" &
probing=$!
pids+=($probing)
probeStarted "$work/cursor" "$probing"
key Return
# The sort is done when the editor's cursor is back.
for _ in $(seq 150); do
  grep -q ' shot$' "$work/cursor" && [ "$(tail -n 1 "$work/cursor" | cut -d' ' -f3)" = "$idle" ] && break
  sleep 0.1
done
kill "$probing" 2>/dev/null
# Qt's busy cursor is the theme's "wait" (or the core "watch") cursor.
if ! cut -d' ' -f3 "$work/cursor" | grep -qxE 'wait|watch' ||
   [ "$(tail -n 1 "$work/cursor" | cut -d' ' -f3)" != "$idle" ]; then
  echo "cursors seen:"; cat "$work/cursor"
  fail "no busy cursor during F5 on the big list, or it stayed"
fi
gone "$work/before.ppm" "$work/menu.ppm" "$work/sorting.ppm" 0 0 1280 1024

# ---- quit: the sorted big list is not kept
activate "$wid" "activate"
key alt+F4
question=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei wurde verändert$' | head -n 1)
[ -n "$question" ] || fail "no save question on quitting"
activate "$question" "activate question"
key n
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "kelvaro did not end"

# ---- the big list named at start: it loads into a window that shows the splash
step 10 "pointer to the middle" xdotool mousemove 640 512
"$probe" 80 "$work/starting.ppm" >"$work/cursor" &
probing=$!
pids+=($probing)
probeStarted "$work/cursor" "$probing"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$home" QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= "$kelvaro" "$big" >"$work/kelvaro.log" 2>&1 &
app=$!
pids+=($app)
wid=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^kelvaro$' | head -n 1)
[ -n "$wid" ] || fail "no kelvaro window with the big list"
shotTaken "$work/cursor" "$probing" || { cat "$work/cursor"; fail "no busy cursor while the big list loaded at start"; }
kill "$probing" 2>/dev/null
info=$(xwininfo -id "$wid")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info") HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
drawn "$work/starting.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT"
kill "$app"
wait "$app" 2>/dev/null
# ---- a list on one line of 10 MB: End, and a letter typed at its end, are
# answered (Ctrl+S after them brings the save dialog) and the letter is
# saved; the bound only catches a window that hangs, the figures are the
# benchmark's
long=$lists/eine-zeile.txt
python3 -c "
import random, sys
rng = random.Random(7)
words, size = [], 0
while size < 10 * 2**20:
    words.append('%06dwort' % rng.randrange(10**6))
    size += 11
open(sys.argv[1], 'w').write(','.join(words))
" "$long"
{ cat "$long"; printf x; } >"$work/long-expected"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$home" QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= "$kelvaro" "$long" >"$work/kelvaro.log" 2>&1 &
app=$!
pids+=($app)
wid=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^kelvaro$' | head -n 1)
[ -n "$wid" ] || fail "no kelvaro window with the 10 MB line"
for _ in $(seq 600); do
  xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'maximum size' || break
  sleep 0.1
done
xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'maximum size' && fail "the 10 MB line did not open"
# WHAT: Ctrl+S, and the save dialog within a minute.
answered() {
  local started=$SECONDS
  key ctrl+s
  save=$(timeout 60 xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei speichern$' | head -n 1)
  [ -n "$save" ] || fail "$1: no answer within a minute"
  echo "$1: answered within $((SECONDS - started + 1)) s"
}
activate "$wid" "activate"
key End
answered "End on the 10 MB line"
activate "$save" "activate save dialog"
key Escape
for _ in $(seq 100); do xdotool search --all --onlyvisible --pid "$app" --name '^Datei speichern$' >/dev/null || break; sleep 0.1; done
activate "$wid" "activate"
key x
answered "a letter typed at its end"
overwrite "$save" " for the 10 MB line"
for _ in $(seq 300); do cmp -s "$work/long-expected" "$long" && break; sleep 0.1; done
cmp -s "$work/long-expected" "$long" || fail "the letter typed at the end of the 10 MB line was not saved there"
kill "$app"
wait "$app" 2>/dev/null

# ---- at 200 %: the splash window, frame and all, on the screen
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$home" QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= QT_SCALE_FACTOR=2 "$kelvaro" >"$work/scaled.log" 2>&1 &
app=$!
pids+=($app)
wid=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^kelvaro$' | head -n 1)
[ -n "$wid" ] || fail "no kelvaro window at 200 %"
fits=
for _ in $(seq 50); do
  sleep 0.1
  extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || continue
  IFS=, read -r left right top bottom <<<"$extents"
  # The client's place on the screen (xdotool counts the frame in twice).
  info=$(xwininfo -id "$wid")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info") HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
  if [ $((Y - top)) -ge 0 ] && [ $((Y + HEIGHT + bottom)) -le 1024 ] && [ $((X - left)) -ge 0 ] &&
     [ $((X + WIDTH + right)) -le 1280 ]; then fits=1; break; fi
done
[ -n "$fits" ] || fail "at 200 % the window reaches past the screen: ${WIDTH}x$HEIGHT at $X,$Y, frame $extents"
kill "$app"
wait "$app" 2>/dev/null

left=$(cd "$home" && find . -mindepth 1 ! -path './.cache' ! -path './.cache/fontconfig' ! -path './.cache/fontconfig/*' | sort)
[ -z "$left" ] || fail "written under the home folder: $left"
echo "desktop test passed: class, icon, open dialog with completion, keys after it, F1 with and without help file, 10 MB line, busy cursor with the window drawn (dialog and menu gone, splash at start), 200 % splash on the screen, nothing left in home"
