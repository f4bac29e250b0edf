#!/usr/bin/env bash
# The programs that run on a machine without a desktop (a cluster's node, a container, a wheel) load
# none of the desktop's libraries: neither among the libraries they name (readelf -d, NEEDED) nor
# among those that those bring in (ldd). Qt Core may be there; Qt Gui, X, EGL, OpenGL, fonts and
# D-Bus may not.
#
# Usage: headless_libraries_test.sh FILE...
set -euo pipefail

desktop='^(libQt6(Gui|Widgets|DBus|OpenGL|XcbQpa)|libX11|libxcb|libXau|libXdmcp|libxkbcommon|libEGL|libGL|libGLX|libOpenGL|libGLdispatch|libfontconfig|libfreetype|libharfbuzz|libpng16|libdbus-1)\.so'
status=0
for file in "$@"; do
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  loaded=$(ldd "$file" | awk '/=>/ {print $1} !/=>/ {print $1}' | sed 's|.*/||')
  if [ -z "$needed" ] || [ -z "$loaded" ]; then
    echo "FAIL: $file: readelf or ldd listed nothing"
    status=1
    continue
  fi
  if grep -q "not found" <<<"$(ldd "$file")"; then
    echo "FAIL: $file: a library is missing:"
    ldd "$file" | grep "not found"
    status=1
  fi
  wrong=$(grep -E "$desktop" <<<"$needed"$'\n'"$loaded" | sort -u || true)
  if [ -n "$wrong" ]; then
    echo "FAIL: $file loads the desktop's libraries:" $wrong
    status=1
  else
    echo "$(basename "$file"): $(wc -l <<<"$loaded") libraries, none of the desktop's; it names:" $needed
  fi
done
exit $status
