#!/usr/bin/env bash
# pip wheel . and pip install . from the checkout, as a researcher types them, into a fresh virtual
# environment, offline (--no-index: pip may fetch nothing), then the Python tests against that install.
#
# The environment sees the system's packages (--system-site-packages): numpy and pytest are Debian's,
# since no index is reached from here. The build folder is kept between runs, so that a second run
# builds nothing; the environment and the wheels are made anew every time.
#
# Usage: pip_install_test.sh SOURCE WORK PYTHON   (VELTRANE_BATCH, _SWEEP, _PLOT name the tools)
set -euo pipefail

source_dir=$1 work=$2 python=$3
if ! "$python" -c "import venv, ensurepip" 2>/dev/null; then
  echo "SKIP: $python has no venv with pip (Debian: python3-venv; scripts/deps.sh installs it)"
  exit 0
fi

rm -rf "$work/venv" "$work/wheels" "$work/sdist"
mkdir -p "$work"
"$python" -m venv --system-site-packages "$work/venv"
venv_python=$work/venv/bin/python
# Nothing from the environment's or the user's pip configuration, and nothing from any index.
pip() { "$venv_python" -m pip --isolated --disable-pip-version-check "$1" --no-index "${@:2}"; }
settings=(--config-settings "build-dir=$work/build" --config-settings "cmake-args=-DVELTRANE_WERROR=ON")

echo "== pip wheel ."
(cd "$source_dir" && pip wheel --no-deps -w "$work/wheels" "${settings[@]}" .)

echo "== the wheel"
"$venv_python" - "$work/wheels" <<'EOF'
import base64, hashlib, os, sys, zipfile
from pip._vendor.packaging import tags

wheels = os.listdir(sys.argv[1])
assert len(wheels) == 1 and wheels[0].endswith(".whl"), wheels
name = wheels[0]
tag = "-".join(name[:-4].split("-")[2:])
supported = {str(t) for t in tags.sys_tags()}
assert tag in supported, "%s is not a tag of this Python" % tag
with zipfile.ZipFile(os.path.join(sys.argv[1], name)) as z:
    names = sorted(z.namelist())
    info = [n for n in names if n.endswith(".dist-info/RECORD")]
    assert len(info) == 1, names
    record = z.read(info[0]).decode().splitlines()
    listed = {}
    for line in record:
        path, digest, size = line.rsplit(",", 2)
        listed[path] = (digest, size)
    assert sorted(listed) == names, (sorted(listed), names)
    for path in names:
        if path == info[0]:
            assert listed[path] == ("", ""), listed[path]
            continue
        data = z.read(path)
        digest = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert listed[path] == (digest, str(len(data))), (path, listed[path])
    package = [n for n in names if n.startswith("veltrane/")]
    modules = [n for n in package if n.startswith("veltrane/_veltrane.") and n.endswith(".so")]
    assert len(modules) == 1, package
    for wanted in ("veltrane/__init__.py", "veltrane/__init__.pyi", "veltrane/py.typed"):
        assert wanted in package, (wanted, package)
    metadata = z.read(info[0].replace("RECORD", "METADATA")).decode()
    assert "Requires-Dist: numpy\n" in metadata and "Requires-Python: >=3.9\n" in metadata, metadata
    assert "\nTag: %s\n" % tag in z.read(info[0].replace("RECORD", "WHEEL")).decode()
print("the wheel", name, "holds", len(names), "files, each as its RECORD says")
EOF

echo "== the source tarball (build_sdist)"
"$venv_python" - "$source_dir" "$work/sdist" <<'EOF'
import os, sys, tarfile
sys.path.insert(0, os.path.join(sys.argv[1], "packaging", "python"))
import veltrane_build
name = veltrane_build.build_sdist(sys.argv[2])
with tarfile.open(os.path.join(sys.argv[2], name)) as tar:
    names = tar.getnames()
top = name[:-len(".tar.gz")]
for wanted in ("pyproject.toml", "CMakeLists.txt", "PKG-INFO", "python/module.cpp", "packaging/python/veltrane_build.py"):
    assert top + "/" + wanted in names, wanted
assert all(n.startswith(top + "/") for n in names), [n for n in names if not n.startswith(top + "/")]
stray = [n for n in names if n.count("/") >= 2 and (n.split("/")[1].startswith("build") or n.split("/")[1] == ".git")]
assert not stray, stray[:5]
print(name, "holds", len(names), "files of the source, none of a build")
EOF

echo "== pip install ."
(cd "$source_dir" && pip install "${settings[@]}" .)
(cd "$work" && env -u PYTHONPATH "$venv_python" -c '
import sys, veltrane
assert veltrane.__file__.startswith(sys.prefix + "/"), (veltrane.__file__, sys.prefix)
print("veltrane", veltrane.__version__, "from", veltrane.__file__)')

echo "== the Python tests against the install"
cd "$work"
env -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 "$venv_python" -m pytest -q -p no:cacheprovider "$source_dir/tests/python"
