#!/usr/bin/env bash
# The page for browsers against the batch tool, as ratios in one run: builds the page with and without
# WebAssembly's vectors (emscripten's CMake, the preset "web": build-web/speed-simd128,
# build-web/speed-scalar) and runs bench/web_speed.mjs on both, at the window's default parameters and
# at 50,000 granules. A benchmark, never a test: read the ratios, not the cycles a second.
#   bench/web_speed.sh [SECONDS] [ROUNDS]   (after cmake --build build; the batch tool from build/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
rounds=${2:-3}
scripts/web.sh --test-deps build-web >/dev/null
for vectors in simd128 scalar; do
  simd=ON
  if [ "$vectors" = scalar ]; then simd=OFF; fi
  BUILD_WEB=build-web/speed-$vectors VELTRANE_WASM_SIMD=$simd scripts/web.sh --build-only >/dev/null
done
NODE_PATH=build-web/node_modules node bench/web_speed.mjs build/bin/veltrane-batch "$seconds" "$rounds" \
  build-web/speed-simd128/veltrane.html build-web/speed-scalar/veltrane.html
