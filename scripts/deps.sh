#!/usr/bin/env bash
# Installs the Debian 12 packages that a purpose needs, those that are missing.
#
#   scripts/deps.sh [LIST...]           installs the lists named (none: all)
#   scripts/deps.sh --print [LIST...]   prints their packages, one a line, and installs nothing
#
#   window   build the programs and run the window: the compilers, CMake, Qt, the panel's font,
#            ffmpeg (Record), dpkg-dev (the build's hardening flags)
#   test     the tests of the plain and the sanitizer builds, the fuzzing, the benchmarks, the
#            Python module and its tests
#   web      the page for browsers: emscripten and node to build it, chromium and npm to test it
#   cluster  a one-node Slurm cluster, for the test of a sweep run as a job array
#   cross    the engine's results on other processors and systems: cross compilers for 64-bit ARM,
#            big-endian IBM Z and 64-bit Windows, qemu-user to run the first two, Wine the third
#   docs     the manual pages, the Debian package and its checks
#   all      every list (the test command, scripts/test.sh)
set -euo pipefail

window=(
  g++ cmake ninja-build ccache pkg-config dpkg-dev
  qt6-base-dev libgl-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev fonts-crosextra-carlito
  ffmpeg zlib1g-dev
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev
  clang libclang-rt-14-dev
  xvfb xauth openbox dbus dbus-x11 at-spi2-core python3-pyatspi
  time xdotool imagemagick e2fsprogs bc libxml2-utils
  python3 python3-dev python3-venv pybind11-dev python3-numpy python3-pytest python3-matplotlib python3-pandas python3-mypy
  python3-jsonschema
)
web=(emscripten node-acorn nodejs chromium)
cluster=(slurm-wlm munge parallel)
cross=(
  g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static
  g++-mingw-w64-x86-64-posix wine64
)
docs=(help2man lintian appstream file desktop-file-utils)
lists="window test web cluster cross docs"

usage() { echo "usage: scripts/deps.sh [--print] [window | test | web | cluster | cross | docs | all]..." >&2; }

print=false
chosen=()
for arg in "$@"; do
  case $arg in
    --print) print=true ;;
    all) read -ra every <<<"$lists"; chosen+=("${every[@]}") ;;
    window | test | web | cluster | cross | docs) chosen+=("$arg") ;;
    -h | --help) usage; exit 0 ;;
    *) echo "scripts/deps.sh: there is no list \"$arg\" (the lists: $lists, all)" >&2; usage; exit 2 ;;
  esac
done
if ((${#chosen[@]} == 0)); then read -ra chosen <<<"$lists"; fi

packages=()
for list in "${chosen[@]}"; do
  declare -n named=$list
  packages+=("${named[@]}")
  unset -n named
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

if $print; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm (for the page's test, which installs playwright-core): Debian's package beside Debian's nodejs;
# a nodejs from elsewhere brings its own.
if [[ " ${chosen[*]} " == *" web "* ]] && ! command -v npm >/dev/null; then missing+=(npm); fi
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
