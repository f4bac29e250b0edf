#!/bin/sh
# The build's name in every record: a git work tree gives its commit (and "+changes" when a tracked file
# differs from it); a source without git gives the SHA-256 of its files, which changes with any of them.
# Usage: build_id_test.sh SCRIPT (formats/build_id.cmake)
set -eu
script=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
id() { cmake -DSOURCE="$1" -DOUT="$dir/out.cpp" -P "$script" && sed -n 's/.*return "\(.*\)";.*/\1/p' "$dir/out.cpp"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$dir/src"
printf 'int main() { return 0; }\n' > "$dir/src/main.cpp"
first=$(id "$dir/src")
case $first in "source sha256:"????????????????????????????????????????????????????????????????) ;; *) fail "outside git: $first" ;; esac
[ "$(id "$dir/src")" = "$first" ] || fail "the same source gave another name"
printf 'int main() { return 1; }\n' > "$dir/src/main.cpp"
[ "$(id "$dir/src")" != "$first" ] || fail "a changed file kept the name $first"

git -C "$dir/src" init -q
git -C "$dir/src" -c user.name=t -c user.email=t@t add main.cpp
git -C "$dir/src" -c user.name=t -c user.email=t@t commit -qm one
commit=$(git -C "$dir/src" rev-parse HEAD)
[ "$(id "$dir/src")" = "git $commit" ] || fail "in git: $(id "$dir/src") for $commit"
printf 'int main() { return 2; }\n' > "$dir/src/main.cpp"
[ "$(id "$dir/src")" = "git $commit+changes" ] || fail "a changed work tree: $(id "$dir/src")"
echo "build names: outside git, in git, with changes"
