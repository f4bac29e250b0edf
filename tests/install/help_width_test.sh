#!/usr/bin/env bash
# Every program's --help fits a terminal of 80 columns (characters, not bytes), as its manual page is made
# from it; each answers with status 0 and says how it is used.
# Usage: help_width_test.sh PROGRAM...
set -euo pipefail
failed=0
for program in "$@"; do
  name=$(basename "$program")
  if ! text=$(QT_QPA_PLATFORM=offscreen "$program" --help); then
    echo "FAIL: $name --help did not end with status 0"
    failed=1
    continue
  fi
  [[ $text == Usage:* ]] || { echo "FAIL: $name --help does not begin with its usage"; failed=1; }
  wide=$(printf '%s\n' "$text" | LC_ALL=C.UTF-8 awk 'length($0) > 80 { printf "  %d: %s\n", length($0), $0 }')
  if [ -n "$wide" ]; then
    echo "FAIL: $name --help has lines wider than 80 columns:"
    echo "$wide"
    failed=1
  else
    echo "$name: $(printf '%s\n' "$text" | wc -l) lines, the widest $(printf '%s\n' "$text" | LC_ALL=C.UTF-8 awk '{ if (length($0) > m) m = length($0) } END { print m }') columns"
  fi
done
exit $failed
