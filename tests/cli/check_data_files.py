"""A kinetic series written with --csv and --tiff, read as a scientist would read it."""
import csv
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd
import tifffile

cli, folder = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2]).resolve()
folder.mkdir(parents=True, exist_ok=True)
for old in list(folder.glob("s*")) + list(folder.glob("t.tif")):
    old.unlink()
subprocess.run([cli, "--simulate", "--config", str(folder / "Config.json"), "kinetic",
                "--count", "20", "--interval-ms", "0", "--frame-size", "24",
                "--channels", "1,2,3,4", "--csv", "s.csv", "--tiff", "s.tif"],
               cwd=folder, check=True, stdout=subprocess.DEVNULL)

frames = pd.read_csv(folder / "s.csv", comment="#")
pixels = [c for c in frames.columns if c.startswith("p_")]
assert frames.shape[0] == 80, frames.shape
assert len(pixels) == 576 and pixels[0] == "p_r00_c00" and pixels[-1] == "p_r23_c23"
assert (frames["complete"] == 1).all()
assert list(frames["chip"][:8]) == [1, 2, 3, 4, 1, 2, 3, 4]
assert list(frames["frame"][::4]) == list(range(1, 21))
assert frames["elapsed_ms"].is_monotonic_increasing
pd.to_datetime(frames["time"])  # ISO 8601 with its offset

with open(folder / "s.csv", newline="") as f:
    comments = [line for line in f if line.startswith("#")]
for key in ("program", "start", "firmware", "trim source", "chip ids", "chips", "frame size",
            "gain", "integration time ms", "binning", "channel map", "remap"):
    assert any(line.startswith(f"# {key}: ") for line in comments), key
with open(folder / "s.csv", newline="") as f:
    rows = list(csv.reader(line for line in f if not line.startswith("#")))
assert len(rows) == 81 and all(len(r) == len(rows[0]) for r in rows)

summary = pd.read_csv(folder / "s_summary.csv", comment="#")
assert summary.shape[0] == 4 * 576, summary.shape
for chip in range(1, 5):
    values = frames[frames["chip"] == chip][pixels].to_numpy(dtype=float)
    s = summary[summary["chip"] == chip]
    assert (s["frames"] == 20).all()
    assert np.allclose(s["mean"], values.mean(axis=0), atol=1e-4)
    assert np.allclose(s["sd"], values.std(axis=0, ddof=1), atol=1e-4)

with tifffile.TiffFile(folder / "s.tif") as tif:
    assert len(tif.pages) == 80
    stack = np.stack([page.asarray() for page in tif.pages])
    assert tif.is_imagej
    meta = tif.imagej_metadata
    assert (meta["images"], meta["channels"], meta["frames"], meta["hyperstack"]) == (80, 4, 20, True)
assert stack.shape == (80, 24, 24) and stack.dtype == np.uint16
assert np.array_equal(stack.reshape(80, 576), frames[pixels].to_numpy())


# A file that cannot be made: reported with its path and reason, the run and the other outputs
# go on, and the exit status says the run was not clean.
missing = folder / "no-such-folder" / "x.csv"
run = subprocess.run([cli, "--simulate", "--config", str(folder / "Config.json"), "capture",
                      "--csv", str(missing), "--tiff", "t.tif"],
                     cwd=folder, capture_output=True, text=True)
assert run.returncode == 3, run.returncode
assert f"message: Can't create {missing}: No such file or directory" in run.stderr, run.stderr
assert run.stdout.strip(), "the capture printed nothing"
with tifffile.TiffFile(folder / "t.tif") as tif:
    assert len(tif.pages) == 1
print("fault check passed")
