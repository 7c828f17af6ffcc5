"""A kinetic series written with --csv and --tiff, read as a scientist would read it."""
import csv
import pathlib
import subprocess
import sys
import time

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
for key in ("program", "start", "time zone", "instrument", "simulated chips", "simulator seed",
            "simulator faults", "serial", "device path", "firmware", "trim source", "trim file",
            "trim sha256", "chip ids", "chips", "ticked channels", "frame size", "gain",
            "integration time ms", "binning", "channel map", "remap", "requested count",
            "requested interval ms", "chips that delivered frames"):
    assert any(line.startswith(f"# {key}: ") for line in comments), key
assert "# requested count: 20\n" in comments and "# requested interval ms: 0\n" in comments
assert "# serial: SIM1\n" in comments and "# simulator seed: 1\n" in comments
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


# A data file that cannot be made is wrong usage, found before the instrument is touched: no
# other output is written and the earlier files stay.
missing = folder / "no-such-folder" / "x.csv"
(folder / "t.tif").unlink(missing_ok=True)
run = subprocess.run([cli, "--simulate", "--config", str(folder / "Config.json"), "capture",
                      "--csv", str(missing), "--tiff", "t.tif"],
                     cwd=folder, capture_output=True, text=True)
assert run.returncode == 2, run.returncode
assert f"Can't write to {missing}: No such file or directory" in run.stderr, run.stderr
assert not run.stdout.strip(), "nothing was captured"
assert not (folder / "t.tif").exists()
print("fault check passed")


def cli_run(*args, check=True):
    return subprocess.run([cli, *args], cwd=folder, capture_output=True, text=True, check=check)


# An incomplete frame prints no frame average and has empty average and mean cells; the others
# keep theirs.
for old in folder.glob("d.*"):
    old.unlink()
run = cli_run("--simulate=4", "--config", "Config.json", "--sim-fault", "drop=97", "capture",
              "--frames", "3", "--channels", "1,2,3,4", "--csv", "d.csv", check=False)
assert run.returncode == 3, run.returncode
text = run.stdout.splitlines()
marks = [n for n, line in enumerate(text) if "frame incomplete: 11 of 12 rows" in line]
assert len(marks) == 2, marks
for n in marks:
    assert "Frame average" not in text[n - 1], text[n - 1]
d = pd.read_csv(folder / "d.csv", comment="#")
assert d["average"].isna().sum() == 2 and d["mean"].isna().sum() == 2
assert (d["average"].isna() == (d["complete"] == 0)).all()
assert d["average"].notna().sum() == 10

# A run that takes no frame writes no data file, and an earlier file of the name is left as it
# was.
for name in ("z.csv", "z.tif"):
    (folder / name).unlink(missing_ok=True)
run = cli_run("--simulate=4", "--config", "Config.json", "capture", "--channels", "",
              "--csv", "z.csv", "--tiff", "z.tif", check=False)
assert run.returncode == 3, run.returncode
assert not (folder / "z.csv").exists() and not (folder / "z.tif").exists()
(folder / "z.csv").write_text("earlier\n")
cli_run("--simulate=4", "--config", "Config.json", "capture", "--channels", "", "--csv",
        "z.csv", check=False)
assert (folder / "z.csv").read_text() == "earlier\n"

# Saturated pixels at a long integration time, counted by the one rule.
args = ["--simulate=4", "--config", "Config.json", "capture", "--channels", "1,2,3,4"]
args += [a for ch in range(1, 5) for a in ("--int-time", f"{ch}=4000")]
cli_run(*args, "--csv", "sat.csv")
sat = pd.read_csv(folder / "sat.csv", comment="#")
assert (sat["saturated"] > 40).all(), sat["saturated"].tolist()

# Killed in the middle of a series: the earlier files stay whole, the frames so far are in the
# partial files beside them.
for left in folder.glob(".k.*.partial"):
    left.unlink()
for name in ("k.csv", "k.tif"):
    (folder / name).write_bytes(b"earlier " + name.encode())
slow = subprocess.Popen([cli, "--simulate=4", "--config", "Config.json", "kinetic", "--count",
                         "50", "--interval-ms", "200", "--csv", "k.csv", "--tiff", "k.tif"],
                        cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
deadline = time.time() + 30
while time.time() < deadline and not list(folder.glob(".k.csv.*.partial")):
    time.sleep(0.05)
time.sleep(0.5)
slow.kill()
slow.wait()
assert (folder / "k.csv").read_bytes() == b"earlier k.csv"
assert (folder / "k.tif").read_bytes() == b"earlier k.tif"
[partial_file] = folder.glob(".k.csv.*.partial")
partial = pd.read_csv(partial_file, comment="#")
assert partial.shape[0] >= 1
print("incomplete, empty, saturated and killed runs passed")
