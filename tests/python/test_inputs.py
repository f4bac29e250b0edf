"""What the module takes from a caller: whole numbers of any kind Python calls one (numpy's included), and
rows for a summary checked as veltrane-sweep checks a table's lines."""

import math
import warnings

import numpy as np
import pytest

import veltrane


class Count:
    """A whole number of the caller's own, as Python defines one: it has __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def without_seconds(rows):
    return [{k: v for k, v in row.items() if k != "seconds"} for row in rows]


# Each call with numpy's (or the caller's own) whole numbers against the same call with ints: the same rows.
SWEEPS = [
    ("free as numpy.arange", dict(free=np.arange(1000, 3001, 1000)), dict(free=[1000, 2000, 3000])),
    ("flux as a 0-d array", dict(flux=np.array(300)), dict(flux=300)),
    ("seeds as numpy.arange", dict(distribution=2, seeds=np.arange(1, 4)), dict(distribution=2, seeds=[1, 2, 3])),
    ("the largest seed as numpy.uint64", dict(distribution=2, seeds=np.uint64(2**64 - 1)),
     dict(distribution=2, seeds=2**64 - 1)),
    ("distribution as numpy.int64", dict(distribution=np.int64(2)), dict(distribution=2)),
    ("distributions as an array", dict(distribution=np.array([1, 4], dtype=np.int8)), dict(distribution=[1, 4])),
    ("cycles, warmup, blocks, jobs", dict(cycles=np.int64(60), warmup=np.int32(20), blocks=np.int16(10),
                                          jobs=np.uint8(1)),
     dict(cycles=60, warmup=20, blocks=10, jobs=1)),
    ("a class with __index__", dict(free=Count(2000), seeds=[Count(5)], distribution=Count(2), cycles=Count(30)),
     dict(free=2000, seeds=[5], distribution=2, cycles=30)),
]


@pytest.mark.parametrize("given, plain", [(g, p) for _, g, p in SWEEPS], ids=[name for name, _, _ in SWEEPS])
def test_a_sweep_takes_any_whole_number(given, plain):
    settings = dict(free=1000, cycles=40)
    got = veltrane.sweep(**{**settings, **given})
    want = veltrane.sweep(**{**settings, **plain})
    assert without_seconds(got) == without_seconds(want)
    assert got.blocks == want.blocks


def test_a_simulation_takes_any_whole_number():
    given = veltrane.Simulation(free=np.int64(3000), flux=np.int16(200), distribution=np.int64(2), seed=np.uint64(7),
                                threads=np.int8(1))
    plain = veltrane.Simulation(free=3000, flux=200, distribution=2, seed=7, threads=1)
    assert given.parameters == plain.parameters and given.seed == 7 and given.threads == 1
    series = given.run(np.int64(50), every=np.int32(20), warmup=np.uint16(10))
    assert list(series["cycle"]) == [20, 40, 50]
    assert plain.run(50, every=20, warmup=10) is not None
    assert given.measures == plain.measures and given.measures["warmup"] == 10
    given.layout(seed=Count(9))
    assert given.seed == 9


# A bool is a whole number to Python (True == 1), but never a count or a seed here: True given for a
# count is a slip (an argument in the wrong place), not one run. A float is refused even when whole,
# as range() refuses it; numpy's float32 has no place in it either (a truncated 3.5 would be a seed of 3).
REFUSED = [
    ("cycles True", lambda: veltrane.sweep(cycles=True), TypeError, "cycles takes a whole number, not a bool"),
    ("cycles numpy.bool_", lambda: veltrane.sweep(cycles=np.True_), TypeError, "cycles takes a whole number, not a bool"),
    ("cycles 2.0", lambda: veltrane.sweep(cycles=2.0), TypeError, "cycles takes a whole number, not float 2.0"),
    ("cycles -1 as numpy", lambda: veltrane.sweep(cycles=np.int64(-1)), ValueError, "cycles takes a whole number from 0"),
    ("cycles beyond 64 bits", lambda: veltrane.sweep(cycles=2**64), ValueError, "cycles takes a whole number from 0"),
    ("warmup over the cycles", lambda: veltrane.sweep(cycles=np.int64(10), warmup=np.int64(11)), ValueError,
     "warmup takes a whole number of cycles from 0 to the cycles, not 11"),
    ("jobs as a list", lambda: veltrane.sweep(cycles=1, jobs=np.array([1, 2])), TypeError, "jobs takes a whole number"),
    ("jobs 0", lambda: veltrane.sweep(cycles=1, jobs=0), ValueError, "jobs takes a whole number from 1"),
    ("blocks False", lambda: veltrane.sweep(cycles=10, blocks=False), TypeError, "blocks takes a whole number, not a bool"),
    ("blocks 2.5", lambda: veltrane.sweep(cycles=10, blocks=2.5), TypeError, "blocks takes a whole number"),
    ("distribution 2.0", lambda: veltrane.sweep(cycles=1, distribution=2.0), TypeError, "distribution takes a whole number"),
    ("distribution True", lambda: veltrane.sweep(cycles=1, distribution=[True]), TypeError, "not a bool"),
    ("distribution 5 as numpy", lambda: veltrane.sweep(cycles=1, distribution=np.int64(5)), ValueError,
     "distribution takes 1, 2, 3 or 4, not 5"),
    ("seed 1.5", lambda: veltrane.sweep(cycles=1, seeds=[1.5]), TypeError, "seeds takes whole numbers"),
    ("seed numpy.float64 2.0", lambda: veltrane.sweep(cycles=1, seeds=np.array([2.0])), TypeError,
     "seeds takes whole numbers"),
    ("seed True", lambda: veltrane.sweep(cycles=1, seeds=True), TypeError, "seeds takes whole numbers .* not a bool"),
    ("settle_tolerance True", lambda: veltrane.sweep(cycles=1, settle_tolerance=True), TypeError, "not a bool"),
    ("free True", lambda: veltrane.sweep(cycles=1, free=[np.True_]), TypeError, "free takes a number or a text, not a bool"),
    ("free an array of arrays", lambda: veltrane.Simulation(free=np.array([1000, 2000])), TypeError,
     "free takes a number or a text, not ndarray"),
    ("Simulation seed float32", lambda: veltrane.Simulation(seed=np.float32(3.5)), TypeError, "seed takes whole numbers"),
    ("Simulation seed -1", lambda: veltrane.Simulation(seed=-1), ValueError, "seed takes whole numbers"),
    ("Simulation distribution True", lambda: veltrane.Simulation(distribution=True), TypeError, "not a bool"),
    ("Simulation threads True", lambda: veltrane.Simulation(threads=True), TypeError,
     "threads takes a whole number, not a bool"),
    ("Simulation threads 33", lambda: veltrane.Simulation(threads=np.int64(33)), ValueError,
     'threads takes "auto" or a whole number from 1 to 32, not 33'),
    ("run cycles True", lambda: veltrane.Simulation(free=1000, seed=1).run(True), TypeError, "cycles takes a whole number"),
    ("run every 2.5", lambda: veltrane.Simulation(free=1000, seed=1).run(10, every=2.5), TypeError,
     "every takes a whole number"),
    ("run every 0 as numpy", lambda: veltrane.Simulation(free=1000, seed=1).run(10, every=np.int8(0)), ValueError,
     "every takes a whole number of cycles from 1"),
    ("layout seed 1.0", lambda: veltrane.Simulation(free=1000, seed=1).layout(seed=1.0), TypeError, "seed takes"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_what_is_no_whole_number_is_refused_by_name(call, error, message):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(error, match=message):
            call()


@pytest.fixture(scope="module")
def rows():
    return veltrane.sweep(free=[1000, 2000], distribution=2, seeds=range(1, 4), cycles=200, warmup=50)


def changed(frame, column, value, at=1):
    frame = frame.copy()
    frame[column] = frame[column].astype(object)
    frame.at[at, column] = value
    return frame


# A row a summary refuses, and what it says: every column checked as the table reader checks a line.
HOSTILE = [
    ("a text with a comma", "diameter", "0.01,0.02", 'column "diameter" holds "0.01,0.02"'),
    ("a quote", "step", '0.005"', 'column "step" holds "0.005""'),
    ("fewer strikes than none", "measured_strikes", -5, 'column "measured_strikes" holds "-5"'),
    ("more strikes measured than counted", "measured_strikes", 10**9, 'column "measured_strikes" holds "1000000000"'),
    ("a verdict not one of the three", "verdict", "yes", 'column "verdict" holds "yes"'),
    ("half a granule", "free", 1000.5, 'column "free" holds "1000.5"'),
    ("a total that is no sum", "total", 1, 'column "total" holds "1"'),
    ("a rate not of its counts", "strikes_per_1000_cycles", 1.5, 'column "strikes_per_1000_cycles" holds "1.5"'),
    ("endless seconds", "seconds", math.inf, 'column "seconds" holds "inf"'),
    ("a distribution of 7", "distribution", 7, 'column "distribution" holds "7"'),
    ("a count missing", "collisions", None, 'column "collisions" holds ""'),
    ("a value of no kind", "seed", object(), 'column "seed" holds object <object object at'),
]


@pytest.mark.parametrize("column, value, message", [h[1:] for h in HOSTILE], ids=[h[0] for h in HOSTILE])
def test_a_summary_refuses_a_row_the_table_reader_refuses(rows, column, value, message):
    pytest.importorskip("pandas")
    frame = changed(rows.to_pandas(), column, value)
    with pytest.raises(ValueError) as raised:
        veltrane.summary(frame)
    assert str(raised.value).startswith("rows.iloc[1] is not a row of a sweep: " + message), str(raised.value)
    # The same row in a list of dicts is named by its place in the list.
    records = frame.to_dict("records")
    with pytest.raises(ValueError, match=r"^rows\[1\] is not a row of a sweep: "):
        veltrane.summary(records)


def test_a_summary_names_a_missing_column_and_what_is_no_row(rows):
    records = [dict(r) for r in rows]
    del records[2]["seconds"]
    with pytest.raises(ValueError, match=r'^rows\[2\] is not a row of a sweep: it has no column "seconds"$'):
        veltrane.summary(records)
    with pytest.raises(ValueError, match=r"^rows\[0\] is not a row of a sweep: a dict of its columns, not list$"):
        veltrane.summary([list(rows[0].values())])


def test_a_summary_reads_rows_by_value(rows):
    """What a caller's own rows hold for the same values: numpy's numbers, counts as floats, pandas' missing
    values, texts of numbers, other columns beside; the summary is that of the rows as sweep() gave them."""
    want = veltrane.summary(rows)
    mine = []
    for r in rows:
        row = dict(r)
        row["collisions"] = np.int64(row["collisions"])
        row["measured_strikes"] = float(row["measured_strikes"])
        row["seed"] = np.uint64(row["seed"])
        row["diameter"] = str(row["diameter"])
        row["trend_change"] = float("nan") if row["trend_change"] is None else np.float64(row["trend_change"])
        row["batches"] = float("nan") if row["batches"] is None else np.float64(row["batches"])
        row["note"] = "a column of the caller's, with, commas"
        mine.append(row)
    assert veltrane.summary(mine) == want
    assert veltrane.summary(rows, by=["free"])[0]["strikes_per_1000_cycles_n"] == 3
