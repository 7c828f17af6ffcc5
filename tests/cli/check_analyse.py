"""A run analysed again from its CSV and from its TIFF gives the live run's figures: the regions
CSV, the frames' CSV and the TIFF of `analyse` against those of the live run, as pandas and
tifffile read them, apart from the provenance lines that say where the figures came from."""
import hashlib
import json
import pathlib
import subprocess
import sys

import numpy as np
import pandas as pd
import tifffile

cli, root = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2]).resolve()
root.mkdir(parents=True, exist_ok=True)
for old in root.rglob("*"):
    if old.is_file():
        old.unlink()

bg24 = [[40.0 + (r * 24 + c) % 5 for c in range(24)] for r in range(24)]
regions = {
    "version": 1, "frame_size": 12, "f0_frames": 3,
    "regions": [
        {"name": "spot", "chip": 1, "rect": {"row": 3, "col": 4, "rows": 4, "cols": 3}},
        {"name": "ring, outer", "chip": 3, "pixels": [[0, 0], [0, 11], [5, 6], [11, 0]]},
        {"name": "one", "chip": 2, "pixels": [[7, 7]]},
    ],
    "background": {"1": {"frame_size": 24, "source": "last frame", "frames": 1,
                         "time": "2026-12-16T09:00:00.000+00:00", "int_time_ms": 1.0,
                         "gain": "low", "binning": 15, "values": bg24}},
}
(root / "r.json").write_text(json.dumps(regions))


def cli_run(*args, status=0):
    done = subprocess.run([cli, *args], cwd=root, capture_output=True, text=True)
    assert done.returncode == status, (args, done.returncode, done.stderr)
    return done


def comments(path):
    return [l for l in path.read_text().splitlines() if l.startswith("#")]


def table(path):
    return pd.read_csv(path, comment="#", keep_default_na=False, na_values=[""])


def provenance_only(live, analysed, source):
    """The analysed file's '#' lines are the live one's with the two provenance lines added."""
    a, b = comments(live), comments(analysed)
    digest = hashlib.sha256(source.read_bytes()).hexdigest()
    program = next(l for l in a if l.startswith("# program: "))
    at = b.index(program) + 1
    assert b[at] == f"# analysed from {source.name} (SHA-256 {digest})", b[at]
    assert b[at + 1] == "# original program: " + program[len("# program: "):], b[at + 1]
    assert b[:at] + b[at + 2:] == a, (live, analysed)


def same_table(live, analysed):
    x, y = table(live), table(analysed)
    assert list(x.columns) == list(y.columns) and len(x) == len(y) > 0, (live, analysed)
    pd.testing.assert_frame_equal(x, y, check_exact=True)


def check(name, *run_args, status=0):
    cli_run("--simulate", "--config", "Config.json", *run_args, "--frame-size", "24",
            "--channels", "1,2,3,4", "--csv", f"{name}.csv", "--tiff", f"{name}.tif",
            "--regions", "r.json", "--regions-csv", f"{name}_regions.csv", status=status)
    live = table(root / f"{name}.csv")
    assert (live["clamped"] == 0).all()  # so the TIFF keeps every value as it was
    for source in (f"{name}.csv", f"{name}.tif"):
        out = f"{name}_from_{source.replace('.', '_')}"
        cli_run("analyse", source, "--regions", "r.json", "--regions-csv", f"{out}_regions.csv",
                "--csv", f"{out}.csv", "--tiff", f"{out}.tif")
        same_table(root / f"{name}_regions.csv", root / f"{out}_regions.csv")
        provenance_only(root / f"{name}_regions.csv", root / f"{out}_regions.csv", root / source)
        provenance_only(root / f"{name}.csv", root / f"{out}.csv", root / source)
        again = table(root / f"{out}.csv")
        if source.endswith(".csv"):
            same_table(root / f"{name}.csv", root / f"{out}.csv")
        else:
            # A TIFF keeps no temperature, flagged or clamped count: those are empty, the rest
            # equal.
            unknown = ["temperature_c", "flagged", "clamped"]
            assert again[unknown].isna().all().all()
            pd.testing.assert_frame_equal(live.drop(columns=unknown), again.drop(columns=unknown),
                                          check_exact=True)
        a, b = tifffile.imread(root / f"{name}.tif"), tifffile.imread(root / f"{out}.tif")
        assert a.shape == b.shape and (a == b).all()
    print(name, "analysed from its CSV and its TIFF:", len(table(root / f"{name}_regions.csv")),
          "region lines equal")


check("series", "kinetic", "--count", "8", "--interval-ms", "0")
check("captures", "capture", "--frames", "3")
# Frames cut short: marked, unmeasured and left out of F0 alike.
check("cut", "--sim-fault", "drop=89", "kinetic", "--count", "8", "--interval-ms", "0", status=3)
assert (table(root / "cut_regions.csv")["complete"] == 0).any()

# A replies recording: the run played again through the session on its replies, with the command
# line that made it. Its clock is the replay's; every figure is the live run's.
cli_run("--simulate", "--config", "Config.json", "--record-replies", "rec.txt", "kinetic",
        "--count", "6", "--interval-ms", "0", "--frame-size", "24", "--channels", "1,2,3,4",
        "--csv", "rec_live.csv", "--regions", "r.json", "--regions-csv", "rec_live_regions.csv")
cli_run("analyse", "rec.txt", "--regions", "r.json", "--regions-csv", "rec_again_regions.csv",
        "--csv", "rec_again.csv")
clock = ["time", "elapsed_ms"]
for live_file, again_file in (("rec_live_regions.csv", "rec_again_regions.csv"),
                              ("rec_live.csv", "rec_again.csv")):
    live, again = table(root / live_file), table(root / again_file)
    assert len(live) > 0
    pd.testing.assert_frame_equal(live.drop(columns=clock), again.drop(columns=clock),
                                  check_exact=True)
head = comments(root / "rec_again_regions.csv")
digest = hashlib.sha256((root / "rec.txt").read_bytes()).hexdigest()
assert head[1] == f"# analysed from rec.txt (SHA-256 {digest})", head[1]
assert "# instrument: simulated" in head and "# simulator seed: 1" in head
(root / "other.txt").write_text("# input reports read from 2026-12-19T09:00:00.000+00:00\nAA\n")
assert "names no capture or kinetic command line" in cli_run("analyse", "other.txt",
                                                              status=2).stderr

# Saturated frames: a data file keeps no raw values, so a region's saturated count is known
# only where its frame had none; every other figure is the live one.
cli_run("--simulate", "--config", "Config.json", "capture", "--frames", "2", "--channels",
        "1,2,3,4", *[a for ch in range(1, 5) for a in ("--int-time", f"{ch}=4000")],
        "--csv", "sat.csv", "--regions", "r.json", "--regions-csv", "sat_regions.csv")
cli_run("analyse", "sat.csv", "--regions", "r.json", "--regions-csv", "sat_again.csv")
live, again = table(root / "sat_regions.csv"), table(root / "sat_again.csv")
frames = table(root / "sat.csv")[["frame", "chip", "saturated"]]
joined = again.merge(frames, on=["frame", "chip"], suffixes=("", "_frame"))
assert (joined["saturated_frame"] > 0).any()
assert (again["saturated"].isna() == (joined["saturated_frame"] > 0)).all()
known = again["saturated"].notna()
assert (again["saturated"][known] == live["saturated"][known]).all()
pd.testing.assert_frame_equal(live.drop(columns="saturated"), again.drop(columns="saturated"),
                              check_exact=True)

# The fits of a series' regions, made again from its CSV.
cli_run("--simulate", "--config", "Config.json", "kinetic", "--count", "8", "--interval-ms", "0",
        "--frame-size", "24", "--channels", "1,2,3,4", "--csv", "f.csv", "--regions", "r.json",
        "--fits-csv", "f_fits.csv")
cli_run("analyse", "f.csv", "--regions", "r.json", "--fits-csv", "f_again_fits.csv")
same_table(root / "f_fits.csv", root / "f_again_fits.csv")
provenance_only(root / "f_fits.csv", root / "f_again_fits.csv", root / "f.csv")

# A series' summary is made again from the frames.
cli_run("analyse", "series.csv", "--csv", "summary_again.csv")
pd.testing.assert_frame_equal(pd.read_csv(root / "series_summary.csv", comment="#"),
                              pd.read_csv(root / "summary_again_summary.csv", comment="#"),
                              check_exact=True)

# Files that are no run are refused whole, before anything is written.
(root / "short.csv").write_text((root / "series.csv").read_text()[:5000])
(root / "short.tif").write_bytes((root / "series.tif").read_bytes()[:3000])
for bad, says in (("short.csv", "is no CSV of a run Sorvain wrote"),
                  ("short.tif", "is no TIFF of a run Sorvain wrote"),
                  ("r.json", "is no CSV of a run Sorvain wrote"),
                  (".", "is a folder, not a run folder"),
                  ("missing.csv", "Can't read")):
    done = cli_run("analyse", bad, "--csv", "never.csv", status=2)
    assert says in done.stderr, done.stderr
    assert not (root / "never.csv").exists()
done = cli_run("analyse", "series.csv", "--csv", "./series.csv", status=2)
assert "is the file analysed" in done.stderr
# Destinations are checked as a live run's: two outputs on one file, the summary's name included.
done = cli_run("analyse", "series.csv", "--csv", "x.csv", "--tiff", "x_summary.csv", status=2)
assert "x_summary.csv is written by two outputs" in done.stderr, done.stderr
assert not (root / "x.csv").exists()
print("refused files checked")
