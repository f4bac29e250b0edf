#!/usr/bin/env bash
# Veltrane Simulator in a browser: installs what is missing (Debian's emscripten, nodejs and chromium;
# with --test-deps also playwright-core from npm, for the page's tests), builds the engine and the
# field's drawing with emscripten into one self-contained page, build-web/veltrane.html (the
# WebAssembly inlined: it runs opened as a file, offline), and serves it on http://127.0.0.1:8080 only.
#
#   scripts/web.sh               build, then serve (Ctrl+C ends it)
#   scripts/web.sh --build-only  build, and stop there
#   scripts/web.sh --test-deps   build, and install playwright-core into build-web/node_modules
#
# BUILD_WEB=DIR builds elsewhere (the tests build into their own folder). The page uses WebAssembly's
# 128-bit vectors (every current browser has them; the bits are the scalar code's); VELTRANE_WEB_VECTORS=
# (empty) builds it without them.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=serve
case "${1:-}" in
  "") ;;
  --build-only) mode=build ;;
  --test-deps) mode=test-deps ;;
  *) echo "usage: scripts/web.sh [--build-only | --test-deps]" >&2; exit 2 ;;
esac

packages=(emscripten node-acorn nodejs python3)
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

out=${BUILD_WEB:-build-web}
mkdir -p "$out"
# Debian's emscripten runs its JavaScript optimizer with node's modules from Debian (acorn).
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The engine's sources but its AVX2 kernels (WebAssembly takes the scalar code, with the same bits),
# and the field's drawing without Qt.
sources=()
for f in engine/src/*.cpp; do
  case $(basename "$f") in
    motion_avx2.cpp) ;;
    *) sources+=("$f") ;;
  esac
done
sources+=(render/field_pixels.cpp render/strike_marks.cpp render/bmp_bytes.cpp web/veltrane_web.cpp)

# The page: the shell with the page's script in its place; emscripten puts its own script (and the
# WebAssembly, base64) where the shell says {{{ SCRIPT }}}.
python3 - "$out/shell.html" <<'EOF'
import sys
shell = open("web/shell.html", encoding="utf-8").read()
page = open("web/page.js", encoding="utf-8").read()
made = "<!-- Made by scripts/web.sh from web/shell.html and web/page.js; the engine from engine/ and render/. -->\n"
open(sys.argv[1], "w", encoding="utf-8").write(shell.replace("{{{ PAGE_SCRIPT }}}", page).replace("<html lang", made + "<html lang", 1))
EOF
em++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math ${VELTRANE_WEB_VECTORS--msimd128} \
  -sENVIRONMENT=web -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 \
  -sEXPORTED_RUNTIME_METHODS=cwrap -sMINIFY_HTML=0 \
  -I. -Iengine/include -Iengine/kernels -Iengine/testing -Irender \
  "${sources[@]}" --shell-file "$out/shell.html" -o "$out/veltrane.html"
rm -f "$out/shell.html"
echo "Built $out/veltrane.html ($(du -k "$out/veltrane.html" | cut -f1) KB): open it in a browser, no server needed"

case $mode in
  build) exit 0 ;;
  test-deps)
    if [ ! -d "$out/node_modules/playwright-core" ]; then
      npm install --prefix "$out" --no-audit --no-fund --silent playwright-core@1.66.1 >/dev/null
    fi
    exit 0 ;;
esac
echo "Serving on http://127.0.0.1:8080/veltrane.html (this machine only; Ctrl+C ends it)"
exec python3 -m http.server 8080 --bind 127.0.0.1 --directory "$out"
