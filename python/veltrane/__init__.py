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

Units: positions, the diameter and the step in world units (the world is 10 x 10); angles in radians;
seconds of the machine's own time.
"""

from typing import Any, Callable, Iterable, Optional, Union

from ._veltrane import COLUMNS, MAX_GRANULES, Simulation, __version__, _sweep

__all__ = ["COLUMNS", "MAX_GRANULES", "Simulation", "SweepRows", "sweep", "__version__"]
Simulation.__module__ = __name__  # help() and repr() name it veltrane.Simulation

Value = Union[int, float, str]


class SweepRows(list):
    """The rows of a sweep, in run order: one dict per run with the columns of veltrane-sweep's table
    (COLUMNS). Rates without a denominator are None."""

    def to_pandas(self) -> Any:
        """The rows as a pandas DataFrame, the columns in the table's order."""
        try:
            import pandas
        except ImportError as missing:
            raise ImportError("to_pandas needs pandas (on Debian: apt-get install python3-pandas)") from missing
        return pandas.DataFrame(list(self), columns=list(COLUMNS))


def sweep(free: Union[Value, Iterable[Value]] = 10000,
          flux: Union[Value, Iterable[Value]] = 500,
          diameter: Union[Value, Iterable[Value]] = 0.01,
          step: Union[Value, Iterable[Value]] = 0.005,
          distribution: Union[int, Iterable[int]] = 1,
          seeds: Union[int, Iterable[int]] = (1,),
          cycles: int = 1000,
          warmup: int = 0,
          jobs: Optional[int] = None,
          progress: Optional[Callable[[int, int], Any]] = None,
          strict: bool = False) -> SweepRows:
    """Runs every combination of the parameter lists, as veltrane-sweep does, and returns its rows.

    free, flux, diameter, step   a value or a list of values (numbers, or texts as typed into the
                                 window's boxes); corrected as the boxes correct them, with a
                                 UserWarning for each correction (strict=True: a ValueError instead).
    distribution                 1 to 4, or a list of them. Distributions 1 and 3 lay out the same
                                 whatever the seed: each of their combinations runs once, with the
                                 first seed.
    seeds                        a seed or an iterable of seeds (range(1, 11)).
    cycles, warmup               cycles of each run; the measures count the strikes after the first
                                 `warmup` cycles.
    jobs                         runs at the same time, on C++ threads (None: one per processor).
    progress                     called as progress(done, total) while runs finish.

    Returns a SweepRows list, in the plan's order (free, flux, diameter, step, distribution, seed, the
    last varying fastest), with the columns (veltrane.COLUMNS) and the values of veltrane-sweep's table
    (seconds are the machine's own). Ctrl+C stops the sweep: no run begins, those begun finish, KeyboardInterrupt.
    """
    return SweepRows(_sweep(free, flux, diameter, step, distribution, seeds, cycles, warmup, jobs, progress, strict))
