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
  "$root/usr/bin/veltrane-batch" --cycles 20 --seed 1 --json | grep -q '"total": "10500"' || fail "installed batch tool"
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
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 libqt6svg6 fonts-crosextra-carlito; do
  [[ $depends == *"$p"* ]] || fail "package does not depend on $p"
done
lintian_status=0
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || lintian_status=$?
[ "$lintian_status" = 0 ] || fail "lintian reports errors or warnings: $lintian_out"
for program in veltrane veltrane-batch veltrane-sweep veltrane-plot; do
  file "$work/deb-root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
echo "Debian package $(basename "$deb"): ok, lintian clean (Depends: $depends)"
echo "1 passed, 0 failed"
