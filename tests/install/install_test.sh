#!/usr/bin/env bash
# Installs the programs into a temporary root, both with "cmake --install" and from the Debian package,
# and checks what lands where, that the installed program starts and finds its help site, that the
# manual pages and the AppStream metadata are there and valid, that the Python module lies where the
# interpreter it was built for finds it, and that lintian finds the package clean.
set -euo pipefail
build=$1
python=${2:-}  # the interpreter the Python module was built for; empty: no module
work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

check_tree() {  # $1: the root the files were installed into
  local root=$1
  for f in usr/bin/veltrane usr/bin/veltrane-batch usr/bin/veltrane-sweep usr/bin/veltrane-plot \
           usr/share/veltrane/help/index.htm usr/share/man/man1/veltrane-sweep.1.gz usr/share/man/man1/veltrane-plot.1.gz \
           usr/share/veltrane/help/software.htm usr/share/applications/veltrane.desktop \
           usr/share/icons/hicolor/scalable/apps/veltrane.svg usr/share/man/man1/veltrane.1.gz \
           usr/share/man/man1/veltrane-batch.1.gz usr/share/metainfo/com.oxvelda.veltrane.metainfo.xml \
           usr/share/doc/veltrane/copyright usr/share/doc/veltrane/changelog.gz; do
    [ -e "$root/$f" ] || fail "$f missing under $root"
  done
  [ -x "$root/usr/bin/veltrane" ] || fail "veltrane is not executable"
  desktop-file-validate "$root/usr/share/applications/veltrane.desktop" || fail "desktop entry is not valid"
  grep -q '^Exec=veltrane$' "$root/usr/share/applications/veltrane.desktop" || fail "desktop entry runs something else"
  appstreamcli validate --no-net "$root/usr/share/metainfo/com.oxvelda.veltrane.metainfo.xml" >/dev/null ||
    fail "AppStream metadata is not valid"
  zcat "$root/usr/share/man/man1/veltrane-batch.1.gz" | grep -qF '\-\-settings' || fail "batch manual page without its options"
  # Every manual page says how the program ends, what files it reads and writes, and how it is used; and
  # man reads it without a complaint.
  for program in veltrane veltrane-batch veltrane-sweep veltrane-plot; do
    page=$root/usr/share/man/man1/$program.1.gz
    for section in NAME SYNOPSIS DESCRIPTION '"EXIT STATUS"' FILES EXAMPLES '"SEE ALSO"'; do
      zcat "$page" | grep -qx "\.SH $section" || fail "the manual page of $program has no $section"
    done
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man cannot read $page"
    [ -z "$warnings" ] || fail "man warns about the page of $program: $warnings"
  done
  # The page for browsers, where it is built (emscripten installed), beside the help site.
  if [ -f "$build/share/veltrane/web/veltrane.html" ]; then
    [ -f "$root/usr/share/veltrane/web/veltrane.html" ] || fail "the page for browsers is not installed"
    cmp -s "$root/usr/share/veltrane/web/veltrane.html" "$build/share/veltrane/web/veltrane.html" || fail "the installed page differs from the built one"
  fi
  # The help site sits where the program looks for it: beside its bin folder.
  [ -f "$(dirname "$root/usr/bin/veltrane")/../share/veltrane/help/software.htm" ] || fail "help site not beside the program"
}

start_installed() {  # $1: the root; the program must start, prepare its folder and keep running
  local root=$1 home=$work/home-$RANDOM
  mkdir -p "$home"
  HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen "$root/usr/bin/veltrane" &
  pid=$!
  for _ in $(seq 50); do [ -d "$home/Documents/Oxvelda/Veltrane" ] && break; sleep 0.1; done
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the installed program did not keep running"
  [ -d "$home/Documents/Oxvelda/Veltrane" ] || fail "the installed program did not prepare its data folder"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=
  "$root/usr/bin/veltrane-batch" --cycles 20 --seed 1 --json >"$work/run.json"
  grep -q '"total": "10500"' "$work/run.json" || fail "installed batch tool"
  # Its text drawing, a library of its own, found where it is installed.
  "$root/usr/bin/veltrane-batch" --cycles 20 --seed 1 --caption --view strikes --shot "$work/captioned.png" 2>"$work/text.err" ||
    fail "the installed batch tool draws no text: $(cat "$work/text.err")"
  # Its record checked by the installed validator against the installed schemas.
  for schema in record record-file batch-run page-picture; do
    [ -f "$root/usr/share/veltrane/schema/$schema.json" ] || fail "the schema $schema.json is not installed"
  done
  if /usr/bin/python3 -c 'import jsonschema' 2>/dev/null; then
    "$root/usr/share/veltrane/schema/validate.py" "$work/run.json" >/dev/null || fail "the installed batch tool's record is not valid"
  fi
}

check_python() {  # $1: the root, $2: the prefix installed for; the module is found below it and runs
  local root=$1 prefix=$2 dir found=
  [ -n "$python" ] || return 0
  # The folders the interpreter reads (-I: whatever PYTHONPATH says here), below the prefix.
  while read -r dir; do
    [ -f "$root$dir/veltrane/__init__.py" ] && found=$dir
  done < <("$python" -I -c 'import sys; print("\n".join(p for p in sys.path if p.startswith(sys.argv[1] + "/")))' "$prefix")
  [ -n "$found" ] || fail "the Python module is in none of the folders $python reads below $prefix: $(cd "$root" && find . -name __init__.py -path '*veltrane*')"
  local collisions
  collisions=$("$python" -I -c '
import sys
sys.path.insert(0, sys.argv[1])
import veltrane
assert veltrane.__file__.startswith(sys.argv[1]), veltrane.__file__
sim = veltrane.Simulation(free=20000, distribution=2, seed=1)
sim.run(200)
print(sim.collisions)' "$root$found") || fail "the module installed in $found does not run"
  "$root$prefix/bin/veltrane-batch" --free 20000 --distribution 2 --seed 1 --cycles 200 --json | grep -q "\"collisions\": $collisions\b" ||
    fail "the installed module's run differs from the batch tool's ($collisions collisions)"
  echo "Python module below $prefix: $found"
}

DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
check_tree "$work/root"
start_installed "$work/root"
check_python "$work/root" /usr
# Below /usr/local, where Debian's python3 reads modules that are not Debian's.
DESTDIR=$work/local cmake --install "$build" --prefix /usr/local >/dev/null
check_python "$work/local" /usr/local
echo "cmake --install: ok"

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/veltrane_*.deb)
dpkg-deb -x "$deb" "$work/deb-root"
check_tree "$work/deb-root"
start_installed "$work/deb-root"
check_python "$work/deb-root" /usr
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
# The libraries, each with the version its symbols need, as dpkg-shlibdeps reads them from the packaged
# files themselves; beside them what no linker sees.
elf_files=()
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' && elf_files+=("$f")
done < <(find "$work/deb-root" -type f -print0)
((${#elf_files[@]} >= 4)) || fail "the package holds ${#elf_files[@]} programs and libraries"
mkdir -p "$work/shlibdeps/debian" && touch "$work/shlibdeps/debian/control"
shlibs=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "${elf_files[@]}" 2>/dev/null) || fail "dpkg-shlibdeps failed on the package's files"
shlibs=${shlibs#shlibs:Depends=}
IFS=',' read -ra needed <<<"$shlibs"
for p in "${needed[@]}" fonts-crosextra-carlito; do
  p=$(echo "$p" | xargs)
  [[ ", $depends, " == *", $p, "* ]] || fail "the package's Depends lack \"$p\" (Depends: $depends)"
done
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 libqt6svg6; do
  [[ $depends == *"$p ("* ]] || fail "the package does not depend on $p with a version (Depends: $depends)"
done
if [ -n "$(find "$work/deb-root" -name '_veltrane*.so')" ]; then
  [[ $depends == *python3-numpy* ]] || fail "the Python module's package does not depend on numpy"
fi
# Only movies need ffmpeg: recommended, not required.
[[ $depends != *ffmpeg* ]] || fail "the package requires ffmpeg (Depends: $depends)"
[ "$recommends" = ffmpeg ] || fail "the package does not recommend ffmpeg (Recommends: $recommends)"

# Built hardened: read-only relocations bound at start, a position-independent program, the stack
# protector and the checked C library functions in every program and library of the package.
for f in "${elf_files[@]}"; do
  name=${f#"$work/deb-root/"}
  dynamic=$(readelf -dW "$f")
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$name is not linked with BIND_NOW"
  readelf -lW "$f" | grep -q GNU_RELRO || fail "$name has no read-only relocations (relro)"
  readelf -hW "$f" | grep -q 'Type: *DYN' || fail "$name is not position-independent"
  symbols=$(readelf --dyn-syms -W "$f")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name is built without the stack protector"
  # The batch tool's text drawing calls no C library function on a buffer whose size the compiler knows,
  # so it has no checked call to show: it is compiled with _FORTIFY_SOURCE as everything (build_flags),
  # and lintian finds nothing to say of it.
  [[ $name == */veltrane-text.so ]] || grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$symbols" ||
    fail "$name calls none of the checked C library functions (_FORTIFY_SOURCE)"
  ! readelf -SW "$f" | grep -q '\.comment' || fail "$name keeps its .comment section"
done

# lintian: no error, no warning, and none of its hardening-no-* notes (information it shows with -I).
lintian_status=0
lintian_out=$(lintian --display-info --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root privileges') || lintian_status=$?
[ "$lintian_status" = 0 ] || fail "lintian reports errors or warnings: $lintian_out"
! grep -q 'hardening-no-' <<<"$lintian_out" || fail "lintian finds the package built without hardening: $lintian_out"
for program in veltrane veltrane-batch veltrane-sweep veltrane-plot; do
  file "$work/deb-root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
echo "Debian package $(basename "$deb"): ok, lintian clean (Depends: $depends; Recommends: $recommends)"
[ -z "$lintian_out" ] || printf 'lintian, for information:\n%s\n' "$lintian_out"
echo "1 passed, 0 failed"
