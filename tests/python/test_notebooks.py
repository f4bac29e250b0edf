"""The notebooks of docs/ run, cell by cell, against the module as installed (notebook_runner.py)."""

import json
import os
import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
DOCS = HERE.parent.parent / "docs"
RUNNER = HERE / "notebook_runner.py"


def run_notebook(path, cwd):
    env = dict(os.environ, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, str(RUNNER), str(path)], capture_output=True, text=True, cwd=cwd, env=env,
                          check=False)


def test_the_sweeps_notebook_runs_and_plots_the_rate_against_time(tmp_path):
    pytest.importorskip("matplotlib", reason="the notebook plots with matplotlib (Debian: python3-matplotlib)")
    pytest.importorskip("pandas", reason="the notebook tabulates with pandas (Debian: python3-pandas)")
    done = run_notebook(DOCS / "sweeps.ipynb", tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "9 runs merged: the same rows and blocks as the sweep run whole" in done.stdout, done.stdout
    said = [line for line in done.stdout.splitlines() if line.startswith("figures: ")]
    (axes,), = json.loads(said[-1][len("figures: "):])
    assert axes["xlabel"].startswith("cycle") and axes["ylabel"].startswith("strikes per 1,000 cycles"), axes
    assert axes["lines"] == ["2,000 free granules", "5,000 free granules", "10,000 free granules"], axes
    assert list(tmp_path.iterdir()) == [], "the notebook writes no file"


@pytest.mark.parametrize("cell, said", [
    ("raise RuntimeError('planted')", "cell 2 raised"),
    ("%matplotlib inline", "cell 2 is not plain Python"),
])
def test_the_runner_fails_on_a_cell_that_raises_or_is_not_python(tmp_path, cell, said):
    notebook = {"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": [
        {"cell_type": "markdown", "metadata": {}, "source": ["# a title"]},
        {"cell_type": "code", "metadata": {}, "outputs": [], "execution_count": None, "source": [cell]},
        {"cell_type": "code", "metadata": {}, "outputs": [], "execution_count": None, "source": ["print('after')"]},
    ]}
    path = tmp_path / "broken.ipynb"
    path.write_text(json.dumps(notebook))
    done = run_notebook(path, tmp_path)
    assert done.returncode == 1 and said in done.stderr, done.stderr
    assert "after" not in done.stdout
