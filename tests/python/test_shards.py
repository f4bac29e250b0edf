"""A sweep split into shards and merged again, from Python: the rows and blocks of veltrane-sweep
--shard K/N, joined by veltrane.merge as --merge joins them, and what a merge refuses."""

import csv
import functools
import os
import pickle
import subprocess
import warnings

import pytest

import veltrane

SWEEP = os.environ["VELTRANE_SWEEP"]
# Distribution 1 lays out once for all seeds: 2 free counts x (1 + 3) runs, cut into blocks of 60 cycles
# (61-120, 121-180, 181-200 after the warm-up).
PLAN = dict(free=[1000, 2000], distribution=[1, 2], seeds=range(1, 4), cycles=200, warmup=60, blocks=60)
TOOL_PLAN = ["--free", "1000,2000", "--distribution", "1,2", "--seeds", "1..3", "--cycles", "200", "--warmup", "60",
             "--blocks", "60"]


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def assert_rows_equal(got, want, columns):
    """Python's rows against a table's, by value; seconds are each run's own time."""
    assert len(got) == len(want)
    for mine, theirs in zip(got, want):
        assert list(mine) == list(columns)
        for column in columns:
            if column == "seconds":
                continue
            text, value = theirs[column], mine[column]
            if text == "":
                assert value is None, (column, mine)
            elif column == "settled":
                assert value is (text == "true"), (column, mine)
            else:
                assert value == type(value)(text), (column, value, text)


def without_seconds(rows):
    return [{k: v for k, v in row.items() if k != "seconds"} for row in rows]


def test_shards_are_the_tools_shards_and_merge_as_the_tool_merges(tmp_path):
    parts = [veltrane.sweep(**PLAN, shard=(k, 3), jobs=2) for k in (1, 2, 3)]
    tables = []
    for k in (1, 2, 3):
        table = tmp_path / ("part-%d.csv" % k)
        subprocess.run([SWEEP, *TOOL_PLAN, "--shard", "%d/3" % k, "--jobs", "2", "--out", str(table)], check=True,
                       capture_output=True)
        tables.append(str(table))
        assert_rows_equal(parts[k - 1], read_csv(table), veltrane.COLUMNS)
        assert_rows_equal(parts[k - 1].blocks, read_csv(tmp_path / ("part-%d.blocks.csv" % k)), veltrane.BLOCK_COLUMNS)
        assert [r["run"] for r in parts[k - 1]] == list(range(k, 9, 3))
        assert parts[k - 1].record["shard"] == "%d/3" % k
    merged_table = tmp_path / "merged.csv"
    subprocess.run([SWEEP, "--merge", str(merged_table), *tables], check=True, capture_output=True)

    # The parts as a worker's process hands them back: pickled.
    merged = veltrane.merge(pickle.loads(pickle.dumps(p)) for p in reversed(parts))
    assert isinstance(merged, veltrane.SweepRows)
    assert_rows_equal(merged, read_csv(merged_table), veltrane.COLUMNS)
    assert_rows_equal(merged.blocks, read_csv(tmp_path / "merged.blocks.csv"), veltrane.BLOCK_COLUMNS)
    whole = veltrane.sweep(**PLAN)
    assert without_seconds(merged) == without_seconds(whole)
    assert merged.blocks == whole.blocks and len(merged.blocks) == 8 * 3
    assert merged.record["plan"] == whole.record["plan"]
    assert merged.record["parts"] == ["3/3", "2/3", "1/3"] and merged.record["program"] == "veltrane.merge"
    assert veltrane.summary(merged) == veltrane.summary(whole)


def test_a_shard_of_more_workers_than_runs_is_empty_and_merges_with_the_drifts_blocks():
    # Without blocks= each run still has the ten blocks its drift is taken over: merged too.
    parts = [veltrane.sweep(free=1000, distribution=2, seeds=[1, 2], cycles=50, shard=(k, 4)) for k in (1, 2, 3, 4)]
    assert [len(p) for p in parts] == [1, 1, 0, 0]
    merged, whole = veltrane.merge(parts), veltrane.sweep(free=1000, distribution=2, seeds=[1, 2], cycles=50)
    assert without_seconds(merged) == without_seconds(whole)
    assert merged.blocks == whole.blocks and len(whole.blocks) == 2 * 10


def test_merging_data_frames_merges_their_rows_and_says_the_blocks_are_not_there():
    pandas = pytest.importorskip("pandas")
    parts = [veltrane.sweep(**PLAN, shard=(k, 2)) for k in (1, 2)]
    frames = [p.to_pandas() for p in parts]
    assert all(isinstance(f, pandas.DataFrame) for f in frames)
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        merged = veltrane.merge(frames)
    assert [str(w.message) for w in said] == [
        "the plan cut its runs into blocks of 60 cycles, but no part has its blocks: only the rows are merged"]
    assert without_seconds(merged) == without_seconds(veltrane.sweep(**PLAN)) and merged.blocks == []


def shards(n=3, **changes):
    return [veltrane.sweep(**dict(PLAN, **changes), shard=(k, n)) for k in range(1, n + 1)]


def with_blocks(part, blocks):
    return veltrane.SweepRows(part, blocks=blocks, record=part.record)


@functools.lru_cache(maxsize=None)
def refusals():
    a, b, c = shards()
    other = shards(cycles=240)
    strikes = [dict(block) for block in b.blocks]
    first = strikes[0]  # one strike more, its rates those of its strikes: a block that reads, of a wrong run
    first["strikes"] += 1
    cycles = first["last_cycle"] - first["first_cycle"] + 1
    first["strikes_per_1000_cycles"] = first["strikes"] * 1000 / cycles
    first["strikes_per_flux_per_cycle"] = first["strikes"] / (first["flux"] * cycles)
    return [
        ([a, b], "2 of the plan's 8 runs are missing from the parts \\(the first: run 3\\)"),
        ([a, b, c, a], "run 1 stands in more than one part \\(a part given twice\\?\\)"),
        ([a, veltrane.SweepRows(other[1], record=b.record), c, b],
         "run 2 differs between the parts: they are not of one plan"),
        ([a, other[1], c], "the parts are not the shards of one plan: parts\\[1\\] has another"),
        ([a, with_blocks(b, b.blocks[:-1]), c], "parts\\[1\\].blocks holds 2 blocks of run 8, whose window has 3"),
        ([a, with_blocks(b, strikes), c], "parts\\[1\\].blocks holds blocks of run 2 with .* strikes in all, where its "
                                          "row measured"),
        ([a, with_blocks(b, b.blocks + b.blocks[:1]), c], "parts\\[1\\].blocks\\[9\\] holds block 1 of run 2 again"),
        ([a, with_blocks(b, b.blocks + c.blocks[:1]), c], None),  # a block of a run in another part: left out there
        ([a, with_blocks(b, []), c], "parts\\[0\\] has its blocks and parts\\[1\\] has none \\(parts\\[1\\].blocks\\)"),
        ([a, with_blocks(b, [dict(b.blocks[0], block=0)] + b.blocks[1:]), c],
         "parts\\[1\\].blocks\\[0\\] is not a block of a sweep: .*block"),
        ([a, veltrane.SweepRows(b), c], "parts\\[1\\] is not a sweep's rows: it has no record"),
        ([a, veltrane.SweepRows(b, record={"plan": {}}), c], "parts\\[1\\] is not a sweep's rows: its record holds no plan"),
        ([a, veltrane.SweepRows([{"run": 2}], record=b.record), c], "parts\\[1\\]\\[0\\] is not a row of a sweep"),
        ([], "there are no parts to merge"),
        (shards(n=10)[8:], "the parts hold no runs"),
    ]


@pytest.mark.parametrize("case", range(15))
def test_merge_refuses_what_is_not_every_run_of_one_plan_once(case):
    assert len(refusals()) == 15
    parts, message = refusals()[case]
    if message is None:
        assert len(veltrane.merge(parts)) == 8
        return
    with pytest.raises(ValueError, match=message):
        veltrane.merge(parts)


@pytest.mark.parametrize("shard, error, message", [
    ((0, 3), ValueError, "shard's k takes a whole number from 1 to n \\(3\\), not 0"),
    ((4, 3), ValueError, "shard's k takes a whole number from 1 to n \\(3\\), not 4"),
    ((1, 0), ValueError, "shard's n takes a whole number from 1, not 0"),
    ((1.0, 2), TypeError, "shard's k takes a whole number, not float"),
    ((True, 2), TypeError, "shard's k takes a whole number, not a bool"),
    ("1/3", TypeError, "shard takes \\(k, n\\)"),
    ((1, 2, 3), TypeError, "shard takes \\(k, n\\)"),
    (2, TypeError, "shard takes \\(k, n\\)"),
])
def test_a_wrong_shard_is_named(shard, error, message):
    with pytest.raises(error, match=message):
        veltrane.sweep(cycles=10, shard=shard)
