#!/usr/bin/env bash
# The page for browsers against the batch tool, as ratios in one run: builds the page with and without
# WebAssembly's vectors (build-web/speed-simd128, build-web/speed-scalar) and runs bench/web_speed.mjs
# on both. A benchmark, never a test: read the ratios, not the cycles a second.
#   bench/web_speed.sh [SECONDS]   (after cmake --build build; the batch tool from build/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
BUILD_WEB=build-web scripts/web.sh --test-deps >/dev/null
for vectors in simd128 scalar; do
  flags=-msimd128
  if [ "$vectors" = scalar ]; then flags=; fi
  BUILD_WEB=build-web/speed-$vectors VELTRANE_WEB_VECTORS=$flags scripts/web.sh --build-only >/dev/null
done
NODE_PATH=build-web/node_modules node bench/web_speed.mjs build/bin/veltrane-batch "$seconds" \
  build-web/speed-simd128/veltrane.html build-web/speed-scalar/veltrane.html
