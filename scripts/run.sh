#!/usr/bin/env bash
# Installs what the window needs and is missing (scripts/deps.sh window), builds it in the plain build
# (build/) and starts Veltrane Simulator. Arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without a display Qt can only abort ("Reinstalling the application may fix this problem"): say how.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "scripts/run.sh: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "On a machine without one, run it in a virtual display: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
scripts/deps.sh window
cmake --preset plain >/dev/null
cmake --build --preset plain -j"$(nproc)" --target veltrane
exec build/bin/veltrane "$@"
