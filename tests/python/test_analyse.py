"""sorvain.analyse: a run read back from its CSV or TIFF gives the live run's region figures."""
import pytest

import sorvain


def test_analyse_gives_the_figures_of_the_live_run(tmp_path):
    pd = pytest.importorskip("pandas")
    csv, tif = str(tmp_path / "run.csv"), str(tmp_path / "run.tif")
    with sorvain.Instrument(simulate=2) as inst:
        inst.channels = [1, 2]
        inst.regions.add("spot", 1, rect=(4, 4, 3, 3))
        inst.regions.add("edge", 2, pixels=[(0, 0), (1, 0), (11, 11)])
        inst.regions.f0_frames = 3
        inst.regions.save(str(tmp_path / "r.json"))
        inst.kinetic(6, 0, csv=csv, tiff=tif)
        live = pd.DataFrame(inst.last_metadata["regions"])
        live_fits = pd.DataFrame(inst.last_metadata["fits"])
        # The instrument's regions in use serve as well as their file.
        from_view = sorvain.analyse(csv, regions=inst.regions)
    assert len(live) == 12
    pd.testing.assert_frame_equal(pd.DataFrame(from_view["regions"]), live, check_exact=True)
    for source in (csv, tif):
        again = sorvain.analyse(source, regions=tmp_path / "r.json",
                                regions_csv=str(tmp_path / "again.csv"))
        pd.testing.assert_frame_equal(pd.DataFrame(again["regions"]), live, check_exact=True)
        # The fits of the figures, too, as the live run made them.
        assert len(live_fits) > 0
        pd.testing.assert_frame_equal(pd.DataFrame(again["fits"]), live_fits, check_exact=True)
        assert again["written"] == [str(tmp_path / "again.csv")]
        assert again["run"][1].startswith(f"analysed from {source} (SHA-256 ")
    assert len(sorvain.analyse(csv)["regions"]) == 0

    (tmp_path / "cut.csv").write_text(open(csv).read()[:4000])
    with pytest.raises(ValueError, match="is no CSV of a run Sorvain wrote"):
        sorvain.analyse(str(tmp_path / "cut.csv"))
    with pytest.raises(ValueError, match="is a folder, not a run folder"):
        sorvain.analyse(tmp_path)
