"""TIFF stacks of the command line opened by ImageJ itself: every slice equals the CSV."""
import os
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd
import tifffile

cli, java, jar = sys.argv[1], sys.argv[2], sys.argv[3]
folder = pathlib.Path(sys.argv[4]).resolve()
reader = pathlib.Path(__file__).with_name("ReadStack.java")
folder.mkdir(parents=True, exist_ok=True)


def imagej(tif):
    """What ImageJ makes of the file: shape, calibration, Info lines and slices."""
    out = subprocess.run([java, "-Djava.awt.headless=true", "-cp", jar, str(reader), str(tif)],
                         capture_output=True, text=True, check=True).stdout
    seen = {"info": [], "slices": []}
    for line in out.splitlines():
        key, _, rest = line.partition(" ")
        if key == "slice":
            _, label, pixels = rest.split("\t")
            seen["slices"].append((label, np.array(pixels.split(), dtype=np.int64)))
        elif key == "info":
            seen["info"].append(rest)
        else:
            seen[key] = rest
    return seen


def run(name, *args, where=folder):
    for old in where.glob(name + "*"):
        old.unlink()
    subprocess.run([cli, "--config", str(folder / "Config.json"), *args, "--csv", name + ".csv",
                    "--tiff", name + ".tif"], cwd=where, capture_output=True)
    frames = pd.read_csv(where / (name + ".csv"), comment="#")
    return frames, imagej(where / (name + ".tif"))


# A whole series: 20 time points of 4 chips, 24 x 24.
frames, ij = run("whole", "--simulate=4", "kinetic", "--count", "20", "--interval-ms", "0",
                 "--frame-size", "24", "--channels", "1,2,3,4")
pixels = [c for c in frames.columns if c.startswith("p_")]
assert ij["shape"] == "24 24 4 1 20", ij["shape"]
assert ij["time_unit"] == "sec" and ij["value_unit"] == "corrected value"
assert float(ij["frame_interval"]) > 0
assert any(line.startswith("program: Sorvain") for line in ij["info"])
assert any(line == "simulator seed: 1" for line in ij["info"])
assert len(ij["slices"]) == 80 == len(frames)
for n, (label, values) in enumerate(ij["slices"]):
    row = frames.iloc[n]
    assert label == f"frame {row['frame']} chip {row['chip']}", (n, label)
    assert np.array_equal(values, row[pixels].to_numpy(dtype=np.int64).clip(0, 65535)), n

# Cut short by an unplugged instrument: time and chip stay apart, what was never taken is blank
# and says so, what was taken equals the CSV.
frames, ij = run("cut", "--simulate=4", "--sim-fault", "unplug-after=250", "kinetic", "--count",
                 "4", "--interval-ms", "0", "--channels", "1,2,3,4")
pixels = [c for c in frames.columns if c.startswith("p_")]
_, _, channels, _, times = ij["shape"].split()
assert channels == "4", ij["shape"]
assert len(ij["slices"]) == 4 * int(times)
taken = {(int(r["frame"]), int(r["chip"])): r for _, r in frames.iterrows()}
# Every chip asked for has a line in every capture, with the rows it received.
assert set(taken) == {(t, c) for t in range(1, int(times) + 1) for c in range(1, 5)}, taken.keys()
for n, (label, values) in enumerate(ij["slices"]):
    t, chip = n // 4 + 1, n % 4 + 1
    assert label.startswith(f"frame {t} chip {chip}"), (n, label)
    if (t, chip) not in taken or taken[(t, chip)]["rows"] == 0:
        assert label.endswith("not taken") and not values.any(), (n, label)
        continue
    row = taken[(t, chip)]
    assert ("incomplete" in label) == (row["complete"] == 0), (n, label)
    assert np.array_equal(values, row[pixels].to_numpy(dtype=np.int64).clip(0, 65535)), n
assert (frames["complete"] == 0).any(), "the unplug cut no frame short"

# From folders whose names ImageJ's description parser would take for escapes, with the trim
# file's path in the Info: ImageJ opens it, keeps the path as it is, and draws the time axis
# with the interval the captures were measured to have.
odd = folder / "\\user" / "a\\u0041b"
(odd / "Trim").mkdir(parents=True, exist_ok=True)
(odd / "Trim" / "trim.dat").write_bytes(
    b"".join(b"DEF CHIP_%c {\r\nRampgen { 0x88 }\r\n}\r\n" % c for c in b"ABCD"))
frames, ij = run("odd", "--simulate=4", "--sim-fault", "unplug-after=100000", "kinetic",
                 "--count", "6", "--interval-ms", "150", "--channels", "1,2,3,4", where=odd)
assert ij["shape"] == "12 12 4 1 6", ij["shape"]
assert f"trim file: {odd / 'Trim' / 'trim.dat'}" in ij["info"], ij["info"]
assert "requested interval ms: 150" in ij["info"]
starts = frames.groupby("frame")["elapsed_ms"].min().to_numpy()
measured = np.median(np.diff(starts)) / 1000
assert abs(float(ij["frame_interval"]) - measured) <= 0.01 * measured, (ij, measured)
# tifffile takes every key=value line of the description for one of ImageJ's: there are none
# but ImageJ's own, and the provenance is the Info's alone.
with tifffile.TiffFile(odd / "odd.tif") as tif:
    meta = tif.imagej_metadata
ours = {"ImageJ", "images", "channels", "frames", "hyperstack", "mode", "unit", "cf", "c0", "c1",
        "vunit", "finterval", "tunit", "loop", "Info", "Labels"}
assert set(meta) <= ours, set(meta) - ours
assert "simulator faults: unplug-after=100000\n" in meta["Info"]

# Captures slower than the interval asked for (the module's simulator taking as long as the
# instrument would): the time axis is the measured one, not the one asked for.
if os.environ.get("SORVAIN_MODULE_DIR"):
    sys.path.insert(0, os.environ["SORVAIN_MODULE_DIR"])
    import sorvain

    with sorvain.Instrument(simulate=4, sim_real_time=True,
                            config=str(folder / "Config.json")) as i:
        i.channels = [1, 2, 3, 4]
        for chip in (1, 2, 3, 4):
            i.int_time[chip] = 40
        i.kinetic(4, 20, csv=str(folder / "slow.csv"), tiff=str(folder / "slow.tif"))
    frames = pd.read_csv(folder / "slow.csv", comment="#")
    ij = imagej(folder / "slow.tif")
    measured = np.median(np.diff(frames.groupby("frame")["elapsed_ms"].min().to_numpy())) / 1000
    assert measured > 0.1, measured  # four chips of 40 ms each, against 20 ms asked for
    assert abs(float(ij["frame_interval"]) - measured) <= 0.01 * measured, (ij, measured)
    assert "requested interval ms: 20" in ij["info"]
print("ImageJ reads every slice as the CSV has it")
