"""The sorvain module against the command line over the same simulated instrument."""

import json
import os
import re
import subprocess
import threading
import time
import _thread

import numpy as np
import pytest

import sorvain

CLI = os.environ.get("SORVAIN_CLI", "sorvain-cli")


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    # Series and logs are written below the working folder.
    monkeypatch.chdir(tmp_path)


def config(tmp_path):
    return str(tmp_path / "Config.json")


def cli(tmp_path, *args):
    run = subprocess.run([CLI, "--config", config(tmp_path), *args], capture_output=True,
                         text=True, check=True)
    return run.stdout


def cli_frames(text, width):
    """The chip frames the output text prints, as {capture: {chip: array}} in print order."""
    lines = text.splitlines()
    frames = []
    i = 0
    while i < len(lines):
        m = re.match(r"Chip #(\d)", lines[i])
        if not m:
            i += 1
            continue
        rows = [[int(v) for v in lines[i + 1 + r].replace(",", " ").split()[:width]]
                for r in range(width)]
        frames.append((int(m.group(1)), np.array(rows, dtype=np.int32)))
        i += 1 + width
    return frames


SETTINGS = [
    # chips, seed, cli actions, module settings
    (4, 1, [], {}),
    (4, 7, ["--gain", "high", "--frame-size", "24", "--channels", "1,3"],
     {"gain": "high", "frame_size": 24, "channels": [1, 3]}),
    (2, 3, ["--int-time", "1=20", "--binning", "2=3", "--channels", "1,2"],
     {"int_time": (1, 20), "binning": (2, 3), "channels": [1, 2]}),
]


def apply(instrument, settings):
    for key, value in settings.items():
        if key in ("int_time", "binning"):
            getattr(instrument, key)[value[0]] = value[1]
        else:
            setattr(instrument, key, value)


@pytest.mark.parametrize("chips,seed,actions,settings", SETTINGS)
def test_capture_equals_command_line(tmp_path, chips, seed, actions, settings):
    i = sorvain.Instrument(simulate=chips, sim_seed=seed, config=config(tmp_path))
    apply(i, settings)
    a = i.capture(frames=2)
    width = i.frame_size
    ticked = i.channels
    assert a.dtype == np.int32
    assert a.shape == (2, len(ticked), width, width)

    text = cli(tmp_path, f"--simulate={chips}", "--sim-seed", str(seed), "capture", "--frames",
               "2", *actions)
    printed = cli_frames(text, width)
    assert [chip for chip, _ in printed] == ticked * 2
    for n, (chip, frame) in enumerate(printed):
        np.testing.assert_array_equal(a[n // len(ticked), ticked.index(chip)], frame)

    meta = i.last_metadata
    assert meta["chips"] == ticked
    cols = meta["frames"]
    for column in cols.values():
        assert column.shape == (2, len(ticked))
    assert (cols["capture"] == [[0] * len(ticked), [1] * len(ticked)]).all()
    assert (cols["chip"] == [ticked, ticked]).all()
    assert meta["settings"]["frame_size"] == width
    assert meta["settings"]["gain"] == i.gain
    sums = a.astype(np.int64).sum(axis=(2, 3))
    assert (cols["sum"] == sums).all() and (cols["rows"] == width).all()
    assert (cols["average"] == sums // (width * width)).all()
    np.testing.assert_allclose(cols["mean"], a.mean(axis=(2, 3)), rtol=1e-12)
    assert ((0 <= cols["saturated"]) & (cols["saturated"] <= width * width)).all()
    assert ((0 <= cols["flagged"]) & (cols["flagged"] <= width * width)).all()
    assert cols["monotonic_time"][1, 0] >= cols["monotonic_time"][0, -1]


def test_info_and_trim_equal_command_line(tmp_path):
    i = sorvain.Instrument(simulate=4, config=config(tmp_path))
    lines = cli(tmp_path, "--simulate=4", "info").rstrip("\n").split("\n")
    assert list(i.info().values()) == lines
    assert i.trim() == json.loads(cli(tmp_path, "--simulate=4", "trim"))


def test_kinetic_runs_the_series(tmp_path):
    i = sorvain.Instrument(simulate=4, config=config(tmp_path))
    i.channels = [1, 2]
    seen = []
    frames, mean, std = i.kinetic(3, 0, lambda n, chip, f: seen.append((n, chip, f.copy())))
    assert frames.shape == (3, 2, 12, 12)
    assert [(n, chip) for n, chip, _ in seen] == [(n, c) for n in range(3) for c in (1, 2)]
    np.testing.assert_array_equal(seen[-1][2], frames[2, 1])
    np.testing.assert_allclose(mean, frames.mean(axis=0))
    np.testing.assert_allclose(std, frames.std(axis=0, ddof=1))
    assert len(i.last_metadata["series_averages"]) >= 2
    assert i.last_metadata["settings"]["series_running"]


def test_callback_stops_the_series_cleanly(tmp_path):
    i = sorvain.Instrument(simulate=4, config=config(tmp_path))

    def stop_at_second(n, chip, frame):
        if n == 1:
            raise sorvain.StopSeries()

    frames, mean, _ = i.kinetic(50, 0, stop_at_second)
    assert frames.shape == (2, 1, 12, 12)
    np.testing.assert_allclose(mean, frames.mean(axis=0))

    def fail(n, chip, frame):
        raise RuntimeError("analysis failed")

    with pytest.raises(RuntimeError, match="analysis failed") as caught:
        i.kinetic(50, 0, fail)
    assert i.last_metadata["frames"]["capture"][0, 0] == 0
    assert caught.value.frames.shape == (1, 1, 12, 12)
    # A series still running would refuse the capture with a box.
    assert i.capture().shape == (1, 1, 12, 12)


def test_series_frames_keep_to_the_interval(tmp_path):
    # Frames fall at multiples of the interval from the start, not an interval after each
    # capture ended: five 100 ms intervals with four chips (some 60 ms a capture) span about
    # 0.5 s, where waiting after each capture would take 0.8 s.
    i = sorvain.Instrument(simulate=4, config=config(tmp_path), sim_real_time=True)
    i.channels = [1, 2, 3, 4]
    i.kinetic(6, 100)
    times = i.last_metadata["frames"]["monotonic_time"][:, 0]
    assert len(times) == 6
    assert 0.4 < times[-1] - times[0] < 0.7


def test_ctrl_c_ends_a_series(tmp_path):
    i = sorvain.Instrument(simulate=4, config=config(tmp_path), sim_real_time=True)
    threading.Timer(0.3, _thread.interrupt_main).start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt) as caught:
        i.kinetic(1000, 50)
    assert time.monotonic() - start < 5
    # The frames taken come with the interrupt, as the series would have returned them.
    frames, mean = caught.value.frames, caught.value.mean
    assert 1 <= len(frames) < 1000 and frames.shape[1:] == (1, 12, 12)
    assert caught.value.std.shape == mean.shape == (1, 12, 12)
    complete = i.last_metadata["complete"][:, 0]
    np.testing.assert_allclose(mean[0], frames[complete, 0].mean(axis=0))
    assert i.capture().shape == (1, 1, 12, 12)


def test_settings_checked_like_the_dialogs(tmp_path):
    i = sorvain.Instrument(simulate=2, config=config(tmp_path))
    i.int_time[2] = "12.5"
    assert i.int_time[2] == 12.5
    assert i.int_time[1] == 1.0
    with pytest.raises(ValueError):
        i.int_time[1] = 0.5
    with pytest.raises(ValueError):
        i.int_time[1] = 70000
    assert i.int_time[1] == 1.0
    with pytest.raises(IndexError):
        i.int_time[5] = 3
    with pytest.raises(ValueError):
        i.binning[1] = 16
    with pytest.raises(ValueError):
        i.gain = "medium"
    with pytest.raises(ValueError):
        i.frame_size = 16
    with pytest.raises(ValueError, match="numbered 1 to 4"):
        i.channels = [0, 1]
    assert i.channels == [1]
    with pytest.raises(ValueError):
        i.kinetic(0, 10)
    i.pipeline = True
    assert i.pipeline
    assert isinstance(i.temperature(), float)


def test_temperature_is_the_reading_frames_carry(tmp_path):
    # Two instruments alike: the reading after start-up is the one the first capture takes, so
    # temperature() must give it as the frames' metadata does, not rounded to the shown text.
    a = sorvain.Instrument(simulate=4, sim_seed=5, config=config(tmp_path))
    b = sorvain.Instrument(simulate=4, sim_seed=5, config=config(tmp_path))
    a.capture()
    assert b.temperature() == a.last_metadata["frames"]["temperature"][0, 0]


def test_message_boxes_raise(tmp_path):
    i = sorvain.Instrument(simulate=4, config=config(tmp_path))
    # Start-up only informs that there is no Config.json yet.
    assert i.messages
    i.set_channel_map([[1, 1, 1], [2, 2, 2]], remap=False)
    with pytest.raises(sorvain.InstrumentError):
        i.set_channel_map([[1, 99, 1], [2, 2, 2]])


def test_save_config_round_trip(tmp_path):
    i = sorvain.Instrument(simulate=4, config=config(tmp_path))
    i.gain = "high"
    i.save_config()
    assert sorvain.Instrument(simulate=4, config=config(tmp_path)).gain == "high"
    (tmp_path / "not-a-folder").write_text("")
    bad = sorvain.Instrument(simulate=4, config=str(tmp_path / "not-a-folder" / "Config.json"))
    with pytest.raises(sorvain.InstrumentError):
        bad.save_config()


def test_no_instrument_raises_not_detected(tmp_path):
    with pytest.raises(sorvain.NotDetected):
        sorvain.Instrument(config=config(tmp_path), timeout_ms=50)
    with pytest.raises(ValueError):
        sorvain.Instrument(simulate=5, config=config(tmp_path))


def test_threads_run_during_a_real_time_exchange(tmp_path):
    i = sorvain.Instrument(simulate=4, config=config(tmp_path), sim_real_time=True)
    i.channels = [1, 2, 3, 4]
    i.int_time[1] = 100
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.001)

    worker = threading.Thread(target=count)
    worker.start()
    start = time.monotonic()
    i.capture()
    end = time.monotonic()
    done.set()
    worker.join()
    assert end - start > 0.1
    assert sum(start < t < end for t in ticks) > 10


def test_auto_expose_sets_each_chips_time_as_its_trials_chose_and_reports_them():
    with sorvain.Instrument(simulate=4) as i:
        i.channels = [1, 2]
        i.int_time[1] = 1000
        chosen = i.auto_expose(target=0.6)
        assert sorted(chosen) == [1, 2]
        for chip, c in chosen.items():
            assert c["reached"] and c["note"] == ""
            assert 1 <= c["trials"] <= 6
            assert abs(c["peak"] - 0.6) < 0.02
            assert i.int_time[chip] == pytest.approx(c["int_time_ms"])
        frames = i.capture()
        assert i.last_metadata["frames"]["saturated"].max() == 0
        # The robust peak of the frames now taken is the one the trials found.
        for k, chip in enumerate([1, 2]):
            assert np.percentile(frames[0, k], 99.5) / 4095 == pytest.approx(0.6, abs=0.03)
        with pytest.raises(ValueError):
            i.auto_expose(target=1.2)
        with pytest.raises(sorvain.InstrumentError):
            i.auto_expose(chips=[3])
