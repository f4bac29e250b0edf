#!/usr/bin/env bash
# The real program in a real X server, driven with real X input: Start, Stop, Shot through the file
# dialog, Reset, another distribution, Exit. Then checks from outside: the picture file, the settings
# file, the exit status. A screenshot of every step is kept in $ARTIFACTS.
set -euo pipefail
program=$1
artifacts=${2:-$PWD/e2e-artifacts}
mkdir -p "$artifacts"; rm -f "$artifacts"/[0-9][0-9]-*.png
work=$(mktemp -d)
fail() { echo "FAIL: $*"; exit 1; }

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 & xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
cleanup() { [ -n "${apid:-}" ] && kill "$apid" 2>/dev/null; kill "$xpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

export QT_QPA_PLATFORM=xcb  # a real X window, whatever the test command set for the other tests
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
"$program" & apid=$!
win=$(timeout 30 xdotool search --sync --pid "$apid" --name "Veltrane - Mirelfa 1.1" | head -1) || true
[ -n "$win" ] || fail "no window"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
step=0
shot() { step=$((step + 1)); import -window root "$artifacts/$(printf %02d $step)-$1.png"; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-0.5}"; }

shot start
click 60 40 3; shot running                       # Start
click 160 40 1; shot stopped                      # Stop
click 60 100 1                                    # Shot: the save dialog
dialog=$(timeout 30 xdotool search --sync --name "^Save picture$" | head -1) || true
[ -n "$dialog" ] || fail "no save dialog"
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D/')"
xdotool mousemove $((DX + DWIDTH / 2)) $((DY + 20))
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
shot dialog
xdotool type --delay 40 "snapshot"; sleep 0.3
xdotool key Return; sleep 1.5
shot saved
click 60 160 1; shot reset                        # Reset
click 120 304 1; shot distribution                # the caption "Vertical gradient - random"
click 160 160 0.5                                 # Exit
for _ in $(seq 50); do kill -0 "$apid" 2>/dev/null || break; sleep 0.1; done
set +e; wait "$apid"; status=$?; set -e
apid=
[ "$status" = 0 ] || fail "the program exited with $status"

folder=$HOME/Documents/Oxvelda/Veltrane
[ -f "$folder/snapshot.bmp" ] || fail "no snapshot.bmp (the .bmp added to a name typed without it)"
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
echo "screenshots in $artifacts"
echo "1 passed, 0 failed"
