#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the program need, when any is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-crosextra-carlito desktop-file-utils dpkg-dev
  time xdotool imagemagick python3 e2fsprogs bc libxml2-utils openbox
  dbus dbus-x11 at-spi2-core python3-pyatspi
  lintian help2man appstream file
  slurm-wlm munge parallel
  clang libclang-rt-14-dev
  libmpfr-dev
  emscripten node-acorn nodejs chromium
  ffmpeg
  zlib1g-dev python3-dev python3-venv pybind11-dev python3-numpy python3-pytest python3-matplotlib python3-pandas python3-mypy python3-jsonschema
)
# The tests of the engine's results on other processors and systems (tests/cross): cross compilers for
# 64-bit ARM, big-endian IBM Z and 64-bit Windows, qemu-user to run the first two, Wine the third.
cross_packages=(
  g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static
  g++-mingw-w64-x86-64-posix wine64
)
packages+=("${cross_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm (for the page's test, which installs playwright-core): Debian's package beside Debian's nodejs;
# a nodejs from elsewhere brings its own.
if ! command -v npm >/dev/null; then missing+=(npm); fi
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
