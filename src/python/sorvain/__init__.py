"""The Sorvain instrument from Python: the same session as the window and sorvain-cli, with
frames as numpy arrays, and the data files it writes read back."""

from ._sorvain import (
    ChannelValues,
    IncompleteFramesWarning,
    Instrument,
    InstrumentError,
    InstrumentWarning,
    NotDetected,
    Regions,
    StopSeries,
    __version__,
    analyse,
    fit,
    list_instruments,
)
from .datafiles import Loaded, Run, load, load_run

__all__ = [
    "ChannelValues",
    "IncompleteFramesWarning",
    "Instrument",
    "InstrumentError",
    "InstrumentWarning",
    "Loaded",
    "NotDetected",
    "Regions",
    "Run",
    "StopSeries",
    "analyse",
    "fit",
    "list_instruments",
    "load",
    "load_run",
]
