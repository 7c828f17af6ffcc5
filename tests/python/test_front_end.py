"""The module as a front end of its own: partial results, the command line's powers and files,
Config.json only where asked, Python's exceptions, and threads and callbacks."""

import csv
import os
import shutil
import stat
import subprocess
import sys
import threading
import _thread

import numpy as np
import pandas as pd
import pytest

import sorvain

CLI = os.environ.get("SORVAIN_CLI", "sorvain-cli")
ALL = [1, 2, 3, 4]


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def cli(tmp_path, *args):
    """Runs sorvain-cli with a Config.json of its own that does not exist: built-in settings."""
    return subprocess.run([CLI, "--config", str(tmp_path / "cli" / "Config.json"), *args],
                          capture_output=True, text=True)


def csv_rows(path):
    """The frame rows of a data file without the columns of the clock."""
    with open(path, newline="") as f:
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    header = rows[0]
    keep = [n for n, name in enumerate(header) if name not in ("time", "elapsed_ms")]
    return [[row[n] for n in keep] for row in rows]


def tiff_pages(path):
    tifffile = pytest.importorskip("tifffile")
    with tifffile.TiffFile(path) as t:
        return [page.asarray() for page in t.pages]


# --- partial results -------------------------------------------------------------------------

@pytest.mark.parametrize("command,run", [
    (["kinetic", "--count", "12", "--interval-ms", "0"],
     lambda i, **files: i.kinetic(12, 0, **files)[0]),
    (["capture", "--frames", "12"], lambda i, **files: i.capture(12, **files)),
])
def test_incomplete_frames_are_kept_warned_and_written_as_the_command_line_writes(
        tmp_path, command, run):
    i = sorvain.Instrument(simulate=4, sim_fault=["drop=97"])
    i.channels = ALL
    with pytest.warns(sorvain.IncompleteFramesWarning) as caught:
        frames = run(i, csv="py.csv", tiff="py.tif")
    complete = i.last_metadata["complete"]
    assert frames.shape == (12, 4, 12, 12)
    assert complete.shape == (12, 4) and complete.dtype == bool
    lost = int((~complete).sum())
    assert lost > 0
    texts = [str(w.message) for w in caught if w.category is sorvain.IncompleteFramesWarning]
    assert len(texts) == lost
    assert all(t.startswith("Incomplete frames, left out of every average: chip ") for t in texts)
    # An incomplete frame still holds the rows that came.
    assert frames[~complete].any()

    done = cli(tmp_path, "--simulate", "--sim-fault", "drop=97", *command,
               "--channels", "1,2,3,4", "--csv", "cli.csv", "--tiff", "cli.tif")
    assert done.returncode == 3
    for text in texts:
        assert f"message: {text}\n" in done.stderr
    assert f"incomplete frames: {lost}\n" in done.stderr
    assert csv_rows("py.csv") == csv_rows("cli.csv")
    py_pages, cli_pages = tiff_pages("py.tif"), tiff_pages("cli.tif")
    assert len(py_pages) == len(cli_pages) == 48
    for a, b in zip(py_pages, cli_pages):
        np.testing.assert_array_equal(a, b)


def test_statistics_count_complete_frames_only():
    i = sorvain.Instrument(simulate=4, sim_fault=["drop=97"])
    i.channels = ALL
    with pytest.warns(sorvain.IncompleteFramesWarning):
        frames, mean, std = i.kinetic(12, 0)
    complete = i.last_metadata["complete"]
    assert not complete.all()
    for c in range(4):
        whole = frames[complete[:, c], c]
        np.testing.assert_allclose(mean[c], whole.mean(axis=0))
        np.testing.assert_allclose(std[c], whole.std(axis=0, ddof=1))


def test_a_call_that_took_nothing_still_raises():
    i = sorvain.Instrument(simulate=4, sim_fault=["unplug-after=200"])
    with pytest.warns(sorvain.InstrumentWarning):
        i.kinetic(50, 0)
    with pytest.raises(sorvain.InstrumentError):
        i.capture()


# --- Config.json -----------------------------------------------------------------------------

def test_no_config_json_unless_named(tmp_path):
    # Under the interpreter the build uses: its folder is where "beside the executable" was.
    places = {str(tmp_path), os.path.dirname(sys.executable),
              os.path.dirname(os.path.realpath(sys.executable)),
              os.path.dirname(sorvain.__file__), os.path.dirname(CLI),
              os.path.expanduser("~/.config/Sorvain")}
    before = {p: os.path.exists(os.path.join(p, "Config.json")) for p in places}
    (tmp_path / "Config.json").write_text('{"g_bLowGain": 0}')  # found beside nothing
    with sorvain.Instrument(simulate=4) as i:
        assert not any("configuration" in m for m in i.messages)
        i.gain = "high"
        i.capture()
        with pytest.raises(ValueError, match="no Config.json was named"):
            i.save_config()
        i.save_config(str(tmp_path / "chosen.json"))
    assert (tmp_path / "chosen.json").exists()
    os.remove(tmp_path / "Config.json")
    after = {p: os.path.exists(os.path.join(p, "Config.json")) for p in places}
    assert after == before
    assert sorvain.Instrument(simulate=4, config=str(tmp_path / "chosen.json")).gain == "high"


# --- only the files asked for ----------------------------------------------------------------

def test_a_series_writes_its_series_file_only_when_asked(tmp_path):
    with sorvain.Instrument(simulate=2) as i:
        i.channels = [1, 2]
        i.kinetic(3, 0, series_file=True)
        named = i.last_metadata["series_file"]
        assert named.startswith("KineticData/KineticFrameData_") and named.endswith(".txt")
    # Byte for byte the file the command line writes for the same series.
    done = cli(tmp_path, "--simulate=2", "kinetic", "--count", "3", "--interval-ms", "0",
               "--channels", "1,2")
    assert done.returncode == 0, done.stderr
    [cli_file] = set(os.listdir(tmp_path / "KineticData")) - {os.path.basename(named)}
    series = (tmp_path / "KineticData" / cli_file).read_bytes()
    assert series.count(b"Frame set #") == 6 and (tmp_path / named).read_bytes() == series
    shutil.rmtree(tmp_path / "KineticData")

    with sorvain.Instrument(simulate=2) as i:
        frames, _, _ = i.kinetic(3, 0)
        assert frames.shape == (3, 1, 12, 12)
        assert os.listdir(tmp_path) == [] and "series_file" not in i.last_metadata
        # A working folder where KineticData cannot be made is no matter without the file.
        (tmp_path / "KineticData").write_text("a file where the folder should be")
        i.kinetic(3, 0)
        with pytest.raises(sorvain.InstrumentError, match="KineticData"):
            i.kinetic(3, 0, series_file=True)
        # An earlier file, or a link, of the name asked for is replaced; its target is not.
        (tmp_path / "target.txt").write_text("someone else's")
        os.symlink(tmp_path / "target.txt", tmp_path / "s.txt")
        i.kinetic(3, 0, series_file=tmp_path / "s.txt")
        assert i.last_metadata["series_file"] == str(tmp_path / "s.txt")
    assert (tmp_path / "target.txt").read_text() == "someone else's"
    assert not os.path.islink(tmp_path / "s.txt")
    assert (tmp_path / "s.txt").read_bytes().count(b"Frame set #") == 3

    # A FIFO is written through, never replaced.
    os.mkfifo(tmp_path / "pipe")
    read = []
    reader = threading.Thread(target=lambda: read.append((tmp_path / "pipe").read_bytes()))
    reader.start()
    with sorvain.Instrument(simulate=2) as i:
        i.kinetic(3, 0, series_file=tmp_path / "pipe")
    reader.join(30)
    assert stat.S_ISFIFO(os.stat(tmp_path / "pipe").st_mode)
    assert read[0].count(b"Frame set #") == 3


@pytest.mark.parametrize("files,error", [
    ({"csv": ""}, ValueError),
    ({"tiff": ""}, ValueError),
    ({"series_file": ""}, ValueError),
    ({"csv": "missing/run.csv"}, ValueError),
    ({"tiff": "missing/run.tif"}, ValueError),
    ({"series_file": "missing/s.txt"}, ValueError),
    ({"csv": "."}, ValueError),
    ({"series_file": "."}, ValueError),
    ({"series_file": 3}, TypeError),
    ({"csv": "same", "tiff": "same"}, ValueError),
    ({"csv": "k.csv", "tiff": "k_summary.csv"}, ValueError),  # a series' summary
    ({"csv": "k.csv", "series_file": "k.csv"}, ValueError),
])
def test_a_file_that_cannot_be_made_is_refused_before_the_run(tmp_path, files, error):
    i = sorvain.Instrument(simulate=2)
    with pytest.raises(error):
        i.kinetic(2, 0, **files)
    if "series_file" not in files and "k_summary.csv" not in files.values():
        with pytest.raises(error):
            i.capture(**files)
    assert i.last_metadata == {} and os.listdir(tmp_path) == []


def test_a_record_file_not_written_whole_warns():
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full here")
    with pytest.warns(sorvain.InstrumentWarning, match="/dev/full: No space left on device"):
        i = sorvain.Instrument(simulate=2, record="/dev/full")
    assert i.capture().shape == (1, 1, 12, 12)
    assert "can't write /dev/full: No space left on device" in i.messages[-1]


# --- Python's exceptions ---------------------------------------------------------------------

@pytest.mark.parametrize("target,index,value,error", [
    ("binning", 1, 2.7, TypeError),
    ("binning", 1, True, TypeError),
    ("binning", 1, "3", TypeError),
    ("binning", 1, 16, ValueError),
    ("binning", 1, -1, ValueError),
    ("int_time", 1, [5], TypeError),
    ("int_time", 1, 0.5, ValueError),
    ("int_time", 1, "x", ValueError),
])
def test_wrong_types_and_values(target, index, value, error):
    i = sorvain.Instrument(simulate=4)
    with pytest.raises(error):
        getattr(i, target)[index] = value


def test_close_and_the_context_manager():
    assert issubclass(sorvain.InstrumentError, RuntimeError)
    assert issubclass(sorvain.IncompleteFramesWarning, UserWarning)
    with sorvain.Instrument(simulate=2) as i:
        assert i.capture().shape == (1, 1, 12, 12)
        binning = i.binning
    assert i.closed
    i.close()
    for use in (lambda: i.capture(), lambda: i.gain, lambda: binning[1], lambda: i.stop(),
                lambda: i.save_config("x.json")):
        with pytest.raises(ValueError, match="closed"):
            use()


# --- the command line's powers ---------------------------------------------------------------

@pytest.mark.parametrize("kwargs,message", [
    ({"simulate": 2, "replay": "x.txt"}, "cannot be used together"),
    ({"sim_fault": ["drop=3"]}, "sim_fault needs simulate"),
    ({"simulate": 2, "sim_fault": ["drop=0"]}, "sim_fault takes"),
    ({"simulate": 2, "sim_fault": ["melt=1"]}, "sim_fault takes"),
    ({"simulate": 2, "timeout_ms": -1}, "timeout_ms"),
    ({"device": ""}, "device takes"),
])
def test_refused_choices(kwargs, message):
    with pytest.raises(ValueError, match=message):
        sorvain.Instrument(**kwargs)


def test_counts_and_intervals_as_the_command_line_takes_them():
    i = sorvain.Instrument(simulate=1)
    assert i.kinetic(1, 0)[0].shape == (1, 1, 12, 12)
    assert i.kinetic(20000, 0)[0].shape == (20000, 1, 12, 12)
    for count, interval in ((0, 0), (1000001, 0), (2, -1), (2, 86400001)):
        with pytest.raises(ValueError):
            i.kinetic(count, interval)
    with pytest.raises(ValueError):
        i.capture(0)


def test_record_device_and_list(tmp_path):
    i = sorvain.Instrument(simulate=2, record="sent.txt")
    i.capture()
    i.close()
    sent = (tmp_path / "sent.txt").read_text().splitlines()
    assert len(sent) > 10
    done = cli(tmp_path, "--simulate=2", "--record", "cli.txt", "capture")
    assert sent == (tmp_path / "cli.txt").read_text().splitlines()

    listed = sorvain.list_instruments(simulate=2)
    line = cli(tmp_path, "--simulate=2", "list").stdout.splitlines()
    assert ["\t".join(d[k] or "-" for k in ("path", "serial_number", "manufacturer", "product",
                                           "access")) for d in listed] == line
    with pytest.raises(sorvain.NotDetected):
        sorvain.Instrument(device="/no/such/hidraw", timeout_ms=50)


def test_recorded_replies_replay_the_same_frames(tmp_path):
    with sorvain.Instrument(simulate=4, record_replies="replies.txt") as live:
        live.channels = ALL
        taken = live.capture(2)
    with sorvain.Instrument(replay="replies.txt") as replayed:
        replayed.channels = ALL
        again = replayed.capture(2)
    np.testing.assert_array_equal(again, taken)
    # The same file as the command line's.
    cli(tmp_path, "--simulate=4", "--record-replies", "cli.txt", "capture", "--channels", "1,2,3,4")
    ours = (tmp_path / "replies.txt").read_text().splitlines()
    theirs = (tmp_path / "cli.txt").read_text().splitlines()
    assert [l.split("  #")[0] for l in ours if not l.startswith("#")][:40] == \
        [l.split("  #")[0] for l in theirs if not l.startswith("#")][:40]
    with pytest.raises(ValueError, match="such.txt: No such file or directory"):
        sorvain.Instrument(simulate=2, record_replies=str(tmp_path / "no" / "such.txt"))
    for name in ("replay", "record", "record_replies"):
        with pytest.raises(ValueError, match=name + " takes a file name"):
            sorvain.Instrument(**{name: ""})


# --- threads and callbacks -------------------------------------------------------------------

def test_threads_sharing_one_instrument_get_their_own_frames():
    i = sorvain.Instrument(simulate=4)
    i.channels = ALL
    shapes, errors = [], []

    def work(frames):
        try:
            for _ in range(150):
                a = i.capture(frames)
                shapes.append((frames, a.shape))
        except Exception as e:  # noqa: BLE001 - a failure in the thread is the test's
            errors.append(e)

    threads = [threading.Thread(target=work, args=(n,)) for n in (3, 4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not errors
    assert len(shapes) == 300
    assert all(shape == (n, 4, 12, 12) for n, shape in shapes)


def run_guarded(call):
    """Runs call in a thread; a deadlock fails the test instead of hanging it."""
    out = {}

    def body():
        try:
            out["value"] = call()
        except BaseException as e:  # noqa: BLE001
            out["error"] = e

    t = threading.Thread(target=body, daemon=True)
    t.start()
    t.join(30)
    assert not t.is_alive(), "the call did not return"
    if "error" in out:
        raise out["error"]
    return out["value"]


def test_a_callback_may_read_settings_and_stop():
    i = sorvain.Instrument(simulate=4)
    i.channels = [1, 2]
    seen = []

    def on_frame(n, chip, frame):
        seen.append((i.gain, i.int_time[chip], i.channels, i.frame_size))
        if n == 2:
            i.stop()

    frames, _, _ = run_guarded(lambda: i.kinetic(50, 0, on_frame))
    assert frames.shape == (3, 2, 12, 12)
    assert seen[0] == ("low", 1.0, [1, 2], 12)
    # Stopped at chip 1 of the third capture: chip 2 was not asked for.
    complete = i.last_metadata["complete"]
    assert complete[:2].all() and complete[2, 0] and not complete[2, 1]


def test_ctrl_c_ends_a_capture_at_the_chip_exchange_that_runs():
    i = sorvain.Instrument(simulate=4, sim_real_time=True)
    i.channels = ALL
    for n in ALL:
        i.int_time[n] = 400
    threading.Timer(0.2, _thread.interrupt_main).start()
    with pytest.raises(KeyboardInterrupt) as caught:
        i.capture()
    assert i.last_metadata["frames"]["rows"].tolist() == [[12, 0, 0, 0]]
    assert caught.value.frames.shape == (1, 4, 12, 12) and caught.value.frames[0, 0].any()
    assert i.capture().shape == (1, 4, 12, 12)


@pytest.mark.parametrize("call", [
    lambda i: i.capture(),
    lambda i: setattr(i, "gain", "high"),
    lambda i: i.int_time.__setitem__(1, 5),
    lambda i: i.temperature(),
    lambda i: i.close(),
])
def test_other_calls_from_a_callback_raise(call):
    i = sorvain.Instrument(simulate=2)

    def on_frame(n, chip, frame):
        call(i)

    with pytest.raises(RuntimeError, match="on_frame callback"):
        run_guarded(lambda: i.kinetic(5, 0, on_frame))
    assert i.gain == "low"
    assert i.capture().shape == (1, 1, 12, 12)


def test_saturated_counts_and_sd_agree_with_the_command_line_files(tmp_path):
    """One rule for saturated pixels and one home for statistics: the module, the CSV and its
    summary give the same figures for the same seed, and the metadata carries the provenance."""
    with sorvain.Instrument(simulate=4) as i:
        i.channels = [1, 2, 3, 4]
        for ch in range(1, 5):
            i.int_time[ch] = 4000
        frames, mean, std = i.kinetic(6, 0, csv=str(tmp_path / "s.csv"))
        meta = i.last_metadata
    csv = pd.read_csv(tmp_path / "s.csv", comment="#")
    assert meta["frames"]["saturated"].ravel().tolist() == csv["saturated"].tolist()
    assert min(csv["saturated"]) > 40
    summary = pd.read_csv(tmp_path / "s_summary.csv", comment="#")
    for n, chip in enumerate(meta["chips"]):
        s = summary[summary["chip"] == chip]
        np.testing.assert_allclose(std[n].ravel(), s["sd"].to_numpy(), atol=5e-5, rtol=0)
        np.testing.assert_allclose(std[n].ravel(), frames[:, n].std(axis=0, ddof=1).ravel(),
                                   rtol=0, atol=1e-9)
    assert "instrument: simulated" in meta["run"] and "simulator seed: 1" in meta["run"]
