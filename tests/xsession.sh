# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that drive the program on a real X server: a scratch
# folder, background processes that end with the test, a watchdog for the
# whole run, no D-Bus session, and Xvfb.
#
#   . tests/xsession.sh
#   xsession_begin 50 "smoke test"   # sets $work and $pids
#   xsession_xvfb 1024x768x24        # exports DISPLAY
#   some_program & pids+=($!)        # killed and waited for at exit
#
# The caller defines fail MESSAGE, which must not return.

xsession_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}

# SECONDS WHAT: gives up on the whole run after SECONDS.
xsession_begin() {
  work=$(mktemp -d)
  pids=()
  # No session bus: none of the desktop's, and none that Qt would have
  # dbus-launch start (and leave ~/.dbus behind); a test that runs a session
  # of its own (KELVARO_OWN_BUS) keeps that one.
  [ -n "${KELVARO_OWN_BUS:-}" ] || export DBUS_SESSION_BUS_ADDRESS=disabled:
  trap xsession_cleanup EXIT
  trap 'exit 1' INT TERM
  # The watchdog takes its sleep along when it goes, so that nothing holds
  # the output open.
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$1" >/dev/null 2>&1 &
    sleeper=$!
    wait "$sleeper"
    echo "FAIL: $2 took longer than $1 s"
    kill -TERM $$
  ) &
  pids+=($!)
}

# GEOMETRY: starts Xvfb with one screen of that size.
xsession_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
}

# SECONDS WHAT COMMAND...: a command that may not wait forever.
step() {
  local seconds=$1 what=$2; shift 2
  timeout "$seconds" "$@" || fail "$what"
}
