#!/usr/bin/env bash
# The program as a user meets it on a real X server with a window manager
# (Xvfb + openbox), driven by xdotool, with an empty home folder:
#  - the window names its class and desktop file, so a dock can match it;
#  - a path typed at normal speed into "Datei öffnen" (its completion list
#    pops up) and Enter open the file, and the keys right after it all reach
#    the editor: "xyz" typed, F5 sorts, Ctrl+S saves;
#  - F5 on a big list shows the busy cursor while it works, and then the
#    normal one again;
#  - at 200 % the splash window, frame and all, fits the 1024 pixels of the
#    screen's height (its fixed size does not);
#  - after saving and quitting, the home folder holds nothing but the saved
#    list's folder (font caches aside).
#
#   desktop_test.sh KELVARO KELVARO_SORT CURSOR_PROBE
#
# Exits with 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing.
# Gives up after about a minute, and leaves no process behind.
set -uo pipefail

kelvaro=$(readlink -f "$1") sort=$(readlink -f "$2") probe=$(readlink -f "$3")
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
(
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep 60 >/dev/null 2>&1 &
  sleeper=$!
  wait "$sleeper"
  echo "FAIL: desktop test took longer than 60 s"
  kill -TERM $$
) &
pids+=($!)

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
step() { # SECONDS WHAT COMMAND...
  local seconds=$1 what=$2; shift 2
  timeout "$seconds" "$@" || fail "$what"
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
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=:$(head -n 1 "$work/display")
mkdir -p "$work/wm-home"
HOME=$work/wm-home openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

# ---- the program, started in its own folder with an empty home
cd "$lists" || fail "no list folder"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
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
step 10 "activate" xdotool windowactivate --sync "$wid"
key ctrl+o
dialog=$(step 20 "no open dialog" xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei öffnen$' | head -n 1)
step 10 "activate dialog" xdotool windowactivate --sync "$dialog"
sleep 0.5
# Typed as a user types: the completion list comes up on the way.
step 20 "typing the path" xdotool type --delay 40 "$list"
sleep 0.5
# Enter takes the completion when the list has one chosen; then once more
# to open, as a user would press it.
dialogShown() { xdotool search --all --onlyvisible --pid "$app" --name '^Datei öffnen$' >/dev/null; }
for wait in 50 100; do
  key Return
  for _ in $(seq "$wait"); do dialogShown || break; sleep 0.1; done
  dialogShown || break
done
# The file is open once the splash's fixed size is gone.
for _ in $(seq 100); do
  xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'maximum size' || break
  sleep 0.1
done
xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'maximum size' && fail "the file did not open"
# As soon as the window has the focus back, with no pause: nothing may go to
# a list left over by the dialog.
# (A window manager slowed down by a busy machine may need to be asked.)
for _ in $(seq 40); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ] && break; sleep 0.05; done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ] || step 10 "activate" xdotool windowactivate --sync "$wid"
step 10 "typing xyz" xdotool type --delay 20 xyz
key F5
key ctrl+s
save=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei speichern$' | head -n 1)
[ -n "$save" ] || fail "no save dialog after Ctrl+S (active window: $(xdotool getactivewindow getwindowname 2>&1))"
step 10 "activate save dialog" xdotool windowactivate --sync "$save"
sleep 0.5
key Return
question=
for _ in $(seq 100); do
  question=$(xdotool search --all --onlyvisible --pid "$app" --name '^Datei speichern$' | grep -vx "$save" | head -n 1)
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || fail "no overwrite question"
step 10 "activate question" xdotool windowactivate --sync "$question"
sleep 0.3
key j
for _ in $(seq 50); do cmp -s "$work/expected" "$list" && break; sleep 0.1; done
if ! cmp -s "$work/expected" "$list"; then
  echo "expected:"; od -c "$work/expected" | head; echo "saved:"; od -c "$list" | head
  fail "the keys after the open dialog did not all reach the editor"
fi

# ---- F5 on a big list: the busy cursor while it sorts
big=$lists/big.txt
python3 -c "
import random, sys
rng = random.Random(13)
words = ['%06d%s' % (rng.randrange(10**6), w) for w in ['apfel', 'birne', 'kirsche'] for _ in range(200000)]
open(sys.argv[1], 'w').write('\r\n'.join(words) + '\r\n')
" "$big"
step 10 "activate" xdotool windowactivate --sync "$wid"
key ctrl+o
dialog=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei öffnen$' | head -n 1)
[ -n "$dialog" ] || fail "no open dialog for the big list"
step 10 "activate dialog" xdotool windowactivate --sync "$dialog"
sleep 0.5
step 20 "typing the big list's path" xdotool type --delay 20 "$big"
sleep 0.5
for wait in 100 100; do
  key Return
  for _ in $(seq "$wait"); do dialogShown || break; sleep 0.1; done
  dialogShown || break
done
dialogShown && fail "the big list did not open"
for _ in $(seq 40); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ] && break; sleep 0.05; done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ] || step 10 "activate" xdotool windowactivate --sync "$wid"
eval "$(xdotool getwindowgeometry --shell "$wid")"
step 10 "pointer over the editor" xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5
"$probe" 15 >"$work/cursor" &
probing=$!
pids+=($probing)
sleep 0.5
key F5
# The sort is done when the normal cursor is back.
idle=$(head -n 1 "$work/cursor" | cut -d' ' -f2)
for _ in $(seq 150); do
  [ "$(wc -l <"$work/cursor")" -ge 2 ] && [ "$(tail -n 1 "$work/cursor" | cut -d' ' -f2)" = "$idle" ] && break
  sleep 0.1
done
kill "$probing" 2>/dev/null
# Qt's busy cursor is the theme's "wait" (or the core "watch") cursor.
if ! cut -d' ' -f3 "$work/cursor" | grep -qxE 'wait|watch' ||
   [ "$(tail -n 1 "$work/cursor" | cut -d' ' -f2)" != "$idle" ]; then
  echo "cursors seen:"; cat "$work/cursor"
  fail "no busy cursor during F5 on the big list, or it stayed"
fi

# ---- quit: the sorted big list is not kept
step 10 "activate" xdotool windowactivate --sync "$wid"
key alt+F4
question=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app" --name '^Datei wurde verändert$' | head -n 1)
[ -n "$question" ] || fail "no save question on quitting"
step 10 "activate question" xdotool windowactivate --sync "$question"
sleep 0.3
key n
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "kelvaro did not end"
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
echo "desktop test passed: class, icon, open dialog with completion, keys after it, busy cursor, 200 % splash on the screen, nothing left in home"
