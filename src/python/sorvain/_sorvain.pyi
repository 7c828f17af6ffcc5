"""The Sorvain instrument from Python: the same session as the window and sorvain-cli."""

import builtins
import os
from typing import Any, Callable, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

StrPath = Union[str, os.PathLike[str]]

__version__: str

class InstrumentError(RuntimeError):
    """Nothing could be done: a message the window would show as a box; the text is the box's."""

class InstrumentWarning(UserWarning):
    """A capture or series that took frames showed a message box; the frames are returned."""

class IncompleteFramesWarning(InstrumentWarning):
    """Frames fell short; they are returned and marked False in last_metadata['complete']."""

class NotDetected(InstrumentError):
    """No instrument answered when the session started."""

class StopSeries(Exception):
    """Raised by an on_frame callback to end the series and return the frames so far."""

class ChannelValues:
    """Per-channel values, indexed by channel number 1..4."""
    def __getitem__(self, channel: int) -> Any: ...
    def __setitem__(self, channel: int, value: Any) -> None: ...
    def __len__(self) -> int: ...

class Regions:
    """The regions of interest of an instrument: named rectangles or pixel sets per chip."""
    def load(self, path: str) -> None: ...
    def save(self, path: str) -> None: ...
    def add(
        self,
        name: str,
        chip: int,
        *,
        rect: Optional[tuple[int, int, int, int]] = None,
        pixels: Optional[Sequence[tuple[int, int]]] = None,
    ) -> None: ...
    def add_grid(
        self,
        chips: int | Sequence[int],
        rows: int,
        cols: int,
        *,
        origin: tuple[int, int],
        pitch: tuple[int, int],
        size: tuple[int, int],
        shape: str = "rect",
    ) -> None: ...
    def remove(self, name: str) -> None: ...
    def set_fit_options(
        self,
        *,
        models: Sequence[str] = ("linear", "exponential", "threshold"),
        quantity: str = "mean",
        window: Optional[tuple[Optional[float], Optional[float]]] = None,
        threshold: Optional[float] = None,
        baseline_frames: int = 5,
    ) -> None: ...
    def set_background(self, source: str = "last frame") -> None: ...
    # The method list() hides the built-in list in this class's body.
    def list(self) -> builtins.list[dict[str, Any]]: ...
    def __len__(self) -> int: ...
    @property
    def frame_size(self) -> int: ...
    f0_frames: int
    @property
    def background_chips(self) -> builtins.list[int]: ...

class Instrument:
    """An instrument session: every call runs the same action as the window."""
    def __init__(
        self,
        simulate: Optional[int] = None,
        sim_seed: int = 1,
        replay: Optional[str] = None,
        record: Optional[str] = None,
        config: Optional[str] = None,
        timeout_ms: Optional[int] = None,
        sim_real_time: bool = False,
        *,
        device: Optional[str] = None,
        sim_fault: Sequence[str] = (),
        record_replies: Optional[str] = None,
    ) -> None: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    def __enter__(self) -> "Instrument": ...
    def __exit__(self, *exc: object) -> None: ...
    def stop(self) -> None: ...
    def info(self) -> dict[str, str]: ...
    def trim(self) -> dict[str, Any]: ...
    def capture(
        self,
        frames: int = 1,
        *,
        csv: Optional[StrPath] = None,
        tiff: Optional[StrPath] = None,
        regions_csv: Optional[StrPath] = None,
        fits_csv: Optional[StrPath] = None,
        **outputs: Optional[StrPath],
    ) -> npt.NDArray[np.int32]: ...
    def kinetic(
        self,
        count: int,
        interval_ms: int,
        on_frame: Optional[Callable[[int, int, npt.NDArray[np.int32]], None]] = None,
        *,
        series_file: Union[None, bool, StrPath] = None,
        csv: Optional[StrPath] = None,
        tiff: Optional[StrPath] = None,
        regions_csv: Optional[StrPath] = None,
        fits_csv: Optional[StrPath] = None,
        **outputs: Optional[StrPath],
    ) -> tuple[npt.NDArray[np.int32], npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
    @property
    def last_metadata(self) -> dict[str, Any]: ...
    @property
    def regions(self) -> Regions: ...
    @property
    def messages(self) -> list[str]: ...
    @property
    def int_time(self) -> ChannelValues: ...
    @property
    def binning(self) -> ChannelValues: ...
    gain: str
    frame_size: int
    channels: list[int]
    pipeline: bool
    def set_channel_map(
        self,
        rows: Optional[Sequence[Sequence[int]]] = None,
        remap: Optional[bool] = None,
    ) -> None: ...
    def temperature(self) -> float: ...
    def run_protocol(
        self,
        protocol: Any,
        out: Optional[str] = None,
        on_step: Optional[Callable[[int, dict[str, Any]], None]] = None,
        *,
        confirm: Optional[Callable[[str], bool]] = None,
    ) -> dict[str, Any]: ...
    def auto_expose(
        self, target: float = 0.8, chips: Optional[Sequence[int]] = None
    ) -> dict[int, dict[str, Any]]: ...
    def save_config(self, path: Optional[str] = None) -> None: ...

def analyse(
    path: Union[str, "os.PathLike[str]"],
    *,
    regions: Union[str, "os.PathLike[str]", Regions, None] = None,
    csv: Optional[str] = None,
    tiff: Optional[str] = None,
    regions_csv: Optional[str] = None,
    fits_csv: Optional[str] = None,
) -> dict[str, Any]: ...
def fit(
    regions: Any,
    *,
    models: Sequence[str] = ("linear", "exponential", "threshold"),
    quantity: str = "mean",
    window: Optional[tuple[Optional[float], Optional[float]]] = None,
    threshold: Optional[float] = None,
    baseline_frames: int = 5,
) -> npt.NDArray[np.void]: ...
def list_instruments(*, simulate: Optional[int] = None) -> list[dict[str, str]]: ...
