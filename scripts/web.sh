#!/usr/bin/env bash
# Veltrane Simulator in a browser: installs what is missing (Debian's emscripten, nodejs and chromium;
# with --test-deps also playwright-core from npm, for the page's tests), then builds the page with
# emscripten's CMake (the preset "web": the engine compiled to WebAssembly, inlined into one
# self-contained page, build-web/veltrane.html, that runs opened as a file, offline) and serves it on
# http://127.0.0.1:8080 only. The build itself installs nothing.
#
#   scripts/web.sh                 install, build, then serve (Ctrl+C ends it)
#   scripts/web.sh --build-only    install, build, and stop there
#   scripts/web.sh --test-deps DIR install playwright-core into DIR/node_modules (no build)
#
# BUILD_WEB=DIR builds elsewhere; VELTRANE_WASM_SIMD=OFF builds without WebAssembly's 128-bit vectors
# (every current browser has them; the bits are the scalar code's).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=serve
case "${1:-}" in
  "") ;;
  --build-only) mode=build ;;
  --test-deps) mode=test-deps ;;
  *) echo "usage: scripts/web.sh [--build-only | --test-deps DIR]" >&2; exit 2 ;;
esac

packages=(emscripten node-acorn nodejs cmake ninja-build python3)
if [ "$mode" != build ]; then packages+=(chromium); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm: Debian's package beside Debian's nodejs; a nodejs from elsewhere brings its own.
if [ "$mode" = test-deps ] && ! command -v npm >/dev/null; then missing+=(npm); fi
if ((${#missing[@]} > 0)); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "$mode" = test-deps ]; then
  dir=${2:?usage: scripts/web.sh --test-deps DIR}
  mkdir -p "$dir"
  if [ ! -d "$dir/node_modules/playwright-core" ]; then
    npm install --prefix "$dir" --no-audit --no-fund --silent playwright-core@1.66.1 >/dev/null
  fi
  exit 0
fi

out=${BUILD_WEB:-build-web}
# Debian's emscripten runs its JavaScript optimizer with node's modules from Debian (acorn).
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
cmake --preset web -B "$out" -DVELTRANE_WASM_SIMD="${VELTRANE_WASM_SIMD:-ON}" >/dev/null
cmake --build "$out" --target veltrane_page
echo "Built $out/veltrane.html ($(du -k "$out/veltrane.html" | cut -f1) KB): open it in a browser, no server needed"
[ "$mode" = build ] && exit 0
echo "Serving on http://127.0.0.1:8080/veltrane.html (this machine only; Ctrl+C ends it)"
exec python3 -m http.server 8080 --bind 127.0.0.1 --directory "$out"
