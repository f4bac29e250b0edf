#!/usr/bin/env bash
# The real program in a real X server on screens of several sizes and scale factors, and once by the
# keyboard alone. On each screen: the whole window is on the screen, and Start, Stop and Exit work by
# real clicks where they are drawn. By keyboard: Space starts and stops, Tab reaches the boxes, typing and
# Return lay out afresh, the arrow keys choose a distribution, Ctrl+Q saves and quits. Every wait is for
# a condition, with a generous limit. Screenshots in $ARTIFACTS/screens and $ARTIFACTS/keyboard.
set -euo pipefail
program=$1
artifacts=${2:-$PWD/e2e-artifacts}
rm -rf "$artifacts/screens" "$artifacts/keyboard"
mkdir -p "$artifacts/screens" "$artifacts/keyboard"
work=$(mktemp -d)
xpid=
apid=
fail() { echo "FAIL: $*"; exit 1; }
stop_all() {
  [ -n "$apid" ] && kill "$apid" 2>/dev/null && wait "$apid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  apid= xpid=
  return 0
}
trap 'stop_all; rm -rf "$work"' EXIT

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

start_x() {  # start_x WxH: a new X server on a display number it picks itself
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 & xpid=$!
  wait_for 20 test -s "$work/display" || fail "no X server"
  export DISPLAY=:$(head -1 "$work/display")
  wait_for 20 xdotool getmouselocation >/dev/null 2>&1 || fail "no X server"
}

start_program() {  # start_program HOME
  export QT_QPA_PLATFORM=xcb HOME=$1 XDG_CONFIG_HOME=$1/.config
  mkdir -p "$HOME"
  "$program" & apid=$!
  win=$(timeout 30 xdotool search --sync --pid "$apid" --name "Veltrane - Mirelfa 1.1" | head -1) || true
  [ -n "$win" ] || fail "no window"
  # The window is placed and sized once it is mapped: wait until its geometry stays put.
  local last="" now
  for _ in $(seq 50); do
    now=$(xdotool getwindowgeometry --shell "$win" | tr '\n' ' ')
    [ "$now" = "$last" ] && break
    last=$now; sleep 0.2
  done
  eval "$(xdotool getwindowgeometry --shell "$win")"
}

field_crop() {  # field_crop OUT: the field's part of the screen now
  import -window root -crop "$((WIDTH - PANEL))x$HEIGHT+$((X + PANEL))+$Y" +repage "$1" 2>/dev/null
}
field_changed_from() {  # field_changed_from PNG: the field differs from that picture now
  field_crop "$work/now.png"
  local differ
  differ=$(compare -metric AE "$1" "$work/now.png" null: 2>&1 || true)
  [ "${differ%% *}" != "0" ]
}
# A design point of the window (1220 x 1000) as a screen point at the window's scale.
click_design() {
  xdotool mousemove $((X + ($1 * WIDTH + 610) / 1220)) $((Y + ($2 * HEIGHT + 500) / 1000)) click 1
}
exited() { ! kill -0 "$apid" 2>/dev/null; }
exit_status() {
  wait_for 30 exited || fail "the program did not end"
  local status=0
  wait "$apid" || status=$?
  apid=
  return $status
}

# ---- Screens: size, scale factor ----
for screen in 1600x1200:1 1366x768:1 1280x720:1 1024x768:1 2560x1440:2 1920x1080:1.25; do
  size=${screen%:*} factor=${screen#*:}
  name="$size-x$factor"
  start_x "$size"
  export QT_SCALE_FACTOR=$factor
  start_program "$work/$name"
  unset QT_SCALE_FACTOR
  sw=${size%x*} sh=${size#*x}
  import -window root "$artifacts/screens/$name-1-start.png"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$sw" ] && [ $((Y + HEIGHT)) -le "$sh" ] ||
    fail "$name: the window ${WIDTH}x$HEIGHT at $X,$Y is not wholly on the screen"
  if [ "$size" = 1600x1200 ] && [ "$factor" = 1 ]; then
    [ "$WIDTH" = 1220 ] && [ "$HEIGHT" = 1000 ] || fail "$name: ${WIDTH}x$HEIGHT instead of 1220x1000"
  fi
  PANEL=$(((220 * WIDTH + 1219) / 1220))
  field_crop "$work/before.png"
  click_design 60 40                                                  # Start
  wait_for 30 field_changed_from "$work/before.png" || fail "$name: Start did not run the field"
  import -window root "$artifacts/screens/$name-2-running.png"
  click_design 160 40                                                 # Stop
  field_crop "$work/a.png"
  # Stopped: the field stays as it is.
  wait_for 30 bash -c "sleep 0.5; import -window root -crop '$((WIDTH - PANEL))x$HEIGHT+$((X + PANEL))+$Y' +repage '$work/b.png'; \
    [ \"\$(compare -metric AE '$work/a.png' '$work/b.png' null: 2>&1 | cut -d' ' -f1)\" = 0 ] || { cp '$work/b.png' '$work/a.png'; false; }" ||
    fail "$name: Stop did not stop the field"
  import -window root "$artifacts/screens/$name-3-stopped.png"
  click_design 160 160                                                # Exit
  exit_status || fail "$name: the program exited with $?"
  [ -f "$work/$name/Documents/Oxvelda/Veltrane/veltrane2.txt" ] || fail "$name: Exit saved no settings"
  stop_all
  echo "screen $name: window ${WIDTH}x$HEIGHT at $X,$Y; Start, Stop and Exit work by clicks"
done

# ---- The keyboard alone ----
start_x 1600x1200
start_program "$work/keyboard"
PANEL=220
xdotool windowfocus --sync "$win" 2>/dev/null || true
key() { xdotool key --delay 60 "$@"; }
import -window root "$artifacts/keyboard/1-start.png"
field_crop "$work/before.png"
key space                                                             # Start
wait_for 30 field_changed_from "$work/before.png" || fail "keyboard: Space did not start the run"
import -window root "$artifacts/keyboard/2-running.png"
key space                                                             # Stop
key Tab ctrl+a; xdotool type --delay 40 "3000"; key Return            # Free box, then Reset
field_crop "$work/reset.png"
import -window root "$artifacts/keyboard/3-reset-3000.png"
key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab                           # to the distribution group
key Down Down                                                         # distribution 3
import -window root "$artifacts/keyboard/4-distribution-3.png"
key ctrl+r                                                            # Reset with distribution 3
wait_for 30 field_changed_from "$work/reset.png" || fail "keyboard: Ctrl+R did not lay out afresh"
import -window root "$artifacts/keyboard/5-reset-distribution-3.png"
key ctrl+q                                                            # Exit
exit_status || fail "keyboard: the program exited with $?"
expected=$'3000\r\n0.01\r\n0.005\r\n500\r\n3\r'
settings=$work/keyboard/Documents/Oxvelda/Veltrane/veltrane2.txt
[ "$(cat "$settings")" = "$expected" ] || fail "keyboard: settings file: $(od -c "$settings" | head -3)"
echo "keyboard: start, stop, type, reset, choose, exit; settings as typed"
echo "screenshots in $artifacts/screens and $artifacts/keyboard"
echo "1 passed, 0 failed"
