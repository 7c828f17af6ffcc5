"""sorvain.load: the CSV and TIFF a run wrote read back into what the run returned."""

import os
import subprocess
import warnings

import numpy as np
import pytest

import sorvain

CLI = os.environ.get("SORVAIN_CLI", "sorvain-cli")


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def series(**opened):
    """A series of 6 captures of 4 chips with its CSV and TIFF, and what kinetic() returned."""
    with sorvain.Instrument(simulate=4, **opened) as i:
        i.channels = [1, 2, 3, 4]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", sorvain.InstrumentWarning)
            frames, mean, std = i.kinetic(6, 0, csv="run.csv", tiff="run.tif")
        return frames, mean, std, i.last_metadata


# Per-frame columns each file holds, and how closely it keeps them.
KEPT = {
    "run.csv": {"wall_time": 1e-3, "temperature": 5e-3, "int_time": 0, "average": 0,
                "mean": 5e-7, "saturated": 0, "flagged": 0},
    "run.tif": {"wall_time": 1e-3, "rows": 0},
}


@pytest.mark.parametrize("name", sorted(KEPT))
@pytest.mark.parametrize("opened", [{}, {"sim_fault": ["drop=97"]}], ids=["whole", "dropped"])
def test_a_data_file_loads_back_as_the_run_returned_it(name, opened):
    frames, mean, std, meta = series(**opened)
    if opened:
        assert not meta["complete"].all(), "the fault should cut frames short"

    back = sorvain.load(name)
    assert isinstance(back, sorvain.Loaded)
    assert back.frames.dtype == np.int32 and back.frames.shape == frames.shape
    np.testing.assert_array_equal(back.frames, frames)
    np.testing.assert_array_equal(back.metadata["complete"], meta["complete"])
    assert back.metadata["chips"] == meta["chips"]
    assert back.metadata["run"] == meta["run"]
    np.testing.assert_allclose(back.mean, mean, rtol=1e-12, equal_nan=True)
    np.testing.assert_allclose(back.std, std, rtol=1e-9, equal_nan=True)
    columns = back.metadata["frames"]
    for field in ("capture", "chip", "complete"):
        np.testing.assert_array_equal(columns[field], meta["frames"][field])
    for field, tolerance in KEPT[name].items():
        np.testing.assert_allclose(columns[field], meta["frames"][field], rtol=0,
                                   atol=tolerance, equal_nan=True, err_msg=field)


def test_the_command_line_files_load_too(tmp_path):
    done = subprocess.run([CLI, "--config", str(tmp_path / "c" / "Config.json"), "--simulate",
                           "kinetic", "--count", "3", "--interval-ms", "0", "--channels", "1,3",
                           "--csv", "cli.csv", "--tiff", "cli.tif"], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    csv, tif = sorvain.load("cli.csv"), sorvain.load(tmp_path / "cli.tif")
    assert csv.frames.shape == tif.frames.shape == (3, 2, 12, 12)
    np.testing.assert_array_equal(csv.frames, tif.frames)
    assert csv.metadata["chips"] == tif.metadata["chips"] == [1, 3]
    assert "instrument: simulated" in csv.metadata["run"]


def test_a_chip_that_never_delivered_loads_as_not_taken():
    frames, _, _, meta = series(sim_fault=["error=2"])
    for name in KEPT:
        back = sorvain.load(name)
        assert back.metadata["chips"] == meta["chips"] == [1, 2, 3, 4]
        assert not back.metadata["complete"][:, 1].any()
        np.testing.assert_array_equal(back.frames, frames)
        assert np.isnan(back.mean[1]).all()


@pytest.mark.parametrize("text", [b"frame,time\n1,2\n", b"II*\0\x08\0\0\0\0\0\0\0\0\0"])
def test_a_file_sorvain_did_not_write_is_refused(tmp_path, text):
    (tmp_path / "other").write_bytes(text)
    with pytest.raises(ValueError, match="no .*Sorvain wrote"):
        sorvain.load(tmp_path / "other")


def test_the_summary_and_the_regions_csv_load_back(tmp_path):
    """The summary beside a series' CSV gives its mean and SD; the regions CSV the command line
    writes gives the table a live run of the same series has in last_metadata['regions']."""
    with sorvain.Instrument(simulate=4, sim_fault=["drop=97"]) as i:
        i.channels = [1, 2, 3]
        i.regions.add("spot", 1, rect=(4, 4, 3, 3))
        i.regions.add("rim", 3, pixels=[(0, 0), (11, 11)])
        i.regions.save("regions.json")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", sorvain.InstrumentWarning)
            frames, mean, std = i.kinetic(6, 0, csv="run.csv")
        live = i.last_metadata
    summary = sorvain.load("run_summary.csv")
    assert summary.metadata["chips"] == live["chips"] == [1, 2, 3]
    assert summary.metadata["run"] == live["run"] and summary.frames.shape == (0, 3, 12, 12)
    np.testing.assert_array_equal(summary.metadata["counted"], live["complete"].sum(axis=0))
    # The file keeps four decimals.
    np.testing.assert_allclose(summary.mean, mean, rtol=0, atol=5e-5, equal_nan=True)
    np.testing.assert_allclose(summary.std, std, rtol=0, atol=5e-5, equal_nan=True)

    done = subprocess.run([CLI, "--config", str(tmp_path / "c" / "Config.json"), "--simulate",
                           "--sim-fault", "drop=97", "kinetic", "--count", "6", "--interval-ms",
                           "0", "--channels", "1,2,3", "--regions", "regions.json",
                           "--regions-csv", "regions.csv"], capture_output=True, text=True)
    assert done.returncode == 3, done.stderr  # the dropped replies
    back = sorvain.load("regions.csv").metadata["regions"]
    assert back.dtype == live["regions"].dtype and len(back) == len(live["regions"]) > 0
    for name in back.dtype.names:
        if name in ("time", "elapsed_ms"):
            continue
        if back.dtype[name].kind == "f":
            np.testing.assert_allclose(back[name], live["regions"][name], rtol=1e-6,
                                       equal_nan=True, err_msg=name)
        else:
            np.testing.assert_array_equal(back[name], live["regions"][name], err_msg=name)
    assert (back["complete"] == 0).any()
