#!/usr/bin/env bash
# The batch tool loads its text drawing (veltrane-text.so, with Qt Gui and the fonts' libraries) only for
# a run that draws text: a shot or a series loads no Qt Gui at all (LD_DEBUG lists every library the
# dynamic linker loads, at the start and later); a caption or the teaching view's legend loads it, and
# the caption changes only the picture's bottom band. Without the library beside it (the tool copied
# alone), or with one of another build, a run that asks for text is refused before it runs, naming the
# library and why, and every other run is as before.
#
# Usage: batch_text_test.sh BATCH
set -euo pipefail
batch=$1
work=$(mktemp -d /tmp/veltrane-text.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run=(--seed 1 --cycles 30 --free 2000)
loaded() { grep -oE 'calling init: [^ ]+' "$1" | sed 's|.*/||' | sort -u; }

LD_DEBUG=files "$batch" "${run[@]}" --shot "$work/plain.bmp" --series "$work/series.csv" >/dev/null 2>"$work/plain.log"
[ -s "$work/plain.bmp" ] || fail "no shot"
if loaded "$work/plain.log" | grep -E '^(libQt6Gui|veltrane-text|libX11|libEGL|libfontconfig)'; then
  fail "a run without text loaded Qt Gui or the text drawing"
fi
echo "a shot and a series: $(loaded "$work/plain.log" | wc -l) libraries loaded, none of Qt Gui's"

LD_DEBUG=files "$batch" "${run[@]}" --caption --shot "$work/caption.bmp" >/dev/null 2>"$work/caption.log"
loaded "$work/caption.log" | grep -qx 'veltrane-text.so' || fail "a caption did not load the text drawing"
loaded "$work/caption.log" | grep -q '^libQt6Gui' || fail "a caption did not load Qt Gui"
# BMP rows go from the bottom: the caption's band (68 rows of 1000 pixels, 3 bytes each) comes first.
band=$((54 + 68 * 1000 * 3))
cmp -s <(tail -c +$((band + 1)) "$work/plain.bmp") <(tail -c +$((band + 1)) "$work/caption.bmp") ||
  fail "the caption changed the picture above its band"
! cmp -s <(head -c "$band" "$work/plain.bmp") <(head -c "$band" "$work/caption.bmp") || fail "the caption drew nothing"
"$batch" "${run[@]}" --view strikes --shot "$work/view.bmp" >/dev/null 2>&1 || fail "the teaching view failed"
echo "a caption and the legend: the text drawing loaded, with Qt Gui; the caption only in its band"

# The tool alone: text refused before the run, the rest unchanged.
mkdir -p "$work/alone/bin"
cp "$batch" "$work/alone/bin/veltrane-batch"
for option in "--caption" "--view strikes"; do
  # shellcheck disable=SC2086  # the option and its value
  if "$work/alone/bin/veltrane-batch" "${run[@]}" $option --shot "$work/alone/text.bmp" >/dev/null 2>"$work/alone.err"; then
    fail "$option ran without the text drawing"
  fi
  grep -qE "^veltrane-batch: $option: its text drawing, \"$work/alone/lib/(.*/)?veltrane/batch/veltrane-text.so\", cannot be loaded \(" "$work/alone.err" ||
    fail "$option without the text drawing says: $(cat "$work/alone.err")"
  grep -q "; nothing is run$" "$work/alone.err" || fail "the refusal does not say that nothing ran: $(cat "$work/alone.err")"
  [ ! -e "$work/alone/text.bmp" ] || fail "$option without the text drawing wrote a shot"
done
"$work/alone/bin/veltrane-batch" "${run[@]}" --shot "$work/alone/plain.bmp" >/dev/null 2>&1 || fail "the tool alone cannot run"
cmp -s "$work/alone/plain.bmp" "$work/plain.bmp" || fail "the tool alone shoots another picture"
echo "the tool alone: text refused, naming the library; a shot as before"

# A library of another build, where the tool looks for it.
library=$(sed -n 's/.*its text drawing, "\(.*\)", cannot be loaded.*/\1/p' "$work/alone.err")
mkdir -p "$(dirname "$library")"
printf 'int veltrane_text_interface(void) { return -1; }\n' >"$work/other.c"
cc -shared -fPIC -o "$library" "$work/other.c" || fail "cannot build a library of another build"
if "$work/alone/bin/veltrane-batch" "${run[@]}" --caption --shot "$work/other.bmp" >/dev/null 2>"$work/other.err"; then
  fail "a text drawing of another build was used"
fi
grep -q "its text drawing, \"$library\", is of another build of veltrane" "$work/other.err" ||
  fail "a library of another build is not named as such: $(cat "$work/other.err")"
echo "a library of another build: refused, named"
