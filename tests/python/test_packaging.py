"""The module as a package: what its import says where numpy is missing, and stubs that match the module
and type what it returns."""

import os
import subprocess
import sys

import pytest

import veltrane

PACKAGE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(veltrane.__file__)))


def python(*args, cwd=None, env=None):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, check=False, cwd=cwd,
                          env=dict(os.environ, **(env or {})))


def test_without_numpy_the_import_names_numpy():
    # -S: without the site folders, where Debian's numpy lives; the module's own folder on PYTHONPATH.
    env = {"PYTHONPATH": PACKAGE_DIR}
    if python("-S", "-c", "import numpy", env=env).returncode == 0:
        pytest.skip("numpy is importable here even without the site folders: it cannot be hidden")
    done = python("-S", "-c", "import veltrane", env=env)
    assert done.returncode == 1
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: veltrane needs numpy") and "python3-numpy" in last, done.stderr
    assert "initialization failed" not in done.stderr


USES = '''
from typing import Any, Optional
import numpy as np
import numpy.typing as npt
import veltrane

sim = veltrane.Simulation(free=np.int64(2000), flux=np.int16(100), distribution=2, seed=np.uint64(1))
series = sim.run(500, every=np.int32(100), warmup=100)
names: Optional[tuple[str, ...]] = series.dtype.names
nothing: None = sim.run(10)
picture: npt.NDArray[np.uint8] = sim.picture()
rows = veltrane.sweep(free=np.arange(1000, 3001, 1000), seeds=np.arange(1, 3), cycles=np.int64(100), blocks=10)
again = veltrane.SweepRows(rows, blocks=rows.blocks, series=rows.series, record=rows.record)
frame: Any = again.to_pandas("blocks")
'''

# Each line a type checker must refuse, and what it says.
MISUSES = [
    ("sim.run(10).dtype", '"None" has no attribute "dtype"'),
    ("veltrane.sweep(cycles=2.5)", 'incompatible type "float"'),
    ("veltrane.Simulation(seed=1.5)", 'incompatible type "float"'),
    ("veltrane.SweepRows([], colour=1)", 'Unexpected keyword argument "colour"'),
]


def mypy_available():
    if python("-c", "import mypy").returncode != 0:
        pytest.skip("mypy is not installed (Debian: python3-mypy; scripts/deps.sh installs it)")


def test_the_stubs_match_the_module(tmp_path):
    mypy_available()
    done = python("-m", "mypy.stubtest", "veltrane", cwd=tmp_path,
                  env={"PYTHONPATH": PACKAGE_DIR, "MYPY_CACHE_DIR": str(tmp_path / "cache")})
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_stubs_type_what_the_module_returns(tmp_path):
    mypy_available()
    uses = tmp_path / "uses.py"
    uses.write_text(USES)
    misuses = tmp_path / "misuses.py"
    misuses.write_text("import veltrane\nsim = veltrane.Simulation()\n" + "".join(line + "\n" for line, _ in MISUSES))
    checked = python("-m", "mypy", "--strict", "--cache-dir", "cache", uses.name, misuses.name, cwd=tmp_path,
                     env={"PYTHONPATH": PACKAGE_DIR})
    said = checked.stdout.splitlines()
    assert not [line for line in said if line.startswith("uses.py")], checked.stdout
    for number, (line, message) in enumerate(MISUSES, start=3):
        assert [s for s in said if s.startswith("misuses.py:%d:" % number) and message in s], (line, checked.stdout)
