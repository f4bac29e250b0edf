# Types of the veltrane module, for editors and type checkers.
from typing import Any, Callable, Iterable, Optional, Sequence, SupportsIndex, Union, overload

import os
import numpy
import numpy.typing

__version__: str
COLUMNS: tuple[str, ...]
BLOCK_COLUMNS: tuple[str, ...]
VERDICTS: tuple[str, ...]
MAX_GRANULES: int

# A whole number is anything with __index__ (int, numpy's integers), never a bool or a float.
Whole = SupportsIndex
Value = Union[SupportsIndex, float, str]

# The compiled classes' metaclass (pybind11_builtins.pybind11_type).
class _pybind11_type(type): ...

class Simulation(metaclass=_pybind11_type):
    """A Veltrane simulation, laid out and run as veltrane-batch runs it."""

    def __init__(self, free: Value = 10000, flux: Value = 500, diameter: Value = 0.01, step: Value = 0.005,
                 distribution: Whole = 1, seed: Optional[Whole] = None, threads: Union[str, Whole] = "auto",
                 strict: bool = False) -> None: ...
    def layout(self, seed: Optional[Whole] = None) -> None:
        """A new layout of the same parameters and distribution; the counters start again."""
    @overload
    def run(self, cycles: Whole, every: None = None, warmup: Whole = 0) -> None:
        """Runs `cycles` cycles without the GIL."""
    @overload
    def run(self, cycles: Whole, every: Whole, warmup: Whole = 0) -> numpy.ndarray:
        """Runs `cycles` cycles without the GIL; the series (cycle, collisions, strikes, seconds,
        flux_heading, repeat_strikes), a row every `every` cycles."""
    def step_once(self) -> int:
        """Exactly one cycle; the strikes it counted."""
    def save(self, path: Union[str, "os.PathLike[str]"]) -> None:
        """Saves the run as it stands in a state file (.veltrane-state), replaced whole."""
    def to_bytes(self) -> bytes:
        """The state file's bytes of the run as it stands."""
    @staticmethod
    def load(path: Union[str, "os.PathLike[str]"], threads: Union[str, Whole] = "auto") -> "Simulation":
        """The run saved in a state file, picked up where it stood; ValueError when refused."""
    @staticmethod
    def from_bytes(data: bytes, threads: Union[str, Whole] = "auto") -> "Simulation":
        """The run in a state file's bytes; ValueError when refused."""
    def command(self) -> str:
        """The veltrane-batch command that repeats this run as it stands."""
    def link(self, page: str = "veltrane.html") -> str:
        """The address of the page for browsers that repeats this run as it stands."""
    def dump(self) -> numpy.ndarray:
        """A copy of the particle table: index, X, Y, Angle, Hit, IsFlux, DrawnX, DrawnY."""
    def picture(self) -> numpy.typing.NDArray[numpy.uint8]:
        """The field as --shot saves it: (1000, 1000, 3), rows from the top, RGB."""
    @property
    def x(self) -> numpy.typing.NDArray[numpy.float64]:
        """Read-only view: x of every granule, world units."""
    @property
    def y(self) -> numpy.typing.NDArray[numpy.float64]:
        """Read-only view: y of every granule, world units."""
    @property
    def angle(self) -> numpy.typing.NDArray[numpy.float64]:
        """Read-only view: heading of every granule, radians."""
    @property
    def hit(self) -> numpy.typing.NDArray[numpy.int32]:
        """Read-only view: 0, or -1 for a free granule struck since it last wrapped around."""
    @property
    def cycles(self) -> int: ...
    @property
    def collisions(self) -> int: ...
    @property
    def seed(self) -> int: ...
    @property
    def threads(self) -> int: ...
    @property
    def parameters(self) -> dict[str, Any]: ...
    @property
    def measures(self) -> Optional[dict[str, Any]]: ...
    @property
    def drift(self) -> Optional[dict[str, Any]]:
        """What the last run's window says of its rate: verdict, drift_p_value, trend_change, ..."""

class SweepRows(list[dict[str, Any]]):
    blocks: list[dict[str, Any]]
    series: Optional[dict[int, numpy.ndarray]]
    record: Optional[dict[str, Any]]
    def __init__(self, rows: Iterable[dict[str, Any]] = (), blocks: Optional[list[dict[str, Any]]] = None,
                 series: Optional[dict[int, numpy.ndarray]] = None, record: Optional[dict[str, Any]] = None) -> None: ...
    def to_pandas(self, table: str = "runs") -> Any: ...

def summary(rows: Iterable[dict[str, Any]], by: Optional[Sequence[str]] = None) -> list[dict[str, Any]]:
    """What veltrane-sweep --summary gives, of these rows, grouped by the `by` columns."""

def sweep(free: Union[Value, Iterable[Value]] = 10000, flux: Union[Value, Iterable[Value]] = 500,
          diameter: Union[Value, Iterable[Value]] = 0.01, step: Union[Value, Iterable[Value]] = 0.005,
          distribution: Union[Whole, Iterable[Whole]] = 1, seeds: Union[Whole, Iterable[Whole]] = (1,),
          cycles: Whole = 1000, warmup: Whole = 0, jobs: Optional[Whole] = None,
          progress: Optional[Callable[[int, int], Any]] = None, strict: bool = False,
          blocks: Optional[Whole] = None, settle_tolerance: Optional[float] = None, series: bool = False,
          shard: Optional[tuple[Whole, Whole]] = None) -> SweepRows:
    """Runs every combination of the parameter lists, as veltrane-sweep does, and returns its rows."""

def merge(parts: Iterable[Any]) -> SweepRows:
    """Joins the shards of one sweep, as veltrane-sweep --merge does."""
