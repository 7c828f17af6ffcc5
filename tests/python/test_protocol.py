"""Protocols run from the command line and from Python, their run folders read back as a
scientist would read them."""

import hashlib
import json
import os
import signal
import subprocess
import time
import warnings

import numpy as np
import pandas as pd
import pytest
import tifffile

import sorvain

CLI = os.environ.get("SORVAIN_CLI", "sorvain-cli")

REGIONS = {"version": 1, "frame_size": 12, "regions": [
    {"name": "spot1", "chip": 1, "rect": {"row": 2, "col": 2, "rows": 3, "cols": 3}},
    {"name": "spot2", "chip": 2, "rect": {"row": 3, "col": 7, "rows": 3, "cols": 3}}]}

# One step of every kind.
EVERY_STEP = {"version": 1, "name": "every step", "steps": [
    {"settings": {"channels": [1, 2], "frame_size": 12, "gain": "low", "IntTimeCh1": 2.0,
                  "ShowFrameAverage": 1}},
    {"auto_exposure": {"target": 0.7}},
    {"regions": {"file": "spots.json"}},
    {"background": {"frames": 3}},
    {"capture": {"frames": 2}},
    {"series": {"count": 4, "interval_ms": 50, "outputs": ["csv", "tiff", "regions"]}},
    {"wait": {"seconds": 0.2}},
    {"prompt": {"text": "Add the sample."}},
    {"series": {"count": 3, "interval_ms": 0}},
]}


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "spots.json").write_text(json.dumps(REGIONS))


def cli(*args, **kw):
    return subprocess.run([CLI, "--simulate", "--config", "Config.json", *args],
                          capture_output=True, text=True, **kw)


def run_folder(base):
    [folder] = (base / "Runs").iterdir()
    return folder


def check_folder(folder):
    """Every file the manifest names is there with its SHA-256 and reads back."""
    manifest = json.loads((folder / "manifest.json").read_text())
    for step in manifest["steps"]:
        for f in step["files"]:
            data = (folder / f["name"]).read_bytes()
            assert hashlib.sha256(data).hexdigest() == f["sha256"] and len(data) == f["bytes"]
            if f["name"].endswith(".tif"):
                with tifffile.TiffFile(folder / f["name"]) as tif:
                    assert tif.is_imagej and tif.asarray().dtype == np.uint16
            else:
                assert len(pd.read_csv(folder / f["name"], comment="#")) > 0
    return manifest


def check_every_step(folder):
    manifest = check_folder(folder)
    assert manifest["state"] == "completed" and manifest["ended"]
    assert [s["kind"] for s in manifest["steps"]] == [
        "settings", "auto_exposure", "regions", "background", "capture", "series", "wait",
        "prompt", "series"]
    assert all(s["state"] == "done" for s in manifest["steps"])
    assert [f["name"] for f in manifest["steps"][5]["files"]] == [
        "06_series.csv", "06_series_summary.csv", "06_series.tif", "06_series_regions.csv"]
    # Files named by their step; the defaults take the regions in use.
    assert {f["name"] for f in manifest["steps"][4]["files"]} == {
        "05_capture.csv", "05_capture.tif", "05_capture_regions.csv"}
    # The protocol as run keeps the times auto-exposure chose, and runs again.
    as_run = json.loads((folder / "protocol.json").read_text())
    chosen = as_run["steps"][1]["auto_exposure"]["chosen"]
    assert sorted(chosen) == ["1", "2"] and all(1 < ms < 10 for ms in chosen.values())
    assert len(manifest["steps"][1]["chosen"]) == 2
    output = (folder / "output.txt").read_text()
    assert output.startswith("Auto exposure: chip 1 2.0 ms -> ")
    run = sorvain.load_run(folder)
    assert sorted(run.steps) == ["05_capture", "06_series", "09_series"]
    assert run.steps["06_series"].frames.shape == (4, 2, 12, 12)
    regions = pd.read_csv(folder / "06_series_regions.csv", comment="#")
    assert set(regions["region"]) == {"spot1", "spot2"}
    # The series frames were taken at the times auto-exposure chose.
    frames = pd.read_csv(folder / "09_series.csv", comment="#")
    assert list(frames["int_time_ms"][:2]) == pytest.approx(
        [chosen["1"], chosen["2"]], rel=1e-5)
    return manifest


def test_every_step_kind_from_the_command_line(tmp_path):
    (tmp_path / "p.json").write_text(json.dumps(EVERY_STEP))
    (tmp_path / "out").mkdir()
    done = cli("run", "p.json", "--out", "out", "--yes")
    assert done.returncode == 0, done.stderr
    folder = run_folder(tmp_path / "out")
    assert folder.name.endswith("_every_step")
    assert f"sorvain-cli: run folder: {folder.relative_to(tmp_path)}\n" in done.stderr
    assert "prompt: Add the sample." in done.stderr
    check_every_step(folder)
    assert done.stdout == (folder / "output.txt").read_text()
    # The protocol's settings are the run's: no Config.json was saved.
    assert not (tmp_path / "Config.json").exists()


def test_every_step_kind_from_python(tmp_path):
    asked, seen = [], []
    with sorvain.Instrument(simulate=4) as i:
        result = i.run_protocol(EVERY_STEP, on_step=lambda n, m: seen.append(
            (n, m["steps"][n - 1]["state"])), confirm=lambda text: asked.append(text) or True)
    assert asked == ["Add the sample."]
    assert (5, "running") in seen and (5, "done") in seen
    folder = tmp_path / "Runs" / os.path.basename(result["folder"])
    manifest = check_every_step(folder)
    assert result["manifest"] == manifest
    steps = result["steps"]
    assert [type(s).__name__ for s in steps] == [
        "NoneType", "NoneType", "NoneType", "NoneType", "ndarray", "tuple", "NoneType",
        "NoneType", "tuple"]
    frames, mean, std = steps[5]
    loaded = sorvain.load_run(folder).steps["06_series"]
    assert (frames == loaded.frames).all()
    np.testing.assert_allclose(mean, loaded.mean)
    assert (steps[4] == sorvain.load_run(folder).steps["05_capture"].frames).all()


def test_a_prompt_declined_stops_the_run_and_leaves_the_rest_not_run(tmp_path):
    protocol = {"version": 1, "name": "asked", "steps": [
        {"capture": {"frames": 1}}, {"prompt": {"text": "Go on?"}}, {"capture": {"frames": 1}}]}
    with sorvain.Instrument(simulate=4) as i:
        with pytest.warns(sorvain.InstrumentWarning, match=r"step 2 \(prompt\) stopped"):
            result = i.run_protocol(protocol, confirm=lambda text: False)
    states = [s["state"] for s in result["manifest"]["steps"]]
    assert states == ["done", "stopped", "not run"] and result["manifest"]["state"] == "stopped"
    # The command line without --yes asks on its input; its end declines.
    (tmp_path / "p.json").write_text(json.dumps(protocol))
    done = cli("run", "p.json", stdin=subprocess.DEVNULL)
    assert done.returncode == 3
    assert "sorvain-cli: step 2 (prompt) stopped: stopped: the prompt was not confirmed" in \
        done.stderr


def test_a_run_killed_after_its_second_step_says_how_far_it_got(tmp_path):
    protocol = {"version": 1, "name": "killed", "steps": [
        {"capture": {"frames": 2}}, {"series": {"count": 3, "interval_ms": 10}},
        {"wait": {"seconds": 60}}, {"capture": {"frames": 1}}]}
    (tmp_path / "p.json").write_text(json.dumps(protocol))
    run = subprocess.Popen([CLI, "--simulate", "--config", "Config.json", "run", "p.json"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            manifests = list(tmp_path.glob("Runs/*/manifest.json"))
            if manifests:
                steps = json.loads(manifests[0].read_text())["steps"]
                if steps[2]["state"] == "running":
                    break
            time.sleep(0.02)
        else:
            pytest.fail("the third step never began")
    finally:
        run.send_signal(signal.SIGKILL)
        run.wait()
    manifest = check_folder(run_folder(tmp_path))
    assert manifest["state"] == "running" and manifest["ended"] is None
    assert [s["state"] for s in manifest["steps"]] == ["done", "done", "running", "not run"]
    assert [f["name"] for f in manifest["steps"][1]["files"]] == [
        "02_series.csv", "02_series_summary.csv", "02_series.tif"]
    assert sorvain.load_run(run_folder(tmp_path)).steps["02_series"].frames.shape[0] == 3


HOSTILE = [
    ("not json", "{\"version\": 1,", "it is not JSON: line 1, column 15"),
    ("unknown step", {"version": 1, "name": "x", "steps": [{"capture": {"frames": 1}},
                                                         {"dance": {}}]},
     "step 2 is of a kind \"dance\" that is not known"),
    ("wrong type", {"version": 1, "name": "x", "steps": [{"series": {"count": "ten",
                                                                   "interval_ms": 0}}]},
     "step 1 (series): count must be a whole number from 1 to 1000000"),
    ("unknown member", {"version": 1, "name": "x", "steps": [{"wait": {"seconds": 1,
                                                                     "minutes": 2}}]},
     "step 1 (wait) has a member \"minutes\" that is not known"),
    ("unknown setting", {"version": 1, "name": "x", "steps": [{"settings": {"Colour": 1}}]},
     "step 1 (settings) has a member \"Colour\" that is neither a key of Config.json"),
    ("setting out of range", {"version": 1, "name": "x",
                              "steps": [{"settings": {"IntTimeCh2": 70000}}]},
     "step 1 (settings): IntTimeCh2 must be a number above 0 and at most 65000"),
    ("missing regions file", {"version": 1, "name": "x",
                              "steps": [{"regions": {"file": "nowhere.json"}}]},
     "step 1 (regions): "),
    ("wrong version", {"version": 2, "name": "x", "steps": [{"wait": {"seconds": 1}}]},
     "version must be 1"),
    ("too many steps", {"version": 1, "name": "x", "steps": [{"wait": {"seconds": 0}}] * 100000},
     "100000 steps are more than the 1000 a protocol may hold"),
    ("deep nesting", "[" * 100000 + "]" * 100000, "it is not JSON"),
    # Names from the file that would drive the terminal are shown escaped, the reason after.
    ("escape sequence as a member", {"version": 1, "name": "x",
                                     "steps": [{"wait": {"seconds": 1, "\x1b]0;owned\x07": 2}}]},
     "step 1 (wait) has a member \"\\x1B]0;owned\\x07\" that is not known"),
    ("escape sequence as a kind", {"version": 1, "name": "x", "steps": [{"\x1b[2J": {}}]},
     "step 1 is of a kind \"\\x1B[2J\" that is not known"),
]


@pytest.mark.parametrize("name,protocol,message", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_a_hostile_protocol_is_refused_whole_before_anything_is_touched(tmp_path, name,
                                                                        protocol, message):
    text = protocol if isinstance(protocol, str) else json.dumps(protocol)
    (tmp_path / "p.json").write_text(text)
    done = cli("--record", "sent.txt", "run", "p.json", "--yes")
    assert done.returncode == 2, done.stderr
    too_large = len(text) > 1024 * 1024
    if too_large:
        assert "larger than" in done.stderr or "is refused" in done.stderr, done.stderr
    else:
        assert f'sorvain-cli: The protocol file "p.json" is refused: {message}' in done.stderr, \
            done.stderr
    assert "\x1b" not in done.stderr and "\x07" not in done.stderr
    # Nothing touched: no instrument exchange recorded, no run folder, no series file.
    assert sorted(p.name for p in tmp_path.iterdir()) == ["p.json", "spots.json"]
    if isinstance(protocol, dict):
        with sorvain.Instrument(simulate=4) as i:
            with pytest.raises(ValueError, match="The protocol is refused: "):
                i.run_protocol(protocol)
        assert sorted(p.name for p in tmp_path.iterdir()) == ["p.json", "spots.json"]


def test_a_ten_megabyte_protocol_is_refused_unread(tmp_path):
    (tmp_path / "p.json").write_bytes(b" " * (10 * 1024 * 1024))
    done = cli("run", "p.json")
    assert done.returncode == 2 and "p.json" in done.stderr, done.stderr
    assert not (tmp_path / "Runs").exists()


def test_ctrl_c_ends_the_running_step_as_stop_does_and_leaves_the_rest_not_run(tmp_path):
    protocol = {"version": 1, "name": "interrupted", "steps": [
        {"capture": {"frames": 1}}, {"wait": {"seconds": 60}}, {"capture": {"frames": 1}}]}
    (tmp_path / "p.json").write_text(json.dumps(protocol))
    run = subprocess.Popen([CLI, "--simulate", "--config", "Config.json", "run", "p.json"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        manifests = list(tmp_path.glob("Runs/*/manifest.json"))
        if manifests and json.loads(manifests[0].read_text())["steps"][1]["state"] == "running":
            break
        time.sleep(0.02)
    run.send_signal(signal.SIGINT)
    _, err = run.communicate(timeout=30)
    assert run.returncode == 3 and "sorvain-cli: interrupted" in err, err
    manifest = check_folder(run_folder(tmp_path))
    assert manifest["state"] == "stopped" and manifest["ended"]
    assert [s["state"] for s in manifest["steps"]] == ["done", "stopped", "not run"]


def test_a_series_whose_frames_outlast_its_interval_is_noted_in_the_manifest(tmp_path):
    protocol = {"version": 1, "name": "slow", "steps": [
        {"settings": {"channels": [1], "IntTimeCh1": 300}},
        {"series": {"count": 2, "interval_ms": 100}}]}
    with sorvain.Instrument(simulate=4, sim_real_time=True) as i:
        result = i.run_protocol(protocol)
    [note] = result["manifest"]["steps"][1]["notes"]
    assert note.startswith("One frame takes 0.3 s, longer than the series interval of 0.1 s")
    assert result["manifest"]["steps"][1]["state"] == "done"
    assert result["manifest"]["steps"][0]["notes"] == []


def test_a_run_folder_base_that_is_no_folder_is_wrong_usage(tmp_path):
    (tmp_path / "p.json").write_text(json.dumps({"version": 1, "name": "x",
                                                 "steps": [{"capture": {"frames": 1}}]}))
    (tmp_path / "file").write_text("")
    for out in ("missing", "file"):
        done = cli("run", "p.json", "--out", out)
        assert done.returncode == 2 and f"sorvain-cli: --out {out} is not a folder" in done.stderr
    assert not (tmp_path / "Runs").exists()
