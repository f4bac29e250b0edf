"""The build backend of `pip install .` and `pip wheel .` (PEP 517): CMake builds the Python module,
this file packs it as a wheel.

It needs nothing but the standard library, so that pip, which installs a backend's requirements from
an index into an isolated environment, has nothing to fetch: a checkout builds offline, with any
Python 3.9 or later that pip runs in. CMake builds only the module's targets (VELTRANE_PYTHON_ONLY:
the engine, the formats, the runs, Qt Core; no Qt Gui), for the interpreter that runs pip, and installs
them with the same rules as the Debian package.

Settings (pip's --config-settings / -C):
  build-dir=DIR     the CMake build folder (default: build-pip/TAG in the checkout); kept, so that the
                    next build only rebuilds what changed
  cmake-args=ARGS   more arguments for CMake's configure step (split as a shell splits them), e.g.
                    -C cmake-args="-DCMAKE_BUILD_TYPE=Release"
The environment's CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: the processors this
process may use).
"""

import base64
import gzip
import hashlib
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import time
import zipfile
from typing import Dict, List, Optional, Tuple

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "veltrane"
SUMMARY = "Veltrane Simulator from Python: the simulation, its picture and parameter sweeps, as the tools run them"
# Files of a wheel or a tarball get this time unless SOURCE_DATE_EPOCH says another: the same source
# gives the same bytes.
DEFAULT_EPOCH = 315532800  # 1980-01-01, the earliest a zip file holds


def _version() -> str:
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*Veltrane\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


def _metadata() -> str:
    readme = (
        "The simulation of veltrane-batch and the sweeps of veltrane-sweep from Python, with numpy: the\n"
        "same runs, bit for bit. See help(veltrane) and the README's Python section.\n"
    )
    return (
        "Metadata-Version: 2.1\n"
        "Name: %s\n"
        "Version: %s\n"
        "Summary: %s\n"
        "Requires-Python: >=3.9\n"
        "Requires-Dist: numpy\n"
        "Provides-Extra: pandas\n"
        'Requires-Dist: pandas; extra == "pandas"\n'
        "Description-Content-Type: text/plain\n"
        "\n%s" % (NAME, _version(), SUMMARY, readme)
    )


def _tag() -> str:
    """The wheel's tag for the interpreter that runs this: cp311-cp311-linux_x86_64 and the like."""
    version = "%d%d" % sys.version_info[:2]
    implementation = sys.implementation.name
    if implementation == "cpython":
        interpreter = "cp" + version
        abi = interpreter + ("d" if sysconfig.get_config_var("Py_DEBUG") else "")
    else:  # PyPy and others: the ABI their extension modules are named for
        interpreter = {"pypy": "pp"}.get(implementation, implementation) + version
        soabi = sysconfig.get_config_var("SOABI") or ""
        abi = "_".join(soabi.split("-")[:2]).replace(".", "_") or "none"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return "%s-%s-%s" % (interpreter, abi, platform)


def _settings(config_settings: Optional[Dict]) -> Tuple[str, List[str]]:
    config = config_settings or {}
    build_dir = config.get("build-dir") or os.path.join(SOURCE, "build-pip", _tag())
    extra = config.get("cmake-args") or []
    if isinstance(extra, str):
        extra = [extra]
    args: List[str] = []
    for text in extra:
        args.extend(shlex.split(text))
    return os.path.abspath(build_dir), args


def _jobs() -> List[str]:
    if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        return ["--parallel"]  # CMake reads the number itself
    try:
        count = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        count = os.cpu_count() or 1
    return ["--parallel", str(max(1, count))]


def _run(command: List[str]) -> None:
    print("veltrane_build: " + " ".join(shlex.quote(c) for c in command), flush=True)
    subprocess.run(command, check=True)


def _build(config_settings: Optional[Dict], staging: str) -> None:
    """The module, configured, built and installed into `staging` (staging/veltrane/...)."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("building veltrane needs CMake 3.25 or later, a C++20 compiler, Qt 6 Core, pybind11 and "
                           "this Python's headers (on Debian: apt-get install cmake g++ qt6-base-dev pybind11-dev "
                           "python3-dev)")
    build_dir, extra = _settings(config_settings)
    configure = [cmake, "-S", SOURCE, "-B", build_dir, "-DVELTRANE_PYTHON_ONLY=ON", "-DBUILD_TESTING=OFF",
                 "-DPython3_EXECUTABLE=" + sys.executable, "-DVELTRANE_PYTHON_MODULE_DIR=."]
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")) and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    _run(configure + extra)
    _run([cmake, "--build", build_dir, "--target", "_veltrane"] + _jobs())
    _run([cmake, "--install", build_dir, "--prefix", staging, "--strip"])  # no debug information in a wheel


def _epoch() -> int:
    return max(DEFAULT_EPOCH, int(os.environ.get("SOURCE_DATE_EPOCH", DEFAULT_EPOCH)))


def _digest(data: bytes) -> str:
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")


def _dist_info() -> str:
    return "%s-%s.dist-info" % (NAME, _version())


def _wheel_text(tag: str) -> str:
    return "Wheel-Version: 1.0\nGenerator: veltrane_build\nRoot-Is-Purelib: false\nTag: %s\n" % tag


# ---- The hooks pip calls ----

def get_requires_for_build_wheel(config_settings: Optional[Dict] = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: Optional[Dict] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[Dict] = None) -> str:
    folder = os.path.join(metadata_directory, _dist_info())
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    with open(os.path.join(folder, "WHEEL"), "w", encoding="utf-8") as f:
        f.write(_wheel_text(_tag()))
    return _dist_info()


def build_wheel(wheel_directory: str, config_settings: Optional[Dict] = None,
                metadata_directory: Optional[str] = None) -> str:
    tag = _tag()
    with tempfile.TemporaryDirectory(prefix="veltrane-wheel-") as staging:
        _build(config_settings, staging)
        package = os.path.join(staging, NAME)
        files = sorted(os.listdir(package))
        if not any(f.startswith("_veltrane") and f.endswith(sysconfig.get_config_var("EXT_SUFFIX") or ".so")
                   for f in files):
            raise RuntimeError("the build installed no compiled module for this Python into %s (%s)" % (package, files))
        entries: List[Tuple[str, bytes, int]] = []
        for name in files:
            path = os.path.join(package, name)
            with open(path, "rb") as f:
                entries.append((NAME + "/" + name, f.read(), 0o755 if os.access(path, os.X_OK) else 0o644))
        info = _dist_info()
        entries.append((info + "/METADATA", _metadata().encode("utf-8"), 0o644))
        entries.append((info + "/WHEEL", _wheel_text(tag).encode("utf-8"), 0o644))
        record = "".join("%s,%s,%d\n" % (name, _digest(data), len(data)) for name, data, _ in entries)
        record += info + "/RECORD,,\n"
        entries.append((info + "/RECORD", record.encode("utf-8"), 0o644))
        wheel = "%s-%s-%s.whl" % (NAME, _version(), tag)
        stamp = time.gmtime(_epoch())[:6]
        os.makedirs(wheel_directory, exist_ok=True)
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as z:
            for name, data, mode in entries:
                entry = zipfile.ZipInfo(name, date_time=stamp)
                entry.external_attr = (0o100000 | mode) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(entry, data)
    return wheel


def _source_files() -> List[str]:
    """The checkout's files: those git tracks, or, outside git, every file but the build folders'."""
    try:
        listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], capture_output=True, check=True).stdout
        files = [f for f in listed.decode("utf-8").split("\0") if f and os.path.isfile(os.path.join(SOURCE, f))]
        if files:
            return sorted(files)
    except (OSError, subprocess.CalledProcessError):
        pass
    out = []
    for folder, dirs, names in os.walk(SOURCE):
        relative = os.path.relpath(folder, SOURCE)
        dirs[:] = sorted(d for d in dirs if not (relative == "." and (d.startswith("build") or d.startswith("."))))
        out.extend(os.path.normpath(os.path.join(relative, n)) for n in names)
    return sorted(out)


def build_sdist(sdist_directory: str, config_settings: Optional[Dict] = None) -> str:
    top = "%s-%s" % (NAME, _version())
    name = top + ".tar.gz"
    epoch = _epoch()
    os.makedirs(sdist_directory, exist_ok=True)
    with open(os.path.join(sdist_directory, name), "wb") as raw, \
            gzip.GzipFile(fileobj=raw, mode="wb", mtime=epoch, filename="") as zipped, \
            tarfile.open(fileobj=zipped, mode="w", format=tarfile.PAX_FORMAT) as tar:
        def add(path: str, data: bytes, mode: int) -> None:
            entry = tarfile.TarInfo(top + "/" + path)
            entry.size, entry.mtime, entry.mode = len(data), epoch, mode
            tar.addfile(entry, io.BytesIO(data))
        for path in _source_files():
            full = os.path.join(SOURCE, path)
            with open(full, "rb") as f:
                add(path, f.read(), 0o755 if os.access(full, os.X_OK) else 0o644)
        add("PKG-INFO", _metadata().encode("utf-8"), 0o644)
    return name
