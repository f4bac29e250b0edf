#!/usr/bin/env bash
# The real program in a real X server, driven with real X input: Start, Stop, Shot through the file
# dialog, Reset, another distribution, Exit. Then checks from outside: the picture file, the settings
# file, the exit status. A FIFO stands where the view's file belongs: the window starts without waiting
# on it and leaves it as it is. A screenshot of every step is kept in $ARTIFACTS. Every step waits for what
# it should bring about, with a limit, never for a fixed time.
set -euo pipefail
program=$1
artifacts=${2:-$PWD/e2e-artifacts}
mkdir -p "$artifacts"; rm -f "$artifacts"/[0-9][0-9]-*.png
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT

start_x 1600x1200
mkdir -p "$work/home/Documents/Oxvelda/Veltrane"
mkfifo "$work/home/Documents/Oxvelda/Veltrane/veltrane-view.txt"
start_program "$work/home"
step=0
shot() { step=$((step + 1)); import -window root "$artifacts/$(printf %02d $step)-$1.png"; }

shot start
field_crop "$work/laid-out.png"
click_design 60 40                                                    # Start
wait_for 30 field_changed_from "$work/laid-out.png" || fail "Start did not run the field"
shot running
click_design 160 40                                                   # Stop
wait_for 30 field_still || fail "Stop did not stop the field"
shot stopped
field_crop "$work/stopped.png"
click_design 60 100                                                   # Shot: the save dialog
dialog=$(timeout 30 xdotool search --sync --name "^Save picture$" | head -1) || true
[ -n "$dialog" ] || fail "no save dialog"
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D/')"
xdotool mousemove $((DX + DWIDTH / 2)) $((DY + 20))
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
shot dialog
xdotool type --delay 40 "snapshot"
xdotool key Return
folder=$HOME/Documents/Oxvelda/Veltrane
dialog_gone() { ! xdotool search --name "^Save picture$" >/dev/null 2>&1; }
wait_for 30 test -f "$folder/snapshot.bmp" || fail "no snapshot.bmp (the .bmp added to a name typed without it)"
wait_for 30 dialog_gone || fail "the save dialog stayed"
shot saved
click_design 60 160                                                   # Reset
wait_for 30 field_changed_from "$work/stopped.png" || fail "Reset did not lay out afresh"
shot reset
part_crop "$work/ticks.png" 16 266 20 100
click_design 120 304                                                  # the caption "Vertical gradient - random"
ticks_moved() { part_crop "$work/ticks-now.png" 16 266 20 100; differs "$work/ticks.png" "$work/ticks-now.png"; }
wait_for 30 ticks_moved || fail "the tick did not move"
shot distribution
click_design 160 160                                                  # Exit
status=0; exit_status || status=$?
[ "$status" = 0 ] || fail "the program exited with $status"

python3 - "$folder/snapshot.bmp" <<'PY' || fail "the picture"
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:2] == b'BM' and len(b) == 3000054, 'BMP size'
size, _, offset, info, width, height, planes, bits, compression = struct.unpack('<IIIIiiHHI', b[2:34])
assert (size, offset, info, width, height, planes, bits, compression) == (3000054, 54, 40, 1000, 1000, 1, 24, 0), 'headers'
def pixel(column, row):  # row counted from the top; the file holds the bottom row first
    at = 54 + (999 - row) * 3000 + column * 3
    return (b[at + 2], b[at + 1], b[at])
colours = {(0, 0, 0): 'background', (155, 155, 188): 'free', (223, 223, 64): 'flux', (56, 56, 56): 'strip'}
seen = {}
for row in range(0, 1000, 3):
    for column in range(1000):
        c = pixel(column, row)
        assert c in colours, 'unexpected colour %r at %d,%d' % (c, column, row)
        seen[colours[c]] = seen.get(colours[c], 0) + 1
strip = sum(pixel(c, r) == (56, 56, 56) for r in range(1000) for c in (455, 463, 470, 491, 505))
assert strip > 4000, 'strips: %d grey pixels of 5000' % strip
assert seen.get('free', 0) > 1000 and seen.get('flux', 0) > 100, seen
print('picture:', seen)
PY
expected=$'10000\r\n0.01\r\n0.005\r\n500\r\n2\r'
[ "$(cat "$folder/veltrane2.txt")" = "$expected" ] || fail "settings file: $(od -c "$folder/veltrane2.txt" | head -3)"
[ -p "$folder/veltrane-view.txt" ] || fail "the FIFO where the view's file belongs is gone"
echo "screenshots in $artifacts"
echo "1 passed, 0 failed"
