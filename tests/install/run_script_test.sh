#!/usr/bin/env bash
# scripts/run.sh on a machine without a display says how to run it instead of letting Qt abort, and
# does so before installing or building anything.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$here/scripts/run.sh" 2>&1)
status=$?
[ "$status" = 1 ] || { echo "FAIL: exit status $status: $out"; exit 1; }
grep -q "xvfb-run -a scripts/run.sh" <<<"$out" || { echo "FAIL: no advice: $out"; exit 1; }
grep -q "Reinstalling" <<<"$out" && { echo "FAIL: Qt's abort: $out"; exit 1; }
echo "1 passed, 0 failed"
