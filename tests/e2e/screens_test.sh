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
source "$(dirname "$0")/lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT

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
  field_crop "$work/before.png"
  click_design 60 40                                                  # Start
  wait_for 30 field_changed_from "$work/before.png" || fail "$name: Start did not run the field"
  import -window root "$artifacts/screens/$name-2-running.png"
  click_design 160 40                                                 # Stop
  wait_for 30 field_still || fail "$name: Stop did not stop the field"
  import -window root "$artifacts/screens/$name-3-stopped.png"
  click_design 160 160                                                # Exit
  exit_status || fail "$name: the program exited with $?"
  [ -f "$work/$name/Documents/Oxvelda/Veltrane/veltrane2.txt" ] || fail "$name: Exit saved no settings"
  stop_all
  echo "screen $name: window ${WIDTH}x$HEIGHT at $X,$Y; Start, Stop and Exit work by clicks"
done

# ---- The keyboard alone ----
start_x 1600x1200
start_program "$work/keyboard" --seed 5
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
# Return gave the focus back to the window: the first Tab goes to the Free box again.
key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab                       # to the distribution group
key Down Down                                                         # distribution 3
import -window root "$artifacts/keyboard/4-distribution-3.png"
key ctrl+r                                                            # Reset with distribution 3
wait_for 30 field_changed_from "$work/reset.png" || fail "keyboard: Ctrl+R did not lay out afresh"
import -window root "$artifacts/keyboard/5-reset-distribution-3.png"
field_crop "$work/before-one.png"
key n                                                                 # One cycle
wait_for 30 field_changed_from "$work/before-one.png" || fail "keyboard: N did not run one cycle"
key shift+F10                                                         # the field's menu
menu_shown() { xdotool search --onlyvisible --class veltrane >/dev/null 2>&1 && [ "$(xdotool search --onlyvisible --pid "$apid" | wc -l)" -ge 2 ]; }
wait_for 30 menu_shown || fail "keyboard: Shift+F10 did not open the field's menu"
import -window root "$artifacts/keyboard/6-field-menu.png"
key Escape
key bracketleft bracketleft                                           # two paces slower: 100 a second
title_says() { xdotool getwindowname "$win" | grep -qF "$1"; }
wait_for 30 title_says "100 cycles a second" || fail "keyboard: [ [ did not slow the run to 100 cycles a second"
key backslash                                                         # full speed
at_full_speed() { ! title_says "cycles a second"; }
wait_for 30 at_full_speed || fail "keyboard: \\ did not go back to full speed"
key ctrl+q                                                            # Exit
exit_status || fail "keyboard: the program exited with $?"
expected=$'3000\r\n0.01\r\n0.005\r\n500\r\n3\r'
settings=$work/keyboard/Documents/Oxvelda/Veltrane/veltrane2.txt
[ "$(cat "$settings")" = "$expected" ] || fail "keyboard: settings file: $(od -c "$settings" | head -3)"
echo "keyboard: start, stop, type, reset, choose, pace, exit; settings as typed"
echo "screenshots in $artifacts/screens and $artifacts/keyboard"
echo "1 passed, 0 failed"
