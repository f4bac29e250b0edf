#!/usr/bin/env bash
# The real program as a screen reader meets it: its own X server, D-Bus session and accessibility bus,
# and tests/e2e/screen_reader.py reading and driving the window through AT-SPI. Then the settings that
# the accessible Exit saved are checked from outside.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/lib.sh"
bus=
cleanup() {
  [ -n "$bus" ] && kill "$bus" 2>/dev/null
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT

start_x 1600x1200
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
# The program looks for the accessibility bus once, at start: wait until it is there.
has_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
}
wait_for 30 has_bus || fail "no accessibility bus"

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/program.log" 2>&1 & apid=$!
# Debian's python3 with its pyatspi, whatever python3 comes first on the path.
VELTRANE_PID=$apid timeout 120 /usr/bin/python3 "$here/screen_reader.py" || fail "screen reader checks"
program_ended() { ! kill -0 "$apid" 2>/dev/null; }
wait_for 30 program_ended || fail "the accessible Exit did not end the program"
status=0; wait "$apid" || status=$?
apid=
[ "$status" = 0 ] || fail "the program exited with $status"
expected=$'2000\r\n0.01\r\n0.005\r\n500\r\n3\r'
settings=$HOME/Documents/Oxvelda/Veltrane/veltrane2.txt
[ "$(cat "$settings")" = "$expected" ] || fail "settings file: $(od -c "$settings" | head -3)"
echo "1 passed, 0 failed"
