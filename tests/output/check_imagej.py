"""TIFF stacks of the command line opened by ImageJ itself: every slice equals the CSV."""
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd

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


def run(name, *args):
    for old in folder.glob(name + "*"):
        old.unlink()
    subprocess.run([cli, "--config", str(folder / "Config.json"), *args, "--csv", name + ".csv",
                    "--tiff", name + ".tif"], cwd=folder, capture_output=True)
    frames = pd.read_csv(folder / (name + ".csv"), comment="#")
    return frames, imagej(folder / (name + ".tif"))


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
print("ImageJ reads every slice as the CSV has it")
