"""A kinetic series with regions of interest: every line of the regions CSV against a direct
computation from the frames' CSV, and the run's other outputs against the same run without
regions."""
import difflib
import json
import math
import pathlib
import re
import subprocess
import sys

import numpy as np
import pandas as pd
import tifffile

cli, root = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2]).resolve()

# Drawn at 12x12 and measured on 24x24 frames: each pixel is its 2x2 block there. Chip 1 has a
# background of the frames' size, chip 3 one of another size, which does not apply.
bg24 = [[50.0 + (r * 24 + c) % 7 / 4 for c in range(24)] for r in range(24)]
bg12 = [[1000.0] * 12 for _ in range(12)]
def background(size, values):
    return {"frame_size": size, "source": "last frame", "frames": 1,
            "time": "2026-12-16T09:00:00.000+00:00", "int_time_ms": 1.0, "gain": "low",
            "binning": 15, "values": values}
regions = {
    "version": 1, "frame_size": 12, "f0_frames": 4,
    "regions": [
        {"name": "spot", "chip": 1, "rect": {"row": 3, "col": 4, "rows": 4, "cols": 3}},
        {"name": "ring, outer", "chip": 3, "pixels": [[0, 0], [0, 11], [5, 6], [11, 0]]},
        {"name": "corner", "chip": 3, "rect": {"row": 10, "col": 10, "rows": 2, "cols": 2}},
    ],
    "background": {"1": background(24, bg24), "3": background(12, bg12)},
}
F0_FRAMES = 4
COUNT = 12

def pixels_at_24(region):
    if "rect" in region:
        r = region["rect"]
        cells = [(row, col) for row in range(r["row"], r["row"] + r["rows"])
                 for col in range(r["col"], r["col"] + r["cols"])]
    else:
        cells = [tuple(p) for p in region["pixels"]]
    return sorted((2 * row + dr, 2 * col + dc) for row, col in cells for dr in (0, 1) for dc in (0, 1))

def run(folder, with_regions, *extra):
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.rglob("*"):
        if old.is_file():
            old.unlink()
    (folder / "r.json").write_text(json.dumps(regions))
    args = [cli, "--simulate", "--config", str(folder / "Config.json"), *extra, "kinetic",
            "--count", str(COUNT), "--interval-ms", "0", "--frame-size", "24",
            "--channels", "1,2,3,4", "--log", "--csv", "s.csv", "--tiff", "s.tif"]
    if with_regions:
        args += ["--regions", "r.json", "--regions-csv", "s_regions.csv"]
    return subprocess.run(args, cwd=folder, capture_output=True)

with_dir, without_dir = root / "with", root / "without"
with_run, without_run = run(with_dir, True), run(without_dir, False)
assert with_run.returncode == 0, with_run.stderr
assert without_run.returncode == 0, without_run.stderr

# The specified text outputs, the frames and stdout are the same with regions as without, byte
# for byte but for the clock's stamps (YYYY-MM-DD_HHMMSS) of the runs' two different seconds.
def unstamped(data):
    return re.sub(rb"\d{4}-\d\d-\d\d_\d{6}", b"STAMP", data)
if unstamped(with_run.stdout) != unstamped(without_run.stdout) or not with_run.stdout:
    sys.exit("stdout differs:\n" + "".join(list(difflib.unified_diff(
        without_run.stdout.decode().splitlines(True),
        with_run.stdout.decode().splitlines(True)))[:40]))
for sub in ("KineticData", "LogData"):
    [a], [b] = list((with_dir / sub).iterdir()), list((without_dir / sub).iterdir())
    assert unstamped(a.read_bytes()) == unstamped(b.read_bytes()), sub
def frame_lines(path):
    # Everything but the start and each frame's time and elapsed milliseconds.
    out = []
    for line in path.read_text().splitlines():
        if line.startswith("# start:"):
            continue
        if line[:1].isdigit():
            fields = line.split(",")
            line = ",".join(fields[:1] + fields[3:])
        out.append(line)
    return out
assert frame_lines(with_dir / "s.csv") == frame_lines(without_dir / "s.csv")
assert frame_lines(with_dir / "s_summary.csv") == frame_lines(without_dir / "s_summary.csv")
assert (tifffile.imread(with_dir / "s.tif") == tifffile.imread(without_dir / "s.tif")).all()
with tifffile.TiffFile(with_dir / "s.tif") as tif:
    assert 'region "ring, outer": chip 3, 4 pixels' in tif.imagej_metadata["Info"]

frames = pd.read_csv(with_dir / "s.csv", comment="#")
table = pd.read_csv(with_dir / "s_regions.csv", comment="#", keep_default_na=False,
                    na_values=[""])
assert list(table.columns) == ["frame", "time", "elapsed_ms", "chip", "region", "complete", "n",
                               "mean", "sd", "min", "max", "saturated", "background",
                               "mean_minus_background", "dff0", "f0", "f0_noise"]
assert len(table) == COUNT * 3, len(table)
assert (table["complete"] == 1).all() and (frames["complete"] == 1).all()

# The same '#' lines of the run as the frames' CSV, then the regions'.
def comments(path):
    return [l for l in path.read_text().splitlines() if l.startswith("#")]
frame_head = comments(with_dir / "s.csv")
region_head = comments(with_dir / "s_regions.csv")
run_lines = frame_head[:frame_head.index("# requested interval ms: 0") + 1]
assert region_head[:len(run_lines)] == run_lines, region_head[:len(run_lines)]
assert region_head[len(run_lines)] == "# regions file: r.json"
assert region_head[-3:] == frame_head[-3:]  # captures, chip frames, chips that delivered

for region in regions["regions"]:
    cells = pixels_at_24(region)
    columns = [f"p_r{r:02d}_c{c:02d}" for r, c in cells]
    rows = table[table["region"] == region["name"]].reset_index(drop=True)
    assert len(rows) == COUNT and (rows["chip"] == region["chip"]).all()
    chip_frames = frames[frames["chip"] == region["chip"]].reset_index(drop=True)
    assert list(rows["frame"]) == list(chip_frames["frame"]) == list(range(1, COUNT + 1))
    # Lines of the two files join on frame and chip, and carry the same time.
    assert list(rows["time"]) == list(chip_frames["time"])
    assert list(rows["elapsed_ms"]) == list(chip_frames["elapsed_ms"])
    values = chip_frames[columns].to_numpy(dtype=float)
    assert (rows["n"] == len(cells)).all()
    assert np.allclose(rows["mean"], values.mean(axis=1), atol=1e-6)
    assert np.allclose(rows["sd"], values.std(axis=1, ddof=1), atol=1e-6)
    assert (rows["min"] == values.min(axis=1)).all() and (rows["max"] == values.max(axis=1)).all()
    assert (rows["saturated"] <= chip_frames["saturated"]).all()
    mean = values.mean(axis=1)
    if region["chip"] == 1:
        bg = np.mean([bg24[r][c] for r, c in cells])
        assert np.allclose(rows["background"], bg, atol=1e-6)
        assert np.allclose(rows["mean_minus_background"], mean - bg, atol=1e-6)
        f = mean - bg
    else:
        assert rows["background"].isna().all() and rows["mean_minus_background"].isna().all()
        f = mean
    f0 = f[:F0_FRAMES].mean()
    assert rows["dff0"][:F0_FRAMES - 1].isna().all() and rows["f0"][:F0_FRAMES - 1].isna().all()
    assert np.allclose(rows["dff0"][F0_FRAMES - 1:], (f[F0_FRAMES - 1:] - f0) / f0,
                       rtol=1e-7, atol=1e-12)
    assert np.allclose(rows["f0"][F0_FRAMES - 1:], f0, atol=1e-6)
    # Within the noise: below 3 SDs of F over the F0 frames, or below 1% of 4095.
    reasons = [why for why, hit in (("F0 below 3 SD of F", abs(f0) < 3 * f[:F0_FRAMES].std(ddof=1)),
                                    ("F0 below 1% of full scale", abs(f0) < 40.95)) if hit]
    noise = rows["f0_noise"].fillna("")
    assert (noise[:F0_FRAMES - 1] == "").all()
    assert (noise[F0_FRAMES - 1:] == "; ".join(reasons)).all(), (region["name"], set(noise))

# Every dF/F0 in one number format: twelve decimals, no bare integers or exponents.
dff_text = [l.split(",")[-3] for l in (with_dir / "s_regions.csv").read_text().splitlines()
            if l[:1].isdigit() and '"' not in l]
assert dff_text and all(re.fullmatch(r"-?\d+\.\d{12}", t) for t in dff_text if t), dff_text[:5]

# Frames cut short are marked and not measured; they count towards no F0.
cut = run(root / "cut", True, "--sim-fault", "drop=89")
assert cut.returncode == 3, cut.returncode
frames = pd.read_csv(root / "cut" / "s.csv", comment="#")
table = pd.read_csv(root / "cut" / "s_regions.csv", comment="#", keep_default_na=False,
                    na_values=[""])
joined = table.merge(frames[["frame", "chip", "complete"]], on=["frame", "chip"],
                     suffixes=("", "_frame"))
assert len(joined) == len(table) and (joined["complete"] == joined["complete_frame"]).all()
short = table[table["complete"] == 0]
assert len(short) > 0
assert short[["n", "mean", "sd", "min", "max", "saturated", "dff0"]].isna().all().all()
for name, rows in table.groupby("region"):
    whole = rows[rows["complete"] == 1]
    assert whole["dff0"].isna().sum() == min(F0_FRAMES - 1, len(whole)), name
print("regions CSV checked:", COUNT * 3, "lines and", len(short), "cut short")
