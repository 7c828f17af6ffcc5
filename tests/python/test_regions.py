"""Regions of interest from Python: the set in use, and their figures in every call's metadata."""

import json

import numpy as np
import pytest

import sorvain


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def test_regions_are_added_saved_loaded_and_removed(tmp_path):
    with sorvain.Instrument(simulate=2) as inst:
        assert len(inst.regions) == 0 and inst.regions.frame_size == 12
        inst.regions.add("spot", 1, rect=(2, 3, 2, 2))
        inst.regions.add("dots", 2, pixels=[(5, 5), (0, 1)])
        inst.regions.f0_frames = 3
        with pytest.raises(ValueError, match="outside the 12x12 frame"):
            inst.regions.add("far", 1, pixels=[(12, 0)])
        with pytest.raises(ValueError, match="already"):
            inst.regions.add("spot", 2, rect=(0, 0, 1, 1))
        with pytest.raises(ValueError, match="either"):
            inst.regions.add("none", 1)
        inst.regions.save(str(tmp_path / "r.json"))
        saved = json.loads((tmp_path / "r.json").read_text())
        assert saved["version"] == 1 and saved["f0_frames"] == 3
        assert [r["name"] for r in saved["regions"]] == ["spot", "dots"]

        inst.regions.remove("spot")
        with pytest.raises(KeyError):
            inst.regions.remove("spot")
        assert [r["name"] for r in inst.regions.list()] == ["dots"]
        inst.regions.load(str(tmp_path / "r.json"))
        listed = inst.regions.list()
        assert listed[0] == {"name": "spot", "chip": 1, "rect": (2, 3, 2, 2),
                             "pixels": [(2, 3), (2, 4), (3, 3), (3, 4)]}
        assert listed[1]["rect"] is None and listed[1]["pixels"] == [(0, 1), (5, 5)]

        (tmp_path / "bad.json").write_text('{"version": 1, "frame_size": 12, "regions": [1]}')
        with pytest.raises(sorvain.InstrumentError, match="The regions in use are kept"):
            inst.regions.load(str(tmp_path / "bad.json"))
        assert [r["name"] for r in inst.regions.list()] == ["spot", "dots"]


def test_a_series_gives_each_regions_figures_with_the_csv_columns():
    pd = pytest.importorskip("pandas")
    with sorvain.Instrument(simulate=2) as inst:
        inst.channels = [1, 2]
        inst.regions.add("spot", 1, rect=(4, 4, 3, 3))
        inst.regions.add("edge", 2, pixels=[(0, 0), (1, 0), (2, 0), (11, 11)])
        inst.regions.f0_frames = 3
        frames, _, _ = inst.kinetic(8, 0)
        table = pd.DataFrame(inst.last_metadata["regions"])
    assert list(table.columns) == ["frame", "time", "elapsed_ms", "chip", "region", "complete",
                                   "n", "mean", "sd", "min", "max", "saturated", "background",
                                   "mean_minus_background", "dff0", "f0", "f0_noise"]
    assert len(table) == 16
    cells = {"spot": (0, [(r, c) for r in range(4, 7) for c in range(4, 7)]),
             "edge": (1, [(0, 0), (1, 0), (2, 0), (11, 11)])}
    for name, (chip_index, pixels) in cells.items():
        rows = table[table["region"] == name]
        values = np.array([[frames[t, chip_index, r, c] for r, c in pixels]
                           for t in range(8)], dtype=float)
        assert list(rows["frame"]) == list(range(1, 9))
        assert (rows["n"] == len(pixels)).all() and (rows["complete"] == 1).all()
        assert np.allclose(rows["mean"], values.mean(axis=1))
        assert np.allclose(rows["sd"], values.std(axis=1, ddof=1))
        assert (rows["min"] == values.min(axis=1)).all()
        assert (rows["max"] == values.max(axis=1)).all()
        assert rows["background"].isna().all()
        f = values.mean(axis=1)
        f0 = f[:3].mean()
        assert rows["dff0"][:2].isna().all()
        assert np.allclose(rows["dff0"][2:], (f[2:] - f0) / f0)
        assert np.allclose(rows["f0"][2:], f0) and rows["f0"][:2].isna().all()


def test_a_background_taken_from_the_last_frame_is_taken_off():
    with sorvain.Instrument(simulate=1) as inst:
        inst.regions.add("spot", 1, rect=(0, 0, 12, 12))
        with pytest.raises(sorvain.InstrumentError, match="No chip has a complete frame"):
            inst.regions.set_background()
        first = inst.capture()
        inst.regions.set_background("last frame")
        assert inst.regions.background_chips == [1]
        inst.capture()
        row = inst.last_metadata["regions"][0]
        assert row["background"] == pytest.approx(first[0, 0].mean())
        assert row["mean_minus_background"] == pytest.approx(row["mean"] - row["background"])
    with sorvain.Instrument(simulate=1) as inst:
        inst.capture()
        assert len(inst.last_metadata["regions"]) == 0


def test_every_data_output_is_opened_by_its_name(tmp_path):
    pd = pytest.importorskip("pandas")
    with sorvain.Instrument(simulate=2) as inst:
        with pytest.raises(ValueError, match="regions_csv needs the regions"):
            inst.capture(regions_csv="r.csv")
        inst.regions.add("spot", 1, rect=(4, 4, 3, 3))
        inst.kinetic(3, 0, regions_csv=tmp_path / "r.csv", tiff=None, csv="f.csv")
        figures = pd.DataFrame(inst.last_metadata["regions"])
        with pytest.raises(TypeError, match="unexpected keyword argument 'gif'"):
            inst.capture(gif="f.gif")
        with pytest.raises(TypeError, match="unexpected keyword argument 'regions-csv'"):
            inst.capture(**{"regions-csv": "r.csv"})
    written = pd.read_csv(tmp_path / "r.csv", comment="#")
    assert list(written["region"]) == list(figures["region"]) == ["spot"] * 3
    assert np.allclose(written["mean"], figures["mean"])
    assert (tmp_path / "f.csv").exists() and not (tmp_path / "f.tif").exists()
