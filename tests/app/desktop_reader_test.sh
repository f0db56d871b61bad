#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader hears of the editor on a real X server, over AT-SPI
# on a D-Bus session of its own: typing (a non-ASCII letter too), Return, a
# F5 and its undo each send text-changed events, and the text a
# listener rebuilds from them is the editor's (pastes: Editor_test); the editor is named "Liste".
#
#   desktop_reader_test.sh KELVARO
#
# Exits with 77 (skipped) when Xvfb, openbox, xdotool, dbus-run-session or
# the Python AT-SPI bindings are missing.
set -uo pipefail

kelvaro=$(readlink -f "$1")
for tool in Xvfb openbox xdotool setxkbmap dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "pyatspi is not installed"; exit 77; }

if [ -z "${KELVARO_IN_SESSION:-}" ]; then
  KELVARO_IN_SESSION=1 KELVARO_OWN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

. "$(dirname "$0")/../xsession.sh"
fail() {
  echo "FAIL: $*"
  [ -n "${work:-}" ] && cat "$work/heard" "$work/kelvaro.log" 2>/dev/null
  exit 1
}
bus=$DBUS_SESSION_BUS_ADDRESS
xsession_begin 60 "screen reader test"
# The harness turns any session bus off; AT-SPI needs this test's own.
export DBUS_SESSION_BUS_ADDRESS=$bus
xsession_xvfb 1024x768x24
mkdir -p "$work/home"
HOME=$work/home openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

# The accessibility bus, up before anyone needs it: started on demand it can
# come too late on a busy machine, and the bindings then give up.
for _ in $(seq 300); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done

# A German layout, so the ü below has a key of its own: a letter missing
# from the map makes xdotool remap a spare key for a moment, and the editor
# can read the key before the new map and drop the letter.
setxkbmap de 2>"$work/setxkbmap.log" || fail "no German keyboard layout: $(cat "$work/setxkbmap.log")"
export LC_ALL=de_DE.UTF-8
HOME=$work/home QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= \
  "$kelvaro" >"$work/kelvaro.log" 2>&1 &
app=$!
pids+=($app)
wid=$(timeout 20 xdotool search --sync --all --pid "$app" --name '^kelvaro$' | head -n 1)
[ -n "$wid" ] || fail "no kelvaro window"

# The listener: every text change of the editor, applied to its copy of the
# text; on "done" it prints the copy and what the editor itself reads.
/usr/bin/python3 - "$work/heard" "$work/go" <<'PY' &
import pyatspi, sys, os
from gi.repository import GLib
log = open(sys.argv[1], 'w', buffering=1)
copy, editor = [''], [None]
def on(e):
    if e.source.getRoleName() != 'text' or e.source.name != 'Liste':
        return
    editor[0] = e.source
    kind, at, n, text = e.type, e.detail1, e.detail2, e.any_data
    log.write(f'{kind} {at} {n} {text!r}\n')
    if kind.endswith(':insert'):
        copy[0] = copy[0][:at] + text + copy[0][at:]
    elif kind.endswith(':delete'):
        if copy[0][at:at + n] != text:
            log.write('MISMATCH\n')
        copy[0] = copy[0][:at] + copy[0][at + n:]
def check():
    if not os.path.exists(sys.argv[2]):
        return True
    t = editor[0].queryText() if editor[0] else None
    log.write(f'COPY {copy[0]!r}\n')
    log.write(f'EDITOR {t.getText(0, -1)!r}\n' if t else 'EDITOR none\n')
    log.write(f'EDITABLE {bool(editor[0] and editor[0].queryEditableText())}\n')
    pyatspi.Registry.stop()
    return False
pyatspi.Registry.registerEventListener(on, 'object:text-changed')
GLib.timeout_add(200, check)
open(sys.argv[1] + '.ready', 'w').close()
pyatspi.Registry.start()
PY
listener=$!
pids+=($listener)
for _ in $(seq 100); do [ -e "$work/heard.ready" ] && break; sleep 0.1; done
sleep 1

key() { step 10 "key $*" xdotool key --clearmodifiers "$@"; }
step 10 "activate" xdotool windowactivate --sync "$wid"
key ctrl+n
sleep 0.5
step 10 "typing" xdotool type --delay 50 'Hb'
key udiaeresis
key Return
step 10 "typing" xdotool type --delay 50 'apfel'
key Return
key F5
sleep 0.5
key ctrl+z
sleep 0.5
touch "$work/go"
for _ in $(seq 100); do kill -0 "$listener" 2>/dev/null || break; sleep 0.1; done
grep -q "^COPY" "$work/heard" || fail "the listener did not finish"
grep -q MISMATCH "$work/heard" && fail "a deletion did not fit the listener's copy"
grep -q "text-changed:insert 2 1 'ü'" "$work/heard" || fail "no insert for the typed ü"
[ "$(grep -c 'text-changed:insert 0 ' "$work/heard")" -ge 2 ] || fail "F5 and its undo did not insert the new text"
copy=$(sed -n 's/^COPY //p' "$work/heard") editor=$(sed -n 's/^EDITOR //p' "$work/heard")
[ "$copy" = "$editor" ] || fail "the listener's copy $copy is not the editor's $editor"
[ "$editor" = "'Hbü\\r\\napfel\\r\\n'" ] || fail "the editor holds $editor"
grep -qx 'EDITABLE True' "$work/heard" || fail "the editor has no editable text"
echo "screen reader test passed: inserts and deletions of typing, Return, F5 and undo rebuild the editor's text"
