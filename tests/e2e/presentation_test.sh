#!/usr/bin/env bash
# The presentation on a projector of 1366 x 768, in a bare X server and under a window manager
# (openbox): F11 covers the whole screen without a title bar, H hides the panel, S runs to the next
# strike and stops there; in the screenshot that strike's ring measures at least 1.5 % of the field's
# height across and down, a struck granule's square sits inside it, and the counts stand beside the
# field. Then the panel shown with the strike chart docked: still the whole screen. Every wait is for a
# condition, with a generous limit. Screenshots in $ARTIFACTS/presentation.
set -euo pipefail
program=$1
artifacts=${2:-$PWD/e2e-artifacts}
rm -rf "$artifacts/presentation"
mkdir -p "$artifacts/presentation"
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
wmpid=
trap '[ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null; stop_all; rm -rf "$work"' EXIT
key() { xdotool key --delay 80 "$@"; }

# The program's own window (not its frame) as the X server places it: "X Y WIDTH HEIGHT".
client_geometry() {
  xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width/ {w=$2} /Height/ {h=$2} END {print x, y, w, h}'
}
covers_screen() { [ "$(client_geometry)" = "0 0 1366 768" ]; }
# The screen has stopped changing: two screenshots half a second apart are the same.
screen_still() {
  import -window root "$work/still-a.png"; sleep 0.5; import -window root "$work/still-b.png"
  ! differs "$work/still-a.png" "$work/still-b.png"
}

for wm in bare openbox; do
  start_x 1366x768
  if [ "$wm" = openbox ]; then
    command -v openbox >/dev/null || fail "openbox is not installed (scripts/deps.sh installs it)"
    openbox >"$work/openbox.log" 2>&1 & wmpid=$!
    managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for 20 managed || fail "openbox did not start"
  fi
  home=$work/$wm
  mkdir -p "$home/Documents/Oxvelda/Veltrane"
  printf 'strikes\n' >"$home/Documents/Oxvelda/Veltrane/veltrane-view.txt"  # the teaching view, as last left
  # A sparse field (2,000 free granules, 100 flux, a random gradient): a strike stands alone.
  printf '2000\r\n0.01\r\n0.005\r\n100\r\n2\r\n' >"$home/Documents/Oxvelda/Veltrane/veltrane2.txt"
  start_program "$home" --seed 3
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  key F11
  wait_for 30 covers_screen || fail "$wm: F11 left the window at $(client_geometry), not over the whole screen"
  key h s
  wait_for 60 screen_still || fail "$wm: the run did not stop at a strike"
  shot=$artifacts/presentation/$wm-1366x768-strike.png
  import -window root "$shot"
  python3 - "$shot" "$wm" <<'PY' || fail "$wm: the screenshot"
import subprocess, sys
# The screenshot's pixels as RGB bytes, through ImageMagick.
raw = subprocess.run(['convert', sys.argv[1], '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
width, height = 1366, 768
assert len(raw) == width * height * 3, len(raw)
def pixel(x, y):
    at = (y * width + x) * 3
    return raw[at], raw[at + 1], raw[at + 2]
field = height  # the panel hidden: the field the screen's height, at the left
white = {(x, y) for y in range(field) for x in range(field) if pixel(x, y) == (255, 255, 255)}
assert white, 'no white ring on the field'
# The largest group of touching white pixels: the ring of the strike the run stopped at.
seen, best = set(), []
for start in white:
    if start in seen:
        continue
    group, todo = [], [start]
    seen.add(start)
    while todo:
        x, y = todo.pop()
        group.append((x, y))
        for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if n in white and n not in seen:
                seen.add(n)
                todo.append(n)
    if len(group) > len(best):
        best = group
xs, ys = [p[0] for p in best], [p[1] for p in best]
across, down = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
assert across >= 0.015 * field and down >= 0.015 * field, 'a ring of %d x %d pixels on a field of %d' % (across, down, field)
vermilion = sum(pixel(x, y) == (213, 94, 0) for x in range(min(xs), max(xs) + 1) for y in range(min(ys), max(ys) + 1))
assert vermilion >= 9, 'no struck granule of 3 x 3 pixels inside the ring (%d pixels)' % vermilion
band = sum(pixel(x, y) == (255, 255, 255) for y in range(0, 300) for x in range(field, width))
assert band > 1000, 'no counts beside the field (%d white pixels)' % band
print('%s: the ring %d x %d pixels on a field of %d, %d vermilion pixels inside it' % (sys.argv[2], across, down, field, vermilion))
PY
  key h ctrl+g
  wait_for 30 screen_still || fail "$wm: the docked chart did not settle"
  covers_screen || fail "$wm: with the panel and the chart the window is at $(client_geometry)"
  import -window root "$artifacts/presentation/$wm-1366x768-chart.png"
  key F11
  leaves() { ! covers_screen; }
  wait_for 30 leaves || fail "$wm: F11 did not leave the presentation"
  key ctrl+q
  exit_status || fail "$wm: the program exited with $?"
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
  wmpid=
  stop_all
  echo "$wm: F11 over the whole screen, the strike's ring measured, the chart docked"
done
echo "screenshots in $artifacts/presentation"
echo "1 passed, 0 failed"
