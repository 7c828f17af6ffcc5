"""Peak memory of the Python module's capture() and kinetic() against the arrays they return.

    PYTHONPATH=build /usr/bin/python3 bench/python_memory.py capture 20000
    PYTHONPATH=build /usr/bin/python3 bench/python_memory.py kinetic 5000

Four simulated chips, 24 x 24 frames. The resident set is read from /proc after the instrument
is opened and the peak from getrusage once the call returned; one call a process, so that the
peak is the call's. The arrays are the frames and the per-frame metadata columns (and for
kinetic() the mean and standard deviation); the goal is a peak at most 1.25 times them above the
opened instrument.
"""

import resource
import sys
import time

import numpy as np

import sorvain


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()


def main():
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
