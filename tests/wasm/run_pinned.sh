#!/usr/bin/env bash
# Builds the engine and the pinned runs (tests/engine/pinned_runs.h) to WebAssembly with emscripten
# (Debian's 3.1.6), then runs them under node: every run must end with the fingerprint it ends with
# natively, once with the scalar code and once with WebAssembly's 128-bit vectors (-msimd128). The
# engine's sources all but its AVX2 kernels (no x86 here).
# Usage: run_pinned.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
mkdir -p "$build_dir"
sources=()
for f in "$source_dir"/engine/src/*.cpp; do
  case $(basename "$f") in
    motion_avx2.cpp) ;;
    *) sources+=("$f") ;;
  esac
done
# Debian's emscripten runs its JavaScript optimizer with node's modules from Debian (acorn).
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
for vectors in scalar simd128; do
  flags=()
  if [ "$vectors" = simd128 ]; then flags+=(-msimd128); fi
  echo "== WebAssembly, $vectors"
  em++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math "${flags[@]}" -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 \
    -I"$source_dir/engine/include" -I"$source_dir/engine/kernels" -I"$source_dir/engine/testing" \
    -I"$source_dir/tests/engine" "${sources[@]}" "$source_dir/tests/wasm/pinned_wasm.cpp" -o "$build_dir/pinned-$vectors.js"
  node "$build_dir/pinned-$vectors.js"
done
