"""The data files Sorvain writes (the CSV and the TIFF of csv=/tiff= and the command line's
--csv/--tiff), read back into the arrays and metadata that Instrument.kinetic() gives."""

import csv
import datetime
import math
import os
import re
import struct
from typing import Any, Dict, List, NamedTuple, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__all__ = ["Loaded", "Run", "load", "load_run"]


class Loaded(NamedTuple):
    """A data file read back: frames (captures, chips, rows, cols) int32 as kinetic() returns
    them, the per-pixel mean and sample standard deviation over the complete frames, and the
    metadata as last_metadata holds it, with the per-frame columns the file keeps."""

    frames: npt.NDArray[np.int32]
    mean: npt.NDArray[np.float64]
    std: npt.NDArray[np.float64]
    metadata: Dict[str, Any]


def load(path: Union[str, "os.PathLike[str]"]) -> Loaded:
    """Read a CSV or TIFF that Sorvain wrote. Raises ValueError for a file it did not write,
    and for a run folder, which load_run() opens."""
    if os.path.isdir(path):
        raise ValueError(f"{os.fspath(path)} is a folder: sorvain.load_run() opens a run folder")
    with open(path, "rb") as f:
        head = f.read(4)
    try:
        if head in (b"II*\0", b"MM\0*"):
            return _load_tiff(os.fspath(path))
        return _load_csv(os.fspath(path))
    except (struct.error, KeyError, IndexError, UnicodeDecodeError) as e:
        raise ValueError(f"{os.fspath(path)} is no data file Sorvain wrote, or it is cut "
                         f"short: {e}") from None


class Run(NamedTuple):
    """A protocol's run folder read back: its manifest (the dict of manifest.json: each step's
    kind, state, times, outcome and files with their SHA-256) and the data of every step that
    took frames, by the step's file stem ("05_capture", "06_series"), as load() reads its CSV
    (its TIFF when it wrote no CSV)."""

    manifest: Dict[str, Any]
    steps: Dict[str, Loaded]


def load_run(folder: Union[str, "os.PathLike[str]"]) -> Run:
    """Read a run folder that a protocol run made. Raises ValueError when a step's file is
    not the one its manifest names (its SHA-256 differs) or the folder holds no manifest."""
    import hashlib
    import json

    root = os.fspath(folder)
    try:
        with open(os.path.join(root, "manifest.json"), encoding="utf-8") as f:
            manifest = json.load(f)
    except (OSError, ValueError) as e:
        raise ValueError(f"{root} is no run folder Sorvain wrote: {e}") from None
    steps: Dict[str, Loaded] = {}
    for step in manifest.get("steps", []):
        chosen: Optional[str] = None
        for entry in step.get("files", []):
            path = os.path.join(root, entry["name"])
            with open(path, "rb") as f:
                if hashlib.sha256(f.read()).hexdigest() != entry["sha256"]:
                    raise ValueError(f"{path} is not the file the run wrote: its SHA-256 differs")
            name = entry["name"]
            if name.endswith(".csv") and not name.endswith(("_summary.csv", "_regions.csv")):
                chosen = name
            elif name.endswith(".tif") and chosen is None:
                chosen = name
        if chosen is not None:
            steps[os.path.splitext(chosen)[0]] = load(os.path.join(root, chosen))
    return Run(manifest, steps)


# --- what both files share -------------------------------------------------------------------

# Per-frame columns of last_metadata['frames'] and what a frame never taken holds there.
_EMPTY = {"capture": 0, "chip": 0, "complete": False, "rows": 0, "wall_time": math.nan,
          "temperature": math.nan, "int_time": math.nan, "average": math.nan, "mean": math.nan,
          "saturated": 0, "flagged": 0}
_TYPES = {"capture": np.int32, "chip": np.int32, "complete": np.bool_, "rows": np.int32,
          "saturated": np.int32, "flagged": np.int32}


def _columns(names: List[str], captures: int, chips: List[int]) -> Dict[str, npt.NDArray[Any]]:
    shape = (captures, len(chips))
    out = {n: np.full(shape, _EMPTY[n], dtype=_TYPES.get(n, np.float64)) for n in names}
    out["capture"][:] = np.arange(captures, dtype=np.int32)[:, None]
    out["chip"][:] = np.asarray(chips, dtype=np.int32)[None, :]
    return out


def _run_lines(lines: List[str]) -> List[str]:
    """The run's "key: value" lines: up to the requested interval, the last of them."""
    for n, line in enumerate(lines):
        if line.startswith("requested interval ms:"):
            return lines[: n + 1]
    return lines


def _asked_chips(run: List[str]) -> List[int]:
    """The chips the run asked for: installed and ticked, as the TIFF lays out its channels."""
    values = dict(line.split(": ", 1) for line in run if ": " in line)
    installed = int(values.get("chips", "0") or 0)
    ticked = [int(n) for n in values.get("ticked channels", "").split()]
    return [c for c in ticked if c <= installed]


def _seconds(iso: str) -> float:
    return datetime.datetime.fromisoformat(iso).timestamp()


def _statistics(frames: npt.NDArray[Any],
                complete: npt.NDArray[np.bool_]) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """Per chip and pixel over its complete frames: the mean and the sample SD (n-1), NaN where
    too few frames for it."""
    mean = np.full(frames.shape[1:], np.nan)
    std = np.full(frames.shape[1:], np.nan)
    for c in range(frames.shape[1]):
        taken = frames[complete[:, c], c].astype(np.float64)
        if len(taken) > 0:
            mean[c] = taken.mean(axis=0)
        if len(taken) > 1:
            std[c] = taken.std(axis=0, ddof=1)
    return mean, std


def _loaded(frames: npt.NDArray[Any], columns: Dict[str, npt.NDArray[Any]], chips: List[int],
            run: List[str]) -> Loaded:
    mean, std = _statistics(frames, columns["complete"])
    metadata = {"chips": chips, "complete": columns["complete"], "frames": columns, "run": run}
    return Loaded(frames, mean, std, metadata)


# --- CSV -------------------------------------------------------------------------------------

_CSV_FIELDS = ["frame", "time", "elapsed_ms", "chip", "temperature_c", "int_time_ms", "average",
               "mean", "saturated", "flagged", "clamped", "complete"]


def _load_csv(path: str) -> Loaded:
    comments: List[str] = []
    header: Optional[List[str]] = None
    rows: List[List[str]] = []
    with open(path, newline="", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                comments.append(line.rstrip("\r\n")[2:])
            elif header is None:
                header = next(csv.reader([line]))
            elif line.strip():
                rows.append(line.rstrip("\r\n").split(","))
    if header is None or header[: len(_CSV_FIELDS)] != _CSV_FIELDS:
        raise ValueError(f"{path} is no data file Sorvain wrote: its columns are not "
                         f"{','.join(_CSV_FIELDS)},p_r00_c00,...")
    width = math.isqrt(len(header) - len(_CSV_FIELDS))
    run = _run_lines(comments)
    ends = dict(line.split(": ", 1) for line in comments if line.startswith("captures: "))
    captures = int(ends.get("captures", "0"))
    captures = max([captures] + [int(r[0]) for r in rows])
    chips = sorted(set(_asked_chips(run)) | {int(r[3]) for r in rows})
    slot = {chip: n for n, chip in enumerate(chips)}

    frames = np.zeros((captures, len(chips), width, width), dtype=np.int32)
    columns = _columns(["capture", "chip", "complete", "wall_time", "temperature", "int_time",
                        "average", "mean", "saturated", "flagged"], captures, chips)
    number = {"temperature": 4, "int_time": 5, "average": 6, "mean": 7}
    for r in rows:
        at = (int(r[0]) - 1, slot[int(r[3])])
        frames[at] = np.asarray(r[len(_CSV_FIELDS):], dtype=np.int32).reshape(width, width)
        columns["wall_time"][at] = _seconds(r[1])
        for name, field in number.items():
            columns[name][at] = float(r[field]) if r[field] else math.nan
        columns["saturated"][at] = int(r[8])
        columns["flagged"][at] = int(r[9])
        columns["complete"][at] = r[11] == "1"
    return _loaded(frames, columns, chips, run)


# --- TIFF ------------------------------------------------------------------------------------

_LABEL = re.compile(r"frame (\d+) chip (\d+)(?: incomplete: (\d+) of \d+ rows| (not taken))?$")
_PAGE_INFO = re.compile(r"frame (\d+) chip (\d+)(?: incomplete: \d+ of \d+ rows)?: "
                        r"time (\S+), elapsed_ms -?\d+, complete [01]$")


class _Tiff:
    """The pages of an uncompressed 16-bit grey TIFF, and its ImageJ texts."""

    def __init__(self, path: str):
        with open(path, "rb") as f:
            self.data = f.read()
        self.order = "<" if self.data[:2] == b"II" else ">"
        self.path = path

    def unpack(self, fmt: str, at: int) -> Tuple[Any, ...]:
        return struct.unpack_from(self.order + fmt, self.data, at)

    def directories(self) -> List[Dict[int, Any]]:
        pages = []
        (at,) = self.unpack("I", 4)
        while at != 0:
            (count,) = self.unpack("H", at)
            tags: Dict[int, Any] = {}
            for n in range(count):
                tag, kind, number, _ = self.unpack("HHII", at + 2 + 12 * n)
                size = {1: 1, 2: 1, 3: 2, 4: 4}.get(kind, 0) * number
                where = at + 2 + 12 * n + 8
                if size > 4:
                    (where,) = self.unpack("I", where)
                raw = self.data[where:where + size]
                if kind == 2:
                    tags[tag] = raw.rstrip(b"\0").decode("latin-1")
                elif kind == 1:
                    tags[tag] = raw
                elif kind in (3, 4):
                    tags[tag] = self.unpack(("H" if kind == 3 else "I") * number, where)
            pages.append(tags)
            (at,) = self.unpack("I", at + 2 + 12 * count)
        return pages

    def pixels(self, tags: Dict[int, Any]) -> npt.NDArray[Any]:
        width, height = tags[256][0], tags[257][0]
        if tags.get(258, (0,))[0] != 16 or tags.get(259, (1,))[0] != 1 or len(tags[273]) != 1:
            raise ValueError(f"{self.path} is no TIFF Sorvain wrote: not one uncompressed "
                             "16-bit strip a page")
        return np.frombuffer(self.data, dtype=self.order + "u2", count=width * height,
                             offset=tags[273][0]).reshape(height, width)

    def imagej(self, tags: Dict[int, Any]) -> Dict[str, List[str]]:
        """The ImageJ texts of a page: 'info' and 'labels'."""
        counts, blob = tags.get(50838), tags.get(50839)
        if not counts or blob is None:
            return {}
        names = {b"info": "info", b"labl": "labels"}
        texts: Dict[str, List[str]] = {}
        at, n = counts[0], 1
        for entry in range(4, counts[0], 8):
            kind = blob[entry:entry + 4]
            (number,) = struct.unpack_from(self.order + "I", blob, entry + 4)
            key = names.get(kind if self.order == ">" else kind[::-1], "")
            for _ in range(number):
                text = blob[at:at + counts[n]].decode("utf-16-le" if self.order == "<"
                                                      else "utf-16-be")
                texts.setdefault(key, []).append(text)
                at, n = at + counts[n], n + 1
        return texts


def _load_tiff(path: str) -> Loaded:
    tiff = _Tiff(path)
    pages = tiff.directories()
    texts = tiff.imagej(pages[0]) if pages else {}
    labels = texts.get("labels", [])
    if not labels or len(labels) != len(pages):
        raise ValueError(f"{path} is no TIFF Sorvain wrote: its pages carry no frame labels")
    places = []
    for label in labels:
        m = _LABEL.match(label)
        if m is None:
            raise ValueError(f"{path} is no TIFF Sorvain wrote: page label {label!r}")
        places.append(m)
    captures = max(int(m.group(1)) for m in places)
    chips = sorted({int(m.group(2)) for m in places})
    slot = {chip: n for n, chip in enumerate(chips)}
    info = texts.get("info", [""])[0].splitlines()
    run = _run_lines(info)

    first = tiff.pixels(pages[0])
    frames = np.zeros((captures, len(chips)) + first.shape, dtype=np.int32)
    columns = _columns(["capture", "chip", "complete", "rows", "wall_time"], captures, chips)
    for tags, m in zip(pages, places):
        at = (int(m.group(1)) - 1, slot[int(m.group(2))])
        if m.group(4):
            continue  # not taken: zeros, as kinetic() leaves them
        frames[at] = tiff.pixels(tags)
        columns["complete"][at] = m.group(3) is None
        columns["rows"][at] = int(m.group(3)) if m.group(3) else first.shape[0]
    for line in info:
        m = _PAGE_INFO.match(line)
        if m:
            columns["wall_time"][int(m.group(1)) - 1, slot[int(m.group(2))]] = _seconds(m.group(3))
    return _loaded(frames, columns, chips, run)
