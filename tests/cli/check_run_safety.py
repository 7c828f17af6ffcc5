"""A run's data against what careless and hostile users do: Ctrl+C, kill -9 and a re-run, links
planted in a shared folder, two outputs or two runs on one file, destinations that cannot take
a file, devices and FIFOs."""
import os
import pathlib
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

import pandas as pd
import tifffile

cli, folder = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2]).resolve()
shutil.rmtree(folder, ignore_errors=True)
folder.mkdir(parents=True)
config = str(folder / "Config.json")
as_root = os.geteuid() == 0


def run(*args, cwd=folder):
    return subprocess.run([cli, "--simulate=4", "--config", config, *args], cwd=cwd,
                          capture_output=True, text=True)


def start(*args, simulate=True):
    head = [cli, "--simulate=4"] if simulate else [cli]
    return subprocess.Popen([*head, "--config", config, *args], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def partials(name):
    return sorted(folder.glob(f".{name}.*.partial"))


def wait_for_frames(name, lines=8):
    deadline = time.time() + 30
    while time.time() < deadline:
        found = partials(name)
        # Lines of frames: past the '#' lines and the column names.
        if found and sum(1 for line in found[0].read_bytes().splitlines()
                         if not line.startswith(b"#")) > lines + 1:
            return found[0]
        time.sleep(0.05)
    raise AssertionError(f"no partial file of {name} with frames")


SERIES = ["kinetic", "--count", "100000", "--interval-ms", "20", "--channels", "1,2"]

# --- the first SIGINT or SIGTERM ends the series as Stop does, and keeps every file ----------
for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    for old in folder.glob("s*"):
        old.unlink()
    proc = start(*SERIES, "--csv", "s.csv", "--tiff", "s.tif")
    wait_for_frames("s.csv")
    proc.send_signal(sig)
    out, err = proc.communicate(timeout=60)
    assert proc.returncode == 3, (sig, proc.returncode, err)
    assert "sorvain-cli: interrupted\n" in err, err
    assert "Chip 1 Kinetic Average:" in out, "the averages of the frames taken"
    frames = pd.read_csv(folder / "s.csv", comment="#")
    summary = pd.read_csv(folder / "s_summary.csv", comment="#")
    complete = frames[frames["complete"] == 1]
    assert len(complete) >= 4
    for chip in (1, 2):
        taken = complete[complete["chip"] == chip]
        assert (summary[summary["chip"] == chip]["frames"] == len(taken)).all(), sig
    with tifffile.TiffFile(folder / "s.tif") as tif:
        assert len(tif.pages) >= len(frames)
    assert not partials("s.csv") and not partials("s.tif") and not partials("s_summary.csv")
print("signals passed")

# --- a re-run never touches a killed run's frames, with or without an instrument ------------
for old in folder.glob("k*"):
    old.unlink()
proc = start(*SERIES, "--csv", "k.csv")
left = wait_for_frames("k.csv")
proc.kill()
proc.communicate()
before = left.read_bytes()
for simulate, status in ((False, 1), (True, 0)):
    again = start("kinetic", "--count", "3", "--interval-ms", "0", "--csv", "k.csv",
                  simulate=simulate)
    _, err = again.communicate(timeout=60)
    assert again.returncode == status, (simulate, again.returncode, err)
    assert f"Partial file of an earlier run left as it was: {left.name}" in err, err
    assert left.read_bytes() == before, "the earlier run's frames are whole"
assert pd.read_csv(folder / "k.csv", comment="#").shape[0] == 3
print("re-run after kill -9 passed")

# --- links planted under partial names are never followed -----------------------------------
victim = folder / "thesis.csv"
victim.write_text("a day of work\n")
planted = [folder / "run.csv.partial", folder / ".run.csv.partial",
           folder / ".run.csv.00000000.partial"]
for link in planted:
    link.symlink_to(victim)
result = run("capture", "--csv", "run.csv")
assert result.returncode == 0, result.stderr
assert victim.read_text() == "a day of work\n"
for link in planted:
    assert link.is_symlink() and os.readlink(link) == str(victim)
assert not (folder / "run.csv").is_symlink()
assert pd.read_csv(folder / "run.csv", comment="#").shape[0] == 1
print("planted links passed")

# --- wrong usage before the instrument is touched: shared files, unusable destinations ------
(folder / "regions.json").write_text(
    '{"version": 1, "frame_size": 12, "regions": [{"name": "spot", "chip": 1, '
    '"rect": {"row": 0, "col": 0, "rows": 2, "cols": 2}}]}')
(folder / "adir").mkdir()
(folder / "linked.csv").write_text("earlier\n")
os.link(folder / "linked.csv", folder / "hardlink.csv")
refused = [
    (["capture", "--csv", "same.csv", "--tiff", "same.csv"], "same.csv"),
    (["kinetic", "--count", "2", "--csv", "k2.csv", "--tiff", "k2_summary.csv"],
     "k2_summary.csv"),
    (["capture", "--regions", "regions.json", "--csv", "x.csv", "--regions-csv", "x.csv"],
     "x.csv"),
    (["capture", "--csv", "sub/../y.csv", "--tiff", "y.csv"], "y.csv"),
    (["capture", "--csv", "linked.csv", "--tiff", "hardlink.csv"], "hardlink.csv"),
    (["capture", "--csv", "z.csv", "--save-image", "z.csv"], "z.csv"),
    (["capture", "--csv", "adir"], "Is a directory"),
    (["kinetic", "--count", "2", "--tiff", "missing/t.tif"], "No such file or directory"),
    (["capture", "--csv", "linked.csv/x.csv"], "Not a directory"),
]
(folder / "sub").mkdir()
for args, says in refused:
    result = subprocess.run([cli, "--simulate=4", "--config", config, "--record", "rec.txt",
                             *args], cwd=folder, capture_output=True, text=True)
    assert result.returncode == 2, (args, result.returncode, result.stderr)
    assert says in result.stderr, (args, result.stderr)
    assert not (folder / "rec.txt").exists(), "the instrument was touched"
    assert result.stdout == ""
assert (folder / "linked.csv").read_text() == "earlier\n"

# A folder this user cannot write to. Root writes anywhere, so it gets a read-only tmpfs of its
# own in a private mount namespace.
locked = folder / "locked"
locked.mkdir()
if as_root:
    command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
               f"mount -t tmpfs -o ro tmpfs '{locked}' && exec \"$@\"", "sh"]
else:
    locked.chmod(0o555)
    command = []
result = subprocess.run([*command, cli, "--simulate=4", "--config", config, "--record",
                         "rec.txt", "capture", "--csv", str(locked / "l.csv")], cwd=folder,
                        capture_output=True, text=True)
assert result.returncode == 2, (result.returncode, result.stderr)
assert str(locked / "l.csv") in result.stderr, result.stderr
assert not (folder / "rec.txt").exists()
print("wrong usage passed")

# --- two runs on one name: the file is one run's whole output --------------------------------
for old in folder.glob("c*"):
    old.unlink()
slow = start("kinetic", "--count", "20", "--interval-ms", "100", "--csv", "c.csv")
wait_for_frames("c.csv", lines=4)
fast = start("kinetic", "--count", "5", "--interval-ms", "0", "--csv", "c.csv")
assert fast.wait(timeout=60) == 0
assert pd.read_csv(folder / "c.csv", comment="#").shape[0] == 5
assert slow.wait(timeout=60) == 0
text = (folder / "c.csv").read_bytes()
assert b"\0" not in text
both = pd.read_csv(folder / "c.csv", comment="#")
assert list(both["frame"]) == list(range(1, 21)), list(both["frame"])
assert b"# captures: 20\n" in text
assert not partials("c.csv")
print("two runs on one name passed")

# --- devices and FIFOs are written through, never replaced ----------------------------------
fifo = folder / "pipe"
os.mkfifo(fifo)
received = []
reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
reader.start()
result = run("capture", "--csv", str(fifo))
reader.join(timeout=60)
assert result.returncode == 0, result.stderr
assert stat.S_ISFIFO(fifo.lstat().st_mode)
assert received and b"p_r00_c00" in received[0]
result = run("capture", "--tiff", str(fifo))
assert result.returncode == 2 and "seeking" in result.stderr, result.stderr

# A character device: null devices of the test's own where it may make them.
def null_device(name):
    if not as_root:
        return pathlib.Path("/dev/null")
    node = folder / name
    os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    return node


null, image = null_device("null"), null_device("null.bmp")
result = run("kinetic", "--count", "2", "--interval-ms", "0", "--csv", str(null), "--tiff",
             str(null), "--regions", "regions.json", "--regions-csv", str(null))
assert result.returncode == 0, result.stderr
if as_root:
    result = run("capture", "--save-image", str(image))
    assert result.returncode == 0, result.stderr
saved = subprocess.run([cli, "--simulate=4", "--config", str(null), "info", "--save-config"],
                       cwd=folder, capture_output=True, text=True)
assert saved.returncode == 0, saved.stderr
for node in (null, image):
    assert stat.S_ISCHR(node.lstat().st_mode), f"{node} is still a device"
print("devices and FIFOs passed")
