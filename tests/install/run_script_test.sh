#!/usr/bin/env bash
# The scripts that install, build, run and test: scripts/run.sh on a machine without a display says how
# to run it instead of letting Qt abort, and does so before installing or building anything; with a
# display it asks for the window's packages alone. scripts/deps.sh installs its lists by purpose and
# refuses a list it does not have; scripts/test.sh refuses what it does not know, and --quick asks for
# the packages of the build, the tests and the docs alone. Where a script would install, apt-get and
# dpkg-query are stand-ins of this test's own, which note what was asked and install nothing.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d) && [ -d "$work" ] || { echo "FAIL: no folder for the stand-ins"; exit 1; }
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
pass() { passed=$((passed + 1)); }

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$here/scripts/run.sh" 2>&1)
status=$?
if [ "$status" != 1 ]; then fail "run.sh without a display: exit status $status: $out"
elif ! grep -q "xvfb-run -a scripts/run.sh" <<<"$out"; then fail "run.sh without a display: no advice: $out"
elif grep -q "Reinstalling" <<<"$out"; then fail "run.sh without a display: Qt's abort: $out"
else pass; fi

# The stand-ins: nothing is installed, and an installation fails after noting its packages (so that the
# script stops there, before building anything).
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "\$@" >>"$work/apt-get.log"
[ "\$1" = update ] && exit 0
exit 100
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
# A script that went on to build would get no further.
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/built.log" >"$work/bin/$tool"
done
chmod +x "$work/bin/"*
# What a script asked apt-get to install, one package a line, sorted.
asked() {
  rm -f "$work/apt-get.log"
  PATH="$work/bin:$PATH" "$@" >"$work/out" 2>&1
  echo $? >"$work/status"
  [ -f "$work/apt-get.log" ] || return 0
  sed -n 's/^install //p' "$work/apt-get.log" | tr ' ' '\n' | grep -v '^-' | grep . | sort -u
}
lists() { "$here/scripts/deps.sh" --print "$@" | sort -u; }

# Each list alone, and all of them.
window=$(lists window)
for p in g++ cmake qt6-base-dev qt6-charts-dev fonts-crosextra-carlito; do
  grep -qx "$p" <<<"$window" || fail "the window's list has no $p"
done
for p in slurm-wlm munge chromium emscripten libgtest-dev g++-aarch64-linux-gnu wine64 lintian; do
  grep -qx "$p" <<<"$window" && fail "the window's list holds $p"
done
grep -qx slurm-wlm <<<"$(lists cluster)" || fail "the cluster's list has no slurm-wlm"
grep -qx emscripten <<<"$(lists web)" || fail "the page's list has no emscripten"
grep -qx qemu-user-static <<<"$(lists cross)" || fail "the cross list has no qemu-user-static"
union=$(for l in window test web cluster cross docs; do lists "$l"; done | sort -u)
[ "$(lists all)" = "$union" ] || fail "all is not every list: $(diff <(lists all) <(echo "$union"))"
[ "$(lists)" = "$union" ] || fail "no list named is not all"
pass

# A list it does not have, or an argument test.sh does not know: refused with status 2 and said, before
# anything is installed or built.
for command in "scripts/deps.sh windows" "scripts/deps.sh window --all" "scripts/test.sh --quik" "scripts/test.sh --quick more"; do
  read -ra words <<<"$command"
  installed=$(asked "$here/${words[0]}" "${words[@]:1}")
  status=$(cat "$work/status")
  if [ "$status" != 2 ]; then fail "$command: exit status $status: $(cat "$work/out")"
  elif [ -n "$installed" ] || [ -f "$work/apt-get.log" ]; then fail "$command: apt-get was asked: $(cat "$work/apt-get.log")"
  elif ! grep -q "usage: ${words[0]}" "$work/out"; then fail "$command: no usage: $(cat "$work/out")"
  else pass; fi
done
grep -q 'there is no list "windows"' <<<"$(asked "$here/scripts/deps.sh" windows; cat "$work/out")" || fail "deps.sh does not name the list it lacks"

# run.sh with a display asks for the window's list, and test.sh --quick for the build's, the tests' and
# the docs'; neither goes on once the installation fails.
installed=$(DISPLAY=:0 asked "$here/scripts/run.sh")
[ "$(cat "$work/status")" != 0 ] || fail "run.sh went on after a failed installation"
[ "$installed" = "$window" ] || fail "run.sh asked for other packages than the window's: $(diff <(echo "$window") <(echo "$installed"))"
installed=$(asked "$here/scripts/test.sh" --quick)
[ "$(cat "$work/status")" != 0 ] || fail "test.sh --quick went on after a failed installation"
expected=$(lists window test docs)
[ "$installed" = "$expected" ] || fail "test.sh --quick asked for other packages: $(diff <(echo "$expected") <(echo "$installed"))"
[ ! -f "$work/built.log" ] || fail "a script built after a failed installation: $(cat "$work/built.log")"
pass

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
