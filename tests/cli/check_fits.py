"""A kinetic series on a grid of regions with its fits: the grid file that `regions grid`
writes, the fits CSV's provenance and columns, its threshold times against a direct computation
from the regions CSV, and its linear fits against numpy on the same points."""
import json
import math
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd

cli, root = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2]).resolve()
root.mkdir(parents=True, exist_ok=True)
for old in root.iterdir():
    if old.is_file():
        old.unlink()

def run(*args):
    return subprocess.run([cli, *args], cwd=root, capture_output=True, text=True)

# A 2 x 3 grid of 3 x 3 boxes on chips 1 and 2; one that leaves the frame is refused.
made = run("regions", "grid", "--chips", "1,2", "--rows", "2", "--cols", "3", "--origin", "1,1",
           "--pitch", "5,4", "--size", "3,3", "--f0-frames", "3", "--out", "grid.json")
assert made.returncode == 0 and made.stdout == "", made
grid = json.loads((root / "grid.json").read_text())
names = [r["name"] for r in grid["regions"]]
assert names == [f"{chip}:{row}{col}" for chip in (1, 2) for row in "AB" for col in (1, 2, 3)]
assert grid["regions"][5]["rect"] == {"row": 6, "col": 9, "rows": 3, "cols": 3}
off = run("regions", "grid", "--rows", "2", "--cols", "3", "--origin", "1,1", "--pitch", "5,4",
          "--size", "3,4", "--out", "off.json")
assert off.returncode == 2 and not (root / "off.json").exists(), off
assert off.stderr == ("sorvain-cli: the grid cannot be laid: the grid leaves the 12 x 12 frame: "
                      "its last region reaches row 8, column 12\n"), off.stderr

unwritable = run("regions", "grid", "--rows", "1", "--cols", "1", "--origin", "0,0", "--size",
                 "2,2", "--out", "missing/grid.json")
assert unwritable.returncode == 3 and "missing/grid.json" in unwritable.stderr, unwritable

COUNT = 25
LEVEL = 0.5  # dF/F0 a region's noise crosses now and then
def series(name, *fit_options):
    return run("--simulate", "--config", "Config.json", "kinetic", "--count", str(COUNT),
               "--interval-ms", "10", "--channels", "1,2", "--regions", "grid.json",
               "--csv", f"{name}.csv", "--regions-csv", f"{name}_regions.csv",
               "--fits-csv", f"{name}_fits.csv", *fit_options)
default = series("s")
assert default.returncode == 0, default.stderr
given = series("g", "--fit-models", "threshold", "--fit-quantity", "dff0", "--fit-threshold",
               str(LEVEL / 1000), "--fit-window", "0.05:")
assert given.returncode == 0, given.stderr

def comments(path):
    return [l for l in path.read_text().splitlines() if l.startswith("#")]
regions_head, fits_head = comments(root / "s_regions.csv"), comments(root / "s_fits.csv")
run_lines = regions_head[:regions_head.index("# regions file: grid.json") + 1]
assert fits_head[:len(run_lines)] == run_lines
assert fits_head[-3:] == regions_head[-3:]  # captures, chip frames, chips that delivered
assert "# fit models: linear, exponential, threshold" in fits_head
assert "# fit window s: 0 to the end" not in fits_head

regions = pd.read_csv(root / "s_regions.csv", comment="#", keep_default_na=False, na_values=[""])
fits = pd.read_csv(root / "s_fits.csv", comment="#", keep_default_na=False, na_values=[""])
assert list(fits.columns) == [
    "region", "chip", "model", "quantity", "window_start_s", "window_end_s", "n", "converged",
    "reason", "slope", "slope_se", "intercept", "intercept_se", "rate_per_s", "rate_se",
    "plateau", "plateau_se", "start", "start_se", "half_time_s", "half_time_se", "r_squared",
    "threshold", "threshold_time_s"]
assert list(fits["region"]) == [n for n in names for _ in range(3)]
assert list(fits["model"]) == ["linear", "exponential", "threshold"] * len(names)

def crossing(t, y, threshold, given):
    if given and y[0] == threshold:
        return t[0]
    above = y[0] > threshold
    for i in range(1, len(t)):
        if (y[i] <= threshold) if above else (y[i] >= threshold if given else y[i] > threshold):
            return t[i - 1] + (threshold - y[i - 1]) * (t[i] - t[i - 1]) / (y[i] - y[i - 1])
    return math.nan

given_fits = pd.read_csv(root / "g_fits.csv", comment="#", keep_default_na=False, na_values=[""])
given_regions = pd.read_csv(root / "g_regions.csv", comment="#", keep_default_na=False,
                            na_values=[""])
crossed = 0
for name in names:
    rows = regions[regions["region"] == name]
    t = rows["elapsed_ms"].to_numpy() / 1000.0
    y = rows["mean"].to_numpy()
    line = fits[(fits["region"] == name) & (fits["model"] == "linear")].iloc[0]
    assert line["n"] == COUNT and line["converged"] == 1
    c, cov = np.polyfit(t, y, 1, cov=True)
    # The CSV's means carry six decimals; the fits were made of the exact ones.
    assert np.allclose([line["slope"], line["intercept"]], c, rtol=1e-6, atol=1e-5), (line, c)
    assert np.allclose([line["slope_se"], line["intercept_se"]], np.sqrt(np.diag(cov)), rtol=1e-5)
    base = fits[(fits["region"] == name) & (fits["model"] == "threshold")].iloc[0]
    level = y[:5].mean() + 10 * y[:5].std(ddof=1)
    expected = crossing(t, y, level, False)
    if math.isnan(expected):
        assert base["reason"] == "never crosses" and math.isnan(base["threshold_time_s"])
    else:
        assert abs(base["threshold_time_s"] - expected) < 1e-6 and abs(base["threshold"] - level) < 1e-5

    # A given dF/F0 level over the window from 0.05 s, time counted from there.
    rows = given_regions[(given_regions["region"] == name) & given_regions["dff0"].notna()]
    t = rows["elapsed_ms"].to_numpy() / 1000.0
    inside = t >= 0.05
    t, y = t[inside] - 0.05, rows["dff0"].to_numpy()[inside]
    fit = given_fits[given_fits["region"] == name].iloc[0]
    assert fit["model"] == "threshold" and fit["n"] == len(t) and fit["window_start_s"] == 0.05
    expected = crossing(t, y, LEVEL / 1000, True)
    if math.isnan(expected):
        assert fit["reason"] == "never crosses"
    else:
        crossed += 1
        assert fit["converged"] == 1 and abs(fit["threshold_time_s"] - expected) < 1e-6, (fit, expected)
assert crossed > 0
print("fits CSV checked:", len(names), "regions,", crossed, "given-level crossings")
