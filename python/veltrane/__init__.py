"""Veltrane Simulator from Python.

Lay out and run the simulation as ``veltrane-batch`` does, read the granules as numpy arrays, take the
field's picture, and run sweeps as ``veltrane-sweep`` does, on every core, with the same bits:

    import veltrane
    sim = veltrane.Simulation(free=20000, distribution=2, seed=1)
    series = sim.run(5000, every=100, warmup=1000)   # numpy structured array
    sim.measures["strikes_per_1000_cycles"]
    rows = veltrane.sweep(free=[5000, 10000, 20000], distribution=[1, 2], seeds=range(1, 6),
                          cycles=3000, warmup=1000)
    rows.to_pandas()                                 # where pandas is installed
    parts = [veltrane.sweep(free=[5000, 10000], seeds=range(1, 6), cycles=3000, shard=(k, 3)) for k in (1, 2, 3)]
    veltrane.merge(parts)                            # the rows of the sweep run whole, as --merge gives them

Units: positions, the diameter and the step in world units (the world is 10 x 10); angles in radians;
seconds of the machine's own time.
"""

import json
import warnings
from typing import Any, Callable, Iterable, Optional, Sequence, SupportsIndex, Tuple, Union

try:
    import numpy as _numpy  # noqa: F401  (the compiled part's arrays are numpy's)
except ImportError as missing:
    raise ImportError("veltrane needs numpy, which this Python cannot import (%s); on Debian: apt-get install "
                      "python3-numpy" % (missing,), name="numpy") from missing

from ._veltrane import (_DEFAULT_GROUPS, BLOCK_COLUMNS, COLUMNS, MAX_GRANULES, VERDICTS, Simulation, __version__,
                        _merge, _summary, _sweep)

__all__ = ["BLOCK_COLUMNS", "COLUMNS", "MAX_GRANULES", "VERDICTS", "Simulation", "SweepRows", "merge", "summary", "sweep",
           "__version__"]
Simulation.__module__ = __name__  # help() and repr() name it veltrane.Simulation

Whole = SupportsIndex  # int, numpy's integers: anything with __index__ but a bool
Value = Union[SupportsIndex, float, str]

# BLOCK_COLUMNS: the columns of a sweep's blocks (veltrane-sweep --blocks writes them to
# NAME.blocks.csv with the run's parameters beside them). VERDICTS: what a window says of its rate.


def _frame(rows: Sequence[dict], columns: Sequence[str], record: Optional[dict]) -> Any:
    try:
        import pandas
    except ImportError as missing:
        raise ImportError("to_pandas needs pandas (on Debian: apt-get install python3-pandas)") from missing
    frame = pandas.DataFrame(list(rows), columns=list(columns))
    if record is not None:
        frame.attrs["record"] = record
    return frame


class SweepRows(list):
    """The rows of a sweep, in run order: one dict per run with the columns of veltrane-sweep's table
    (COLUMNS). Rates without a denominator are None; `verdict` is one of VERDICTS ("drift", "no drift
    detected", "too short to tell"), taken over batches of whole wrap periods whatever the blocks.

    .blocks   one dict per run and block, in run order: the rate over time, with the run's parameters
              beside it (BLOCK_COLUMNS, those of veltrane-sweep's NAME.blocks.csv)
    .series   {run: the run's series} when sweep() was asked for them, else None
    .record   how the rows were made: the program, its version and build, the date and the plan
    """

    def __init__(self, rows: Iterable[dict] = (), blocks: Optional[list] = None, series: Optional[dict] = None,
                 record: Optional[dict] = None) -> None:
        super().__init__(rows)
        self.blocks = blocks if blocks is not None else []
        self.series = series
        self.record = record

    def to_pandas(self, table: str = "runs") -> Any:
        """The rows ("runs") or the blocks ("blocks") as a pandas DataFrame, the columns in the table's
        order, with the record of how they were made in DataFrame.attrs["record"]."""
        if table == "runs":
            return _frame(self, COLUMNS, self.record)
        if table == "blocks":
            return _frame(self.blocks, BLOCK_COLUMNS, self.record)
        raise ValueError('table takes "runs" or "blocks", not %r' % (table,))


def summary(rows: Iterable[dict], by: Optional[Sequence[str]] = None) -> list:
    """What veltrane-sweep --summary gives, of these rows: one dict per combination of the `by` columns
    (default: every parameter but the seed), with n, mean, sd, se and the 95 % interval (Student's t)
    of measured_strikes, strikes_per_1000_cycles, strikes_per_flux_per_cycle and relative_change; the
    combination's drift over its seeds: the paired t test of the second halves' rates against the
    first halves' (rate_change, relative_rate_change, each with its 95 % interval, drift_p_value, and
    verdict: drift when drift_p_value < 0.05), the sign test's sign_p_value, runs_fell and runs_rose;
    and how many runs said drift, no drift detected or too short to tell on their own. Values as the
    summary file writes them, read back as numbers (None where undefined; the verdict a text)."""
    named = "rows"
    if hasattr(rows, "to_dict"):  # a DataFrame: its rows by position
        rows, named = rows.to_dict("records"), "rows.iloc"
    header, lines = _summary(list(rows), list(by if by is not None else _DEFAULT_GROUPS), named)
    out = []
    for line in lines:
        entry = {}
        for name, text in zip(header, line):
            if text == "":
                entry[name] = None
            elif name == "verdict":
                entry[name] = text
            elif name in ("diameter", "step") or not text.lstrip("-").isdigit():
                entry[name] = float(text)
            else:
                entry[name] = int(text)
        out.append(entry)
    return out


def sweep(free: Union[Value, Iterable[Value]] = 10000,
          flux: Union[Value, Iterable[Value]] = 500,
          diameter: Union[Value, Iterable[Value]] = 0.01,
          step: Union[Value, Iterable[Value]] = 0.005,
          distribution: Union[Whole, Iterable[Whole]] = 1,
          seeds: Union[Whole, Iterable[Whole]] = (1,),
          cycles: Whole = 1000,
          warmup: Whole = 0,
          jobs: Optional[Whole] = None,
          progress: Optional[Callable[[int, int], Any]] = None,
          strict: bool = False,
          blocks: Optional[Whole] = None,
          settle_tolerance: Optional[float] = None,
          series: bool = False,
          shard: Optional[Tuple[Whole, Whole]] = None) -> SweepRows:
    """Runs every combination of the parameter lists, as veltrane-sweep does, and returns its rows.

    free, flux, diameter, step   a value or a list of values (numbers, or texts as typed into the
                                 window's boxes); corrected as the boxes correct them, with a
                                 UserWarning for each correction (strict=True: a ValueError instead).
    distribution                 1 to 4, or a list of them. Distributions 1 and 3 lay out the same
                                 whatever the seed: each of their combinations runs once, with the
                                 first seed.
    seeds                        a seed or an iterable of seeds (range(1, 11), numpy.arange(1, 11)).
                                 Seeds, counts and cycles are whole numbers: int, numpy's integers,
                                 anything with __index__; never a bool or a float.
    cycles, warmup               cycles of each run; the measures count the strikes after the first
                                 `warmup` cycles.
    blocks                       the measured window in blocks of this many cycles (None: ten blocks),
                                 in .blocks; the verdict does not depend on them.
    settle_tolerance             no longer used (the verdict needs no tolerance): a DeprecationWarning.
    series                       also keep each run's series (a row every 100 cycles) in .series.
    jobs                         runs at the same time, on C++ threads (None: one per processor).
    progress                     called as progress(done, total) while runs finish.
    shard                        (k, n): only the runs r with (r - 1) mod n = k - 1, as veltrane-sweep
                                 --shard k/n, for one of n workers; merge() joins the n parts.

    Returns a SweepRows list, in the plan's order (free, flux, diameter, step, distribution, seed, the
    last varying fastest), with the columns (veltrane.COLUMNS) and the values of veltrane-sweep's table
    (seconds are the machine's own). The strike rate moves over a run: read the drift columns (verdict,
    relative_change), summary() over the seeds and .blocks before any single rate. Ctrl+C stops the
    sweep at once: no run begins, those begun end after the cycle they are in, KeyboardInterrupt (no
    rows).
    """
    if settle_tolerance is not None:
        if isinstance(settle_tolerance, (bool, _numpy.bool_)):
            raise TypeError("settle_tolerance takes a share from 0 (0.05 for 5 %), not a bool")
        warnings.warn("settle_tolerance is no longer used: the verdict (drift, no drift detected or too short "
                      "to tell) needs no tolerance", DeprecationWarning, stacklevel=2)
    rows, block_rows, kept, record = _sweep(free, flux, diameter, step, distribution, seeds, cycles, warmup, jobs,
                                            progress, strict, blocks, series, shard)
    return SweepRows(rows, block_rows, kept, json.loads(record))


def merge(parts: Iterable[Any]) -> SweepRows:
    """Joins the shards of one sweep, as veltrane-sweep --merge does: the rows in plan order, with their
    blocks where the plan has them.

    parts    the rows of each shard: what sweep(..., shard=(k, n)) returned (its .record holds the plan,
             its .blocks the blocks), or a DataFrame of them with the record in attrs["record"] (its
             blocks are not there: the rows are merged alone). Every run of the plan must stand in
             exactly one part; a run twice, a run missing, parts of two plans, and blocks that are not
             each run's whole window are refused with a ValueError that says which.

    Returns a SweepRows equal to the rows of the same sweep unsharded (seconds are the runs' own).
    """
    rows, blocks, records = [], [], []
    for k, part in enumerate(parts):
        if hasattr(part, "to_dict") and hasattr(part, "attrs"):  # a DataFrame of the rows
            record, part_rows, part_blocks = part.attrs.get("record"), part.to_dict("records"), None
        else:
            record, part_rows = getattr(part, "record", None), list(part)
            part_blocks = getattr(part, "blocks", None) or None
        if not isinstance(record, dict):
            raise ValueError("parts[%d] is not a sweep's rows: it has no record of how it was made (.record, or "
                             "attrs[\"record\"] of a DataFrame)" % k)
        rows.append(part_rows)
        blocks.append(part_blocks)
        records.append(json.dumps(record))
    merged, block_rows, _, record = _merge(rows, blocks, records)
    return SweepRows(merged, block_rows, None, json.loads(record))
