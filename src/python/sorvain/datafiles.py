"""The data files Sorvain writes (the CSV and the TIFF of csv=/tiff= and the command line's
--csv/--tiff, a series' summary CSV and the regions CSV), read back into the arrays and metadata
that Instrument.kinetic() gives."""

import array
import csv
import datetime
import itertools
import math
import os
import re
import struct
from typing import IO, Any, Dict, Iterator, List, NamedTuple, Optional, Tuple, Union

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
    """Read a file that Sorvain wrote, into memory about the size of the arrays it gives.

    The frames CSV or the TIFF stack: the frames, the mean and standard deviation over the
    complete frames, and the metadata ('chips', 'complete', 'frames' columns, 'run').
    A series' summary CSV (NAME_summary.csv): no frames, its mean and standard deviation, and
    metadata['counted'], the complete frames each chip's figures are of (four decimals kept).
    The regions CSV (sorvain-cli --regions-csv): metadata['regions'], the table that
    last_metadata['regions'] of the run held; no frames and empty statistics.
    The fits CSV (sorvain-cli --fits-csv): metadata['fits'], as last_metadata['fits'] holds
    them; no frames and empty statistics.
    Raises ValueError for a file it did not write, and for a run folder, which load_run()
    opens."""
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


# Frames summed at once for the statistics.
_BLOCK = 1024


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


def _run_lines_of(text: str) -> List[str]:
    """_run_lines of a text, the rest of it left unsplit."""
    end = text.find("requested interval ms:")
    if end >= 0 and text.find("\n", end) >= 0:
        text = text[: text.find("\n", end)]
    return _run_lines(text.splitlines())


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
    too few frames for it. Summed a block of frames at a time, so that no float copy of the
    frames is made."""
    mean = np.full(frames.shape[1:], np.nan)
    std = np.full(frames.shape[1:], np.nan)
    for c in range(frames.shape[1]):
        n = int(complete[:, c].sum())
        blocks = [(frames[t:t + _BLOCK, c], complete[t:t + _BLOCK, c])
                  for t in range(0, len(frames), _BLOCK)]
        if n > 0:
            total = np.zeros(frames.shape[2:])
            for values, whole in blocks:
                total += values[whole].sum(axis=0, dtype=np.float64)
            mean[c] = total / n
        if n > 1:
            squares = np.zeros(frames.shape[2:])
            for values, whole in blocks:
                squares += ((values[whole] - mean[c]) ** 2).sum(axis=0)
            std[c] = np.sqrt(squares / (n - 1))
    return mean, std


def _loaded(frames: npt.NDArray[Any], columns: Dict[str, npt.NDArray[Any]], chips: List[int],
            run: List[str]) -> Loaded:
    mean, std = _statistics(frames, columns["complete"])
    metadata = {"chips": chips, "complete": columns["complete"], "frames": columns, "run": run}
    return Loaded(frames, mean, std, metadata)


# --- CSV ------------------------------------------------------------------------------------

# The frames CSV and the regions CSV begin with these columns; the frames CSV's per-frame columns
# and the last_metadata['frames'] column each fills.
_CSV_FIELDS = ["frame", "time", "elapsed_ms", "chip"]
_CSV_COLUMNS = {"temperature_c": "temperature", "int_time_ms": "int_time", "average": "average",
                "mean": "mean", "saturated": "saturated", "flagged": "flagged", "rows": "rows"}
_SUMMARY_FIELDS = ["chip", "row", "col", "frames", "mean", "sd"]
# Pixel rows parsed at once: numpy reads them as one text, without a Python object a value.
_BATCH = 2048


def _lines(f: IO[str]) -> Iterator[str]:
    # readline, not iteration, so that the file can tell where a line starts.
    while True:
        line = f.readline()
        if not line:
            return
        yield line


def _csv_head(f: IO[str]) -> Tuple[List[str], Optional[List[str]]]:
    """The comment lines above the column header, and the header."""
    comments: List[str] = []
    for line in _lines(f):
        if line.startswith("#"):
            comments.append(line.rstrip("\r\n")[2:])
        elif line.strip():
            return comments, next(csv.reader([line]))
    return comments, None


def _data_lines(f: IO[str], comments: List[str]) -> Iterator[str]:
    """The lines below the header; the comments among and after them go to comments."""
    for line in _lines(f):
        if line.startswith("#"):
            comments.append(line.rstrip("\r\n")[2:])
        elif line.strip():
            yield line.rstrip("\r\n")


def _load_csv(path: str) -> Loaded:
    with open(path, newline="", encoding="utf-8") as f:
        comments, header = _csv_head(f)
        if header is not None and header[:5] == _CSV_FIELDS + ["region"]:
            return _load_regions_csv(f, comments, header)
        if (header is not None and header[:4] == _CSV_FIELDS and "complete" in header
                and header[-1].startswith("p_r")):
            return _load_frames_csv(path, f, comments, header)
        if header == _SUMMARY_FIELDS:
            return _load_summary_csv(f, comments)
        if header is not None and header[:3] == ["region", "chip", "model"]:
            return _load_table_csv(f, comments, header, "fits", _FIT_TYPES)
    raise ValueError(f"{path} is no data file Sorvain wrote: its columns are not those of its "
                     "frames CSV (frame,time,...,p_r00_c00,...), its summary, its regions CSV "
                     "or its fits CSV")


def _load_frames_csv(path: str, f: IO[str], comments: List[str], header: List[str]) -> Loaded:
    pixels = next((n for n, name in enumerate(header) if name.startswith("p_r")), len(header))
    width = math.isqrt(len(header) - pixels)
    if width * width != len(header) - pixels:
        raise ValueError(f"{path} is no data file Sorvain wrote: its pixel columns make no "
                         "square frame")
    place = {name: n for n, name in enumerate(header[:pixels])}
    # A first pass finds the captures and chips, so that the frames have their place before
    # any is read.
    body = f.tell()
    captures, seen = 0, set()
    for line in _data_lines(f, comments):
        frame, _, rest = line.partition(",")
        captures = max(captures, int(frame))
        seen.add(int(rest.split(",", 3)[2]))
    run = _run_lines(comments)
    ends = dict(line.split(": ", 1) for line in comments if line.startswith("captures: "))
    captures = max(captures, int(ends.get("captures", "0")))
    chips = sorted(set(_asked_chips(run)) | seen)
    slot = {chip: n for n, chip in enumerate(chips)}

    frames = np.zeros((captures, len(chips), width, width), dtype=np.int32)
    names = ["capture", "chip", "complete", "wall_time"] + [
        _CSV_COLUMNS[c] for c in header[:pixels] if c in _CSV_COLUMNS]
    columns = _columns(names, captures, chips)
    numbers = [(_CSV_COLUMNS[c], place[c]) for c in header[:pixels] if c in _CSV_COLUMNS]
    at_time, at_chip, at_complete = place["time"], place["chip"], place["complete"]

    f.seek(body)
    batch: List[str] = []
    where: List[Tuple[int, int]] = []

    def put() -> None:
        values = np.fromstring(",".join(batch), dtype=np.int32, sep=",")
        if values.size != len(batch) * width * width:
            raise ValueError(f"{path} is cut short or mended: a frame row has not "
                             f"{width * width} pixels")
        t, c = zip(*where)
        frames[list(t), list(c)] = values.reshape(len(batch), width, width)
        batch.clear()
        where.clear()

    for line in _data_lines(f, []):
        r = line.split(",", pixels)
        at = (int(r[0]) - 1, slot[int(r[at_chip])])
        if not r[at_time]:
            continue  # a chip asked for and not taken: no values, as a frame never taken
        columns["wall_time"][at] = _seconds(r[at_time])
        columns["complete"][at] = r[at_complete] == "1"
        for name, field in numbers:
            columns[name][at] = float(r[field]) if r[field] else math.nan
        batch.append(r[pixels])
        where.append(at)
        if len(batch) == _BATCH:
            put()
    if batch:
        put()
    return _loaded(frames, columns, chips, run)


def _load_summary_csv(f: IO[str], comments: List[str]) -> Loaded:
    rows = [line.split(",") for line in _data_lines(f, comments)]
    run = _run_lines(comments)
    chips = sorted(set(_asked_chips(run)) | {int(r[0]) for r in rows})
    slot = {chip: n for n, chip in enumerate(chips)}
    width = max([int(r[1]) + 1 for r in rows], default=0)
    mean = np.full((len(chips), width, width), np.nan)
    std = np.full((len(chips), width, width), np.nan)
    counted = np.zeros(len(chips), dtype=np.int32)
    for chip, row, col, n, m, sd in rows:
        at = (slot[int(chip)], int(row), int(col))
        mean[at] = float(m) if m else math.nan
        std[at] = float(sd) if sd else math.nan
        counted[slot[int(chip)]] = int(n)
    frames = np.zeros((0, len(chips), width, width), dtype=np.int32)
    metadata = {"chips": chips, "complete": np.zeros((0, len(chips)), dtype=np.bool_),
                "frames": {}, "run": run, "counted": counted}
    return Loaded(frames, mean, std, metadata)


# The regions CSV's columns as last_metadata['regions'] holds them; a number the CSV leaves empty
# is NaN.
_REGION_TYPES = {"frame": "i4", "time": "U40", "elapsed_ms": "i8", "chip": "i4", "region": "U100",
                 "complete": "i1", "f0_noise": "U60"}


# The fits CSV's columns as last_metadata['fits'] holds them.
_FIT_TYPES = {"region": "U100", "chip": "i4", "model": "U20", "quantity": "U30", "n": "i4",
              "converged": "i1", "reason": "U20"}


def _load_regions_csv(f: IO[str], comments: List[str], header: List[str]) -> Loaded:
    return _load_table_csv(f, comments, header, "regions", _REGION_TYPES)


def _load_table_csv(f: IO[str], comments: List[str], header: List[str], key: str,
                    known: Dict[str, str]) -> Loaded:
    types = [(name, known.get(name, "f8")) for name in header]
    rows = []
    for r in csv.reader(_data_lines(f, comments)):
        rows.append(tuple(value if kind[0] == "U" else
                          (float(value) if value else math.nan) if kind == "f8" else int(value)
                          for (_, kind), value in zip(types, r)))
    table = np.array(rows, dtype=types)
    run = _run_lines(comments)
    chips = sorted(set(_asked_chips(run)) | {int(c) for c in table["chip"]})
    frames = np.zeros((0, len(chips), 0, 0), dtype=np.int32)
    empty = np.zeros((len(chips), 0, 0))
    metadata = {"chips": chips, "complete": np.zeros((0, len(chips)), dtype=np.bool_),
                "frames": {}, "run": run, key: table}
    return Loaded(frames, empty, empty.copy(), metadata)


# --- TIFF ------------------------------------------------------------------------------------

_LABEL = re.compile(r"frame (\d+) chip (\d+)(?: incomplete: (\d+) of \d+ rows| (not taken))?$")
_PAGE_INFO = re.compile(r"^frame (\d+) chip (\d+)(?: incomplete: \d+ of \d+ rows)?: "
                        r"time (\S+), elapsed_ms -?\d+, complete [01](?:, .*)?$", re.MULTILINE)


class _Tiff:
    """The pages of an uncompressed 16-bit grey TIFF, and its ImageJ texts, read from the file a
    directory or a page at a time."""

    # Tags read from every page; the first page's are all read.
    _PAGE_TAGS = (256, 257, 258, 259, 273)

    def __init__(self, f: IO[bytes], path: str):
        self.f = f
        self.path = path
        self.order = "<" if self.read(0, 2) == b"II" else ">"

    def read(self, at: int, size: int) -> bytes:
        self.f.seek(at)
        data = self.f.read(size)
        if len(data) != size:
            raise struct.error(f"{size} bytes at {at} are past the end")
        return data

    def unpack(self, fmt: str, data: bytes, at: int = 0) -> Tuple[Any, ...]:
        return struct.unpack_from(self.order + fmt, data, at)

    def directory(self, at: int, every_tag: bool) -> Tuple[Dict[int, Any], int]:
        """The tags of the directory at `at`, and where the next one is (0: none)."""
        (count,) = self.unpack("H", self.read(at, 2))
        raw = self.read(at + 2, 12 * count + 4)
        tags: Dict[int, Any] = {}
        for n in range(count):
            tag, kind, number = self.unpack("HHI", raw, 12 * n)
            if not every_tag and tag not in self._PAGE_TAGS:
                continue
            size = {1: 1, 2: 1, 3: 2, 4: 4}.get(kind, 0) * number
            data = raw[12 * n + 8:12 * n + 8 + size]
            if size > 4:
                data = self.read(self.unpack("I", raw, 12 * n + 8)[0], size)
            if kind == 2:
                tags[tag] = data.rstrip(b"\0").decode("latin-1")
            elif kind == 1:
                tags[tag] = data
            elif kind in (3, 4):
                tags[tag] = self.unpack(("H" if kind == 3 else "I") * number, data)
        return tags, self.unpack("I", raw, 12 * count)[0]

    def pages(self) -> Iterator[Dict[int, Any]]:
        (at,) = self.unpack("I", self.read(4, 4))
        first = True
        while at != 0:
            tags, at = self.directory(at, first)
            first = False
            yield tags

    def pixels(self, tags: Dict[int, Any]) -> npt.NDArray[Any]:
        width, height = tags[256][0], tags[257][0]
        if tags.get(258, (0,))[0] != 16 or tags.get(259, (1,))[0] != 1 or len(tags[273]) != 1:
            raise ValueError(f"{self.path} is no TIFF Sorvain wrote: not one uncompressed "
                             "16-bit strip a page")
        data = self.read(tags[273][0], 2 * width * height)
        return np.frombuffer(data, dtype=self.order + "u2").reshape(height, width)

    def imagej(self, tags: Dict[int, Any]) -> Dict[str, List[str]]:
        """The ImageJ texts of a page: 'info' and 'labels'."""
        counts, blob = tags.get(50838), tags.get(50839)
        if not counts or blob is None:
            return {}
        names = {b"info": "info", b"labl": "labels"}
        texts: Dict[str, List[str]] = {}
        encoding = "utf-16-le" if self.order == "<" else "utf-16-be"
        at, n = counts[0], 1
        for entry in range(4, counts[0], 8):
            kind = blob[entry:entry + 4]
            (number,) = struct.unpack_from(self.order + "I", blob, entry + 4)
            key = names.get(kind if self.order == ">" else kind[::-1], "")
            for _ in range(number):
                texts.setdefault(key, []).append(blob[at:at + counts[n]].decode(encoding))
                at, n = at + counts[n], n + 1
        return texts


def _load_tiff(path: str) -> Loaded:
    with open(path, "rb") as f:
        tiff = _Tiff(f, path)
        pages = tiff.pages()
        first = next(pages, None)
        texts = tiff.imagej(first) if first is not None else {}
        if first is not None:
            first.pop(50839, None)  # the texts are out of it
        # Where each page goes, as compact arrays: a page's label may be one of a million.
        capture, chip, rows = array.array("i"), array.array("i"), array.array("i")
        for label in texts.pop("labels", []):
            m = _LABEL.match(label)
            if m is None:
                raise ValueError(f"{path} is no TIFF Sorvain wrote: page label {label!r}")
            capture.append(int(m.group(1)) - 1)
            chip.append(int(m.group(2)))
            # -1: complete; -2: not taken.
            rows.append(-2 if m.group(4) else -1 if m.group(3) is None else int(m.group(3)))
        if first is None or not capture:
            raise ValueError(f"{path} is no TIFF Sorvain wrote: its pages carry no frame labels")
        captures = max(capture) + 1
        chips = sorted(set(chip))
        slot = {c: n for n, c in enumerate(chips)}
        info = texts.get("info", [""])[0]
        run = _run_lines_of(info)

        height, width = first[257][0], first[256][0]
        frames = np.zeros((captures, len(chips), height, width), dtype=np.int32)
        columns = _columns(["capture", "chip", "complete", "rows", "wall_time"], captures, chips)
        # The labels first, so that a page past the last label is left for the check below.
        taken = 0
        for n, tags in zip(range(len(capture)), itertools.chain([first], pages)):
            taken += 1
            if rows[n] == -2:
                continue  # not taken: zeros, as kinetic() leaves them
            at = (capture[n], slot[chip[n]])
            frames[at] = tiff.pixels(tags)
            columns["complete"][at] = rows[n] == -1
            columns["rows"][at] = height if rows[n] == -1 else rows[n]
        if taken != len(capture) or next(pages, None) is not None:
            raise ValueError(f"{path} is no TIFF Sorvain wrote: {len(capture)} page labels for "
                             "another number of pages")
    for m in _PAGE_INFO.finditer(info):
        columns["wall_time"][int(m.group(1)) - 1, slot[int(m.group(2))]] = _seconds(m.group(3))
    return _loaded(frames, columns, chips, run)
