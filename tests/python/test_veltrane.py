"""The Python module against the tools: the same bits as veltrane-batch and veltrane-sweep, views over the
engine's own tables, the GIL released while a run goes, Ctrl+C between cycles."""

import _thread
import csv
import json
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pytest

import veltrane

BATCH = os.environ["VELTRANE_BATCH"]
SWEEP = os.environ["VELTRANE_SWEEP"]
PLOT = os.environ["VELTRANE_PLOT"]
EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "strike_rate_by_distribution.py"


def batch(*args):
    done = subprocess.run([BATCH, *map(str, args)], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return done


def read_dump(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def read_bmp(path):
    """A --shot BMP as (1000, 1000, 3) RGB, rows from the top."""
    data = pathlib.Path(path).read_bytes()
    assert len(data) == 54 + 3_000_000
    bgr = np.frombuffer(data, dtype=np.uint8, offset=54).reshape(1000, 1000, 3)
    return bgr[::-1, :, ::-1]


# Every distribution, with and without flux, a warm-up, large and small granules.
CONFIGS = [
    dict(free=3000, flux=500, diameter=0.01, step=0.005, distribution=1, seed=1, cycles=300, warmup=0),
    dict(free=5000, flux=300, diameter=0.02, step=0.001, distribution=2, seed=7, cycles=250, warmup=100),
    dict(free=2000, flux=500, diameter=0.05, step=0.025, distribution=3, seed=3, cycles=400, warmup=399),
    dict(free=4000, flux=0, diameter=0.005, step=0.0025, distribution=4, seed=11, cycles=200, warmup=50),
]


@pytest.mark.parametrize("c", CONFIGS, ids=lambda c: f"distribution{c['distribution']}")
def test_a_run_is_the_batch_tools_run(c, tmp_path):
    dump, shot = tmp_path / "dump.csv", tmp_path / "shot.bmp"
    done = batch("--json", "--free", c["free"], "--flux", c["flux"], "--diameter", c["diameter"], "--step", c["step"],
                 "--distribution", c["distribution"], "--seed", c["seed"], "--cycles", c["cycles"],
                 "--warmup", c["warmup"], "--threads", 1, "--dump", dump, "--shot", shot)
    summary = json.loads(done.stdout)

    sim = veltrane.Simulation(free=c["free"], flux=c["flux"], diameter=c["diameter"], step=c["step"],
                              distribution=c["distribution"], seed=c["seed"])
    assert sim.seed == c["seed"]
    assert sim.run(c["cycles"], warmup=c["warmup"]) is None
    assert sim.cycles == summary["count"]
    assert sim.collisions == summary["collisions"]
    for key in ("warmup", "measured_cycles", "measured_strikes", "strikes_per_1000_cycles",
                "strikes_per_flux_per_cycle"):
        assert sim.measures[key] == summary[key], key
    assert sim.drift == summary["drift"] and sim.drift["verdict"] in veltrane.VERDICTS
    assert sim.parameters["total"] == summary["values"]["total"]

    rows = read_dump(dump)
    table = sim.dump()
    assert len(table) == len(rows) == sim.parameters["total"]
    for name in ("X", "Y", "Angle"):
        assert np.array_equal(table[name], np.array([float(r[name]) for r in rows])), name
    for name in ("index", "Hit", "IsFlux", "DrawnX", "DrawnY"):
        assert np.array_equal(table[name], np.array([int(r[name]) for r in rows])), name
    assert np.array_equal(sim.picture(), read_bmp(shot))


def test_the_command_and_the_link_repeat_the_run_as_it_stands(tmp_path):
    # Decimals with more digits than a box shows: the command names exactly the values in use.
    sim = veltrane.Simulation(free="3,000", flux=300, diameter="0.0123456789012345678", step=0.004, distribution=2, seed=5)
    sim.run(120)
    sim.step_once()
    command = sim.command()
    assert command == ("veltrane-batch --free 3000 --flux 300 --diameter 0.012345678901234568 --step 0.004 "
                       "--distribution 2 --seed 5 --cycles 121")
    shot = tmp_path / "shot.bmp"
    done = batch(*command.split()[1:], "--threads", 1, "--json", "--shot", shot)
    assert json.loads(done.stdout)["collisions"] == sim.collisions
    assert np.array_equal(sim.picture(), read_bmp(shot))
    assert sim.link("file:///p/veltrane.html") == ("file:///p/veltrane.html#free=3000&flux=300&diameter=0.012345678901234568"
                                                  "&step=0.004&distribution=2&seed=5&cycles=121")
    sim.layout(seed=6)
    assert sim.command().endswith("--seed 6 --cycles 0")


def test_a_series_is_the_batch_tools_series(tmp_path):
    series = tmp_path / "series.csv"
    batch("--seed", 5, "--free", 2000, "--cycles", 250, "--every", 100, "--series", series)
    with open(series, newline="") as f:
        rows = list(csv.DictReader(f))
    sim = veltrane.Simulation(free=2000, seed=5)
    got = sim.run(250, every=100)
    assert got.dtype.names == ("cycle", "collisions", "strikes", "seconds", "flux_heading", "repeat_strikes")
    assert [tuple(int(r[k]) for k in ("cycle", "collisions", "strikes", "repeat_strikes")) for r in rows] == \
        [(int(g["cycle"]), int(g["collisions"]), int(g["strikes"]), int(g["repeat_strikes"])) for g in got]
    assert [float(r["flux_heading"]) for r in rows] == [float(g["flux_heading"]) for g in got]
    assert np.all(np.diff(got["seconds"]) >= 0)


def test_views_show_the_engines_tables_and_refuse_writes():
    sim = veltrane.Simulation(free=2000, flux=100, seed=2)
    x, y, angle, hit = sim.x, sim.y, sim.angle, sim.hit
    assert x.shape == y.shape == angle.shape == hit.shape == (2100,)
    assert (x.dtype, hit.dtype) == (np.float64, np.int32)
    before = x.copy()
    sim.run(20)
    assert not np.array_equal(x, before), "a run's changes show without a new call"
    assert np.array_equal(x, sim.dump()["X"])
    assert np.array_equal(angle, sim.dump()["Angle"])
    for view in (x, y, angle, hit):
        assert not view.flags.writeable
        with pytest.raises(ValueError):
            view[0] = 1
    # Kept across a layout with fewer granules: still the engine's own memory, showing the new layout.
    small = veltrane.Simulation(free=1000, flux=0, seed=2)
    old = small.x
    small.layout(seed=9)
    assert small.seed == 9 and small.cycles == 0 and small.collisions == 0
    assert np.array_equal(old, small.x)
    del small
    assert old.shape == (1000,) and np.isfinite(old).all(), "the view keeps the tables alive"


def test_parameters_are_corrected_as_the_boxes_correct_them():
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        sim = veltrane.Simulation(free="49,500", flux=250, diameter="0.5", step=0.0001, seed=1)
    assert [str(w.message) for w in said] == [
        "flux granules come in hundreds: 250 \u2192 200",
        "diameter: 0.005 to 0.05 world units; anything else gives 0.01: 0.5 \u2192 0.01",
        "step: diameter/20 to diameter/2 (0.0005 to 0.005); anything else gives diameter/10: 0.0001 \u2192 0.001",
    ]
    p = sim.parameters
    assert (p["free"], p["flux"], p["total"], p["diameter"], p["step"]) == (49500, 200, 49700, 0.01, 0.001)
    assert p["typed"] == {"free": "49,500", "flux": "250", "diameter": "0.5", "step": "0.0001"}
    assert len(p["corrections"]) == 3
    with pytest.raises(ValueError, match="flux granules come in hundreds: 250"):
        veltrane.Simulation(flux=250, strict=True)
    veltrane.Simulation(free=10000.0, diameter=0.02, step=0.002, strict=True)  # nothing to correct


@pytest.mark.parametrize("kwargs, message", [
    (dict(distribution=5), "distribution takes 1, 2, 3 or 4"),
    (dict(threads="many"), "threads takes \"auto\" or a whole number from 1 to 32"),
    (dict(threads=0), "threads takes"),
])
def test_wrong_arguments_are_named(kwargs, message):
    with pytest.raises(ValueError, match=message):
        veltrane.Simulation(**kwargs)


def test_wrong_runs_are_refused():
    sim = veltrane.Simulation(free=1000, seed=1)
    for kwargs, message in [(dict(cycles=-1), "cycles"), (dict(cycles=10, warmup=11), "warmup"),
                            (dict(cycles=10, every=0), "every")]:
        with pytest.raises(ValueError, match=message):
            sim.run(**kwargs)
    with pytest.raises(TypeError, match="free takes a number or a text"):
        veltrane.Simulation(free=[1])
    assert sim.cycles == 0


def test_a_sweep_has_the_rows_of_veltrane_sweep(tmp_path):
    out = tmp_path / "sweep.csv"
    subprocess.run([SWEEP, "--free", "2000,3000", "--flux", "300,500", "--diameter", "0.01,0.02",
                    "--distribution", "1,2,4", "--seeds", "1..3", "--cycles", "150", "--warmup", "50",
                    "--jobs", "2", "--out", str(out)], check=True, capture_output=True)
    with open(out, newline="") as f:
        table = list(csv.DictReader(f))
    seen = []
    rows = veltrane.sweep(free=[2000, 3000], flux=["300", 500], diameter=[0.01, 0.02], distribution=[1, 2, 4],
                          seeds=range(1, 4), cycles=150, warmup=50, jobs=2,
                          progress=lambda done, total: seen.append((done, total)))
    assert isinstance(rows, veltrane.SweepRows)
    assert len(rows) == len(table) == 2 * 2 * 2 * (1 + 3 + 3)
    assert seen[-1] == (len(rows), len(rows))
    assert list(rows[0]) == list(veltrane.COLUMNS) == list(table[0])
    for got, want in zip(rows, table):
        for column in veltrane.COLUMNS:
            if column == "seconds":
                continue
            expected = want[column]
            value = got[column]
            if expected == "":
                assert value is None, column
            elif column == "verdict":
                assert value == expected and value in veltrane.VERDICTS, (column, value, expected)
            else:
                assert value == type(value)(expected), (column, value, expected)


def test_a_sweep_corrects_or_refuses_as_the_tool_does():
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        rows = veltrane.sweep(flux=[250, 450], cycles=10)
    assert [str(w.message) for w in said] == ["flux granules come in hundreds: 250 \u2192 200",
                                              "flux granules come in hundreds: 450 \u2192 400"]
    assert [r["flux"] for r in rows] == [200, 400]
    with pytest.raises(ValueError, match="strict"):
        veltrane.sweep(flux=250, cycles=10, strict=True)
    with pytest.raises(ValueError, match="more than 10,000,000 runs"):
        veltrane.sweep(free=list(range(1000, 1100)), seeds=range(1, 200_000), distribution=2, cycles=10)


def test_a_sweep_runs_combinations_equal_once_corrected_once():
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        rows = veltrane.sweep(free=2000, flux=[500, 700], distribution=2, seeds=[1, 2, 3, 2], cycles=10)
    messages = [str(w.message) for w in said]
    assert "free 2000 flux 700 gives the runs of free 2000 flux 500 once corrected (free 2000, flux 500): they run once" \
        in messages, messages
    assert "seeds: 1 seed is listed more than once: each seed runs once" in messages, messages
    assert [(r["flux"], r["seed"]) for r in rows] == [(500, 1), (500, 2), (500, 3)]


@pytest.mark.parametrize("kwargs, message", [
    (dict(seeds=[-1]), "seeds takes whole numbers from 0 to 18446744073709551615, not -1"),
    (dict(seeds=[2**64]), "seeds takes whole numbers from 0 to 18446744073709551615, not 18446744073709551616"),
    (dict(free="\ud800"), "free takes a text that has a UTF-8 form"),
    (dict(seeds=range(10**8)), "seeds: more than 10,000,000 seeds"),
])
def test_a_sweeps_wrong_arguments_are_named_at_once(kwargs, message):
    with pytest.raises(ValueError, match=message) as raised:
        veltrane.sweep(cycles=1, **kwargs)
    assert "--seeds" not in str(raised.value), "the argument is named as Python names it"


def test_a_correction_says_the_whole_text():
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        veltrane.Simulation(free="1000\x00x", seed=1)
    assert [str(w.message) for w in said] == [
        "free granules: a whole number; anything else gives 10000: 1000\\x00x \u2192 10000"]
    with pytest.raises(ValueError, match="free takes a text that has a UTF-8 form"):
        veltrane.Simulation(free="\ud800")


def test_to_pandas_gives_a_frame_or_says_what_is_missing():
    rows = veltrane.sweep(cycles=20)
    try:
        import pandas  # noqa: F401
    except ImportError:
        with pytest.raises(ImportError, match="to_pandas needs pandas"):
            rows.to_pandas()
        return
    frame = rows.to_pandas()
    assert list(frame.columns) == list(veltrane.COLUMNS) and len(frame) == 1


def test_a_sweeps_blocks_and_series_are_the_tools(tmp_path):
    out = tmp_path / "sweep.csv"
    subprocess.run([SWEEP, "--free", "1000,3000", "--distribution", "2", "--seeds", "1..2", "--cycles", "700",
                    "--warmup", "100", "--blocks", "250", "--series-dir", str(tmp_path / "series"), "--out", str(out)],
                   check=True, capture_output=True)
    with open(tmp_path / "sweep.blocks.csv", newline="") as f:
        table = list(csv.DictReader(f))
    rows = veltrane.sweep(free=[1000, 3000], distribution=2, seeds=[1, 2], cycles=700, warmup=100, blocks=250,
                          series=True)
    assert len(rows.blocks) == len(table) == 4 * 3  # 101-350, 351-600, 601-700
    assert list(table[0]) == list(veltrane.BLOCK_COLUMNS), "the blocks carry the run's parameters, as the file does"
    for got, want in zip(rows.blocks, table):
        assert list(got) == list(veltrane.BLOCK_COLUMNS)
        for column in veltrane.BLOCK_COLUMNS:
            assert got[column] == type(got[column])(want[column]), (column, got, want)
    for row in rows:
        mine = [b for b in rows.blocks if b["run"] == row["run"]]
        assert sum(b["strikes"] for b in mine) == row["measured_strikes"]
        assert sum(b["repeat_strikes"] for b in mine) == row["repeat_strikes"]
        assert row["block_cycles"] == 250 and row["verdict"] == "too short to tell"
        series = rows.series[row["run"]]
        assert series["collisions"][-1] == row["collisions"]
        with open(tmp_path / "series" / ("run-%d.csv" % row["run"]), newline="") as f:
            written = list(csv.DictReader(f))
        assert [int(r["collisions"]) for r in written] == [int(c) for c in series["collisions"]]
        assert [float(r["flux_heading"]) for r in written] == [float(h) for h in series["flux_heading"]]
    assert veltrane.sweep(cycles=20).series is None
    with pytest.raises(ValueError, match="blocks takes"):
        veltrane.sweep(cycles=20, blocks=0)
    with pytest.warns(DeprecationWarning, match="settle_tolerance is no longer used"):
        assert len(veltrane.sweep(cycles=20, settle_tolerance=0.1)) == 1


def test_summary_gives_what_the_tools_summary_gives(tmp_path):
    out, summary = tmp_path / "sweep.csv", tmp_path / "summary.csv"
    subprocess.run([SWEEP, "--free", "1000,3000", "--distribution", "1,2", "--seeds", "1..3", "--cycles", "400",
                    "--warmup", "100", "--out", str(out), "--summary", str(summary)], check=True, capture_output=True)
    with open(summary, newline="") as f:
        want = list(csv.DictReader(f))
    rows = veltrane.sweep(free=[1000, 3000], distribution=[1, 2], seeds=range(1, 4), cycles=400, warmup=100)
    got = veltrane.summary(rows)
    assert len(got) == len(want) == 4
    for g, w in zip(got, want):
        assert list(g) == list(w)
        for column, text in w.items():
            assert g[column] == (None if text == "" else type(g[column])(text)), (column, g[column], text)
    # Grouped by one column only: the distributions' runs pooled, 1 + 3 of each count of free granules.
    by_free = veltrane.summary(rows, by=["free"])
    assert [(s["free"], s["strikes_per_1000_cycles_n"]) for s in by_free] == [(1000, 4), (3000, 4)]
    assert by_free[0]["runs_drift"] + by_free[0]["runs_no_drift"] + by_free[0]["runs_too_short"] == 4
    assert all(s["verdict"] in veltrane.VERDICTS for s in by_free)
    for by, message in ((["colour"], '"colour" is not a parameter'), (["free", "free"], "given twice")):
        with pytest.raises(ValueError, match=message):
            veltrane.summary(rows, by=by)


def test_a_table_pandas_writes_carries_its_record_and_is_plotted(tmp_path):
    import pandas
    rows = veltrane.sweep(free=[1000, 2000], distribution=2, seeds=range(1, 4), cycles=300, warmup=100, blocks=50)
    frame = rows.to_pandas()
    record = frame.attrs["record"]
    assert record["plan"]["free"] == ["1000", "2000"] and record["warmup"] == 100 and record["blocks"] == 50
    assert record["build"].startswith(("git ", "source sha256:"))
    # The blocks carry their run's parameters: grouped without a join, they give the rows' counts.
    blocks = rows.to_pandas("blocks")
    assert list(blocks.columns) == list(veltrane.BLOCK_COLUMNS) and blocks.attrs["record"] == record
    by_run = blocks.groupby(["free", "seed"])["strikes"].sum()
    assert {(r["free"], r["seed"]): r["measured_strikes"] for r in rows} == by_run.to_dict()
    rate = blocks.groupby(["free", "block"])["strikes_per_1000_cycles"].mean()
    assert list(rate.index) == [(f, b) for f in (1000, 2000) for b in range(1, 5)]
    assert (blocks["warmup"] == 100).all() and (blocks["cycles"] == 300).all()
    # pandas writes a count column that holds a missing value as floats (345.0).
    frame["measured_strikes"] = frame["measured_strikes"].astype(float)
    frame["batches"] = frame["batches"].astype(float)
    frame.loc[0, "trend_change"] = None
    written = tmp_path / "frame.csv"
    frame.to_csv(written)
    text = written.read_text()
    assert ".0," in text and "too short to tell" in text
    done = subprocess.run([PLOT, str(written), "--x", "free", "-o", str(tmp_path / "f.png")], capture_output=True,
                          text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert veltrane.summary(pandas.read_csv(written))[0]["strikes_per_1000_cycles_n"] == 3
    frame.loc[1, "measured_strikes"] = 345.5
    frame.to_csv(written, index=False)
    done = subprocess.run([PLOT, str(written), "-o", str(tmp_path / "g.png")], capture_output=True, text=True,
                          check=False)
    assert done.returncode == 2
    assert 'line 3 is not a row of a sweep table: column "measured_strikes" holds "345.5"' in done.stderr


def test_a_run_lets_other_python_threads_run():
    sim = veltrane.Simulation(free=20000, seed=1, threads=1)
    ticks = 0
    running = threading.Event()

    def run():
        running.set()
        sim.run(4000)

    worker = threading.Thread(target=run)
    worker.start()
    running.wait(60)
    while worker.is_alive():
        ticks += 1
        time.sleep(0.001)
    worker.join()
    assert sim.cycles == 4000
    assert ticks > 10, "the main thread ran while the run went on"


def test_a_second_call_while_running_is_refused():
    sim = veltrane.Simulation(free=20000, seed=1, threads=1)
    worker = threading.Thread(target=sim.run, args=(100_000,))
    worker.start()
    deadline = time.monotonic() + 60
    while sim.cycles == 0 and time.monotonic() < deadline:
        time.sleep(0.001)
    with pytest.raises(RuntimeError, match="busy"):
        sim.step_once()
    worker.join()
    assert sim.cycles == 100_000


def test_ctrl_c_stops_between_cycles_and_the_state_is_the_batch_tools(tmp_path):
    sim = veltrane.Simulation(free=5000, distribution=2, seed=4)
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        sim.run(100_000_000)
    timer.join()
    done = sim.cycles
    assert 0 < done < 100_000_000
    assert sim.measures is None
    dump = tmp_path / "dump.csv"
    batch("--free", 5000, "--distribution", 2, "--seed", 4, "--cycles", done, "--dump", dump, "--shot", tmp_path / "s.bmp")
    rows = read_dump(dump)
    assert np.array_equal(sim.dump()["X"], np.array([float(r["X"]) for r in rows]))
    sim.run(10)
    assert sim.cycles == done + 10


SWEEP_TO_INTERRUPT = '''
import signal, sys
import veltrane
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the parent left it at
print("ready", flush=True)
sys.stdin.readline()  # the parent has counted this process's threads before any run begins
try:
    veltrane.sweep(free=[20000, 30000], distribution=2, seeds=range(1, 3), cycles=10**9, jobs=2)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
# Nothing of the interrupted sweep runs on: a new one has the machine.
print(len(veltrane.sweep(free=1000, cycles=10)), flush=True)
'''


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def test_ctrl_c_stops_a_sweep_as_promptly_as_the_tool(tmp_path):
    """A real SIGINT to a process in sweep(), its runs begun (a billion cycles each, hours): it ends with
    KeyboardInterrupt within a generous limit, the runs cancelled between cycles."""
    if not os.path.isdir("/proc/self/task"):
        pytest.skip("no /proc/PID/task here to see the sweep's threads begin")
    script = tmp_path / "interrupted.py"
    script.write_text(SWEEP_TO_INTERRUPT)
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")  # numpy's own threads stay out
    child = subprocess.Popen([sys.executable, str(script)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline() == "ready\n"
        tasks = pathlib.Path("/proc/%d/task" % child.pid)
        before = len(list(tasks.iterdir()))
        child.stdin.write("go\n")
        child.stdin.flush()
        assert wait_for(lambda: len(list(tasks.iterdir())) >= before + 2, 60), "the sweep's two runs never began"
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        out, err = child.communicate(timeout=60)
        took = time.monotonic() - sent
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("sweep() went on for a minute after Ctrl+C")
    assert child.returncode == 0, err
    assert out.split() == ["interrupted", "1"], (out, err, took)


def test_help_reads_well():
    text = "".join(f.__doc__ for f in (veltrane.Simulation, veltrane.Simulation.run, veltrane.Simulation.dump, veltrane.sweep))
    for words in ("world units", "radians", "GIL", "KeyboardInterrupt", "strict", "COLUMNS"):
        assert words in text, words
    stub = pathlib.Path(veltrane.__file__).with_name("__init__.pyi")
    assert stub.exists() and "def sweep(" in stub.read_text()


def test_the_worked_example_draws_its_figure(tmp_path):
    figure = tmp_path / "figure.png"
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, str(EXAMPLE), "--quick", "--out", str(figure)], env=env,
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_a_run_given_twice_is_counted_once_in_the_summary(capfd):
    pandas = pytest.importorskip("pandas")
    rows = veltrane.sweep(free=[1000, 2000], distribution=2, seeds=range(1, 6), cycles=200)
    frame = rows.to_pandas()
    once = veltrane.summary(frame)
    capfd.readouterr()
    twice = veltrane.summary(pandas.concat([frame, frame]))
    assert [g["measured_strikes_n"] for g in twice] == [5, 5]
    assert twice == once
    said = capfd.readouterr().err
    assert said.count("each run is counted once") == 1, said
    assert "10 rows repeat runs given before them" in said
    other = frame.copy()
    other.loc[0, "collisions"] += 1
    with pytest.raises(ValueError, match="contradict"):
        veltrane.summary(pandas.concat([frame, other.iloc[[0]]]))
