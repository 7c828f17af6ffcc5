"""Peak memory of the Python module's capture(), kinetic() and sorvain.load() against the arrays
they return.

    PYTHONPATH=build /usr/bin/python3 bench/python_memory.py capture 20000
    PYTHONPATH=build /usr/bin/python3 bench/python_memory.py kinetic 5000
    PYTHONPATH=build /usr/bin/python3 bench/python_memory.py load 20000

capture() and kinetic(): four simulated chips, 24 x 24 frames. The resident set is read from
/proc after the instrument is opened and the peak from getrusage once the call returned; one
call a process, so that the peak is the call's. The arrays are the frames and the per-frame
metadata columns (and for kinetic() the mean and standard deviation); the goal is a peak at most
1.25 times them above the opened instrument.

load: a series of that many captures of four 12 x 12 chips is written as CSV and TIFF by a
process of its own, then each file is loaded by another, its peak measured above the resident
set after the import; the goal is at most twice the arrays load returns.
"""

import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

import sorvain


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()


def write_series(folder, count):
    with sorvain.Instrument(simulate=4) as i:
        i.channels = [1, 2, 3, 4]
        i.kinetic(count, 0, csv=os.path.join(folder, "run.csv"),
                  tiff=os.path.join(folder, "run.tif"))


def load_one(path):
    before = resident_bytes()
    start = time.monotonic()
    loaded = sorvain.load(path)
    seconds = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    arrays = [loaded.frames, loaded.mean, loaded.std, *loaded.metadata["frames"].values()]
    size = sum(a.nbytes for a in arrays)
    print(f"load({os.path.basename(path)}, {os.path.getsize(path) / 1e6:.1f} MB): frames "
          f"{loaded.frames.shape} {loaded.frames.nbytes / 1e6:.1f} MB, all arrays "
          f"{size / 1e6:.1f} MB; before {before / 1e6:.1f} MB, peak {peak / 1e6:.1f} MB, "
          f"{(peak - before) / 1e6:.1f} MB above = {(peak - before) / size:.2f} x the arrays; "
          f"{seconds:.1f} s")


def load(count):
    with tempfile.TemporaryDirectory() as folder:
        me = [sys.executable, __file__]
        subprocess.run(me + ["write", folder, str(count)], check=True)
        for name in ("run.csv", "run.tif"):
            subprocess.run(me + ["load-one", os.path.join(folder, name)], check=True)


def main():
    if sys.argv[1] == "write":
        return write_series(sys.argv[2], int(sys.argv[3]))
    if sys.argv[1] == "load-one":
        return load_one(sys.argv[2])
    if sys.argv[1] == "load":
        return load(int(sys.argv[2]))
    call, count = sys.argv[1], int(sys.argv[2])
    i = sorvain.Instrument(simulate=4)
    i.channels = [1, 2, 3, 4]
    i.frame_size = 24
    opened = resident_bytes()
    start = time.monotonic()
    result = i.capture(count) if call == "capture" else i.kinetic(count, 0)
    seconds = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    arrays = [result] if call == "capture" else list(result)
    arrays += list(i.last_metadata["frames"].values())
    size = sum(a.nbytes for a in arrays)
    frames = arrays[0]
    print(f"{call}({count}): frames {frames.shape} {frames.nbytes / 1e6:.1f} MB, all arrays "
          f"{size / 1e6:.1f} MB; opened {opened / 1e6:.1f} MB, peak {peak / 1e6:.1f} MB, "
          f"{(peak - opened) / 1e6:.1f} MB above opened = {(peak - opened) / size:.2f} x the "
          f"arrays; {seconds:.1f} s")
    assert np.asarray(i.last_metadata["complete"]).all()


if __name__ == "__main__":
    main()
