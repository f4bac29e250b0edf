#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts Veltrane Simulator. Arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target veltrane
exec build/bin/veltrane "$@"
