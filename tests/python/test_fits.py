"""Fits of region curves against scipy and numpy on the same points, threshold times against a
direct computation, and the fits that cannot be made."""

import math
import os
import subprocess

import numpy as np
import pytest

import sorvain

scipy_optimize = pytest.importorskip("scipy.optimize")

FIGURES = ["slope", "slope_se", "intercept", "intercept_se", "rate_per_s", "rate_se", "plateau",
           "plateau_se", "start", "start_se", "half_time_s", "half_time_se", "r_squared",
           "threshold", "threshold_time_s"]


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def table(curves, complete=None):
    """A table with the regions CSV's columns: each curve a (name, elapsed_ms, values)."""
    rows = {"region": [], "chip": [], "elapsed_ms": [], "complete": [], "mean": [],
            "mean_minus_background": [], "dff0": []}
    for name, elapsed, values in curves:
        for i, (ms, v) in enumerate(zip(elapsed, values)):
            rows["region"].append(name)
            rows["chip"].append(1)
            rows["elapsed_ms"].append(int(ms))
            rows["complete"].append(1 if complete is None else complete[i])
            rows["mean"].append(v)
            rows["mean_minus_background"].append(math.nan)
            rows["dff0"].append(v / 1000.0)
    return {k: np.array(v) for k, v in rows.items()}


def exponential(t, k, plateau, start):
    return plateau - (plateau - start) * np.exp(-k * t)


def reference_exponential(t, y):
    p, cov = scipy_optimize.curve_fit(exponential, t, y, p0=(1.0 / (t[-1] - t[0]), y[-1], y[0]),
                                      ftol=1e-15, xtol=1e-15, gtol=1e-15, maxfev=100000)
    return p, np.sqrt(np.diag(cov))


def check_exponential(row, t, y):
    p, se = reference_exponential(t, y)
    assert row["converged"] == 1, row["reason"]
    got = [row["rate_per_s"], row["plateau"], row["start"]]
    got_se = [row["rate_se"], row["plateau_se"], row["start_se"]]
    assert np.allclose(got, p, rtol=1e-6, atol=0), (got, p)
    assert np.allclose(got_se, se, rtol=1e-4, atol=0), (got_se, se)
    assert row["half_time_s"] == pytest.approx(math.log(2) / p[0], rel=1e-6)
    assert row["half_time_se"] == pytest.approx(math.log(2) * se[0] / p[0] ** 2, rel=1e-4)
    ssr = np.sum((y - exponential(t, *p)) ** 2)
    assert row["r_squared"] == pytest.approx(1 - ssr / np.sum((y - y.mean()) ** 2), rel=1e-6)


def check_linear(row, t, y):
    c, cov = np.polyfit(t, y, 1, cov=True)
    assert row["converged"] == 1 and row["n"] == len(t)
    assert np.allclose([row["slope"], row["intercept"]], c, rtol=1e-9, atol=1e-9 * abs(c).max())
    assert np.allclose([row["slope_se"], row["intercept_se"]], np.sqrt(np.diag(cov)), rtol=1e-6)


@pytest.mark.parametrize("plateau, rate, noise, seed", [
    (900.0, 0.35, 4.0, 1), (120.0, 0.8, 2.5, 2), (2500.0, 0.05, 10.0, 3), (150.5, 1.7, 0.5, 4)])
def test_exponential_and_linear_fits_agree_with_scipy_and_numpy(plateau, rate, noise, seed):
    rng = np.random.default_rng(seed)
    elapsed = np.cumsum(rng.integers(180, 260, 60))  # ms, uneven as real frames are
    t = elapsed / 1000.0
    y = exponential(t, rate, plateau, 400.0) + rng.normal(0, noise, len(t))
    fits = sorvain.fit(table([("spot", elapsed, y)]), models=["exponential", "linear"])
    assert list(fits["model"]) == ["exponential", "linear"] and (fits["n"] == len(t)).all()
    check_exponential(fits[0], t, y)
    check_linear(fits[1], t, y)

    # A window: its points only, time counted from its start.
    start, end = t[10], t[40]
    windowed = sorvain.fit(table([("spot", elapsed, y)]), models=["exponential", "linear"],
                           window=(start, end))
    inside = (t >= start) & (t <= end)
    assert windowed[0]["n"] == inside.sum() == 31
    check_exponential(windowed[0], t[inside] - start, y[inside])
    check_linear(windowed[1], t[inside] - start, y[inside])


def direct_crossing(t, y, threshold, given):
    """The first crossing by linear interpolation, from whichever side the curve starts on."""
    if given and y[0] == threshold:
        return t[0]
    above = y[0] > threshold
    for i in range(1, len(t)):
        beyond = y[i] <= threshold if above else (y[i] >= threshold if given else y[i] > threshold)
        if beyond:
            return t[i - 1] + (threshold - y[i - 1]) * (t[i] - t[i - 1]) / (y[i] - y[i - 1])
    return math.nan


def test_the_simulators_series_fitted_live_and_from_its_table_alike():
    pd = pytest.importorskip("pandas")
    with sorvain.Instrument(simulate=2) as inst:
        inst.channels = [1, 2]
        inst.regions.add_grid([1, 2], 2, 3, origin=(1, 1), pitch=(5, 4), size=(3, 3))
        inst.kinetic(30, 20)
        regions = pd.DataFrame(inst.last_metadata["regions"])
        live = pd.DataFrame(inst.last_metadata["fits"])
        assert len(live) == 12 * 3
        # The same fits from the run's table, whether numpy's or pandas'.
        assert live.equals(pd.DataFrame(sorvain.fit(inst.last_metadata["regions"])))
        assert live.equals(pd.DataFrame(sorvain.fit(regions)))

        # Options set for the instrument are the next calls' and sorvain.fit's alike.
        inst.regions.set_fit_options(models=["threshold", "linear"], quantity="dff0",
                                     threshold=0.0, window=(None, 1.0))
        inst.kinetic(30, 0)
        series = pd.DataFrame(inst.last_metadata["regions"])
        live = pd.DataFrame(inst.last_metadata["fits"])
        again = sorvain.fit(series, models=["threshold", "linear"], quantity="dff0",
                            threshold=0.0, window=(None, 1.0))
        assert live.equals(pd.DataFrame(again)) and list(live["model"][:2]) == ["threshold", "linear"]
        with pytest.raises(ValueError, match="window ends before it starts"):
            inst.regions.set_fit_options(window=(2.0, 1.0))

    for name, rows in regions.groupby("region", sort=False):
        points = rows[(rows["complete"] == 1) & rows["mean"].notna()]
        t, y = points["elapsed_ms"].to_numpy() / 1000.0, points["mean"].to_numpy()
        fit = pd.DataFrame(sorvain.fit(rows)).set_index("model")
        check_linear(fit.loc["linear"], t, y)
        if fit.loc["exponential", "converged"]:
            # A bend in the noise alone: the fit is at a minimum at least as low as scipy's, and
            # agrees with it where the rate is determined at all.
            row = fit.loc["exponential"]
            p, _ = reference_exponential(t, y)
            ours = (row["rate_per_s"], row["plateau"], row["start"])
            assert np.sum((y - exponential(t, *ours)) ** 2) <= np.sum((y - exponential(t, *p)) ** 2) * (1 + 1e-12)
            if row["rate_se"] < row["rate_per_s"] / 2:
                check_exponential(row, t, y)
        else:
            assert fit.loc["exponential", "reason"] in ("no curvature", "diverged")
        # The simulator's noise on a known rise.
        rise = y + exponential(t - t[0], 4.0, 300.0, 0.0)
        risen = sorvain.fit(table([(name, points["elapsed_ms"], rise)]), models=["exponential"])
        check_exponential(risen[0], t, rise)
        # Threshold times against the regions table directly: a given level within the
        # noise, crossed, and the baseline's mean plus 10 SDs over the first 5 points.
        level = float(np.median(y))
        given = pd.DataFrame(sorvain.fit(rows, models=["threshold"], threshold=level)).iloc[0]
        expected = direct_crossing(t, y, level, True)
        assert given["threshold_time_s"] == pytest.approx(expected, rel=1e-12, abs=1e-12)
        baseline = y[:5].mean() + 10 * y[:5].std(ddof=1)
        base = pd.DataFrame(sorvain.fit(rows, models=["threshold"])).iloc[0]
        crossing = direct_crossing(t, y, baseline, False)
        if math.isnan(crossing):
            assert base["reason"] == "never crosses" and math.isnan(base["threshold"])
        else:
            assert base["threshold"] == pytest.approx(baseline, rel=1e-12)
            assert base["threshold_time_s"] == pytest.approx(crossing, rel=1e-12)


@pytest.mark.parametrize("what, elapsed, values, complete, quantity, reasons", [
    ("two points", [0, 500], [1.0, 2.0], None, "mean",
     ["too few points", "too few points", "too few points"]),
    ("flat line", list(range(0, 4000, 500)), [5.0] * 8, None, "mean",
     [None, "no curvature", "never crosses"]),
    ("all incomplete", list(range(0, 4000, 500)), [1, 2, 4, 7, 9, 10, 10.5, 10.8], [0] * 8,
     "mean", ["too few points"] * 3),
    ("NaN dF/F0", list(range(0, 4000, 500)), [math.nan] * 8, None, "dff0",
     ["too few points"] * 3),
    ("no background", list(range(0, 4000, 500)), [1, 2, 4, 7, 9, 10, 10.5, 10.8], None,
     "mean_minus_background", ["too few points"] * 3),
])
def test_fits_that_cannot_be_made_give_the_reason_and_no_figures(what, elapsed, values,
                                                                   complete, quantity, reasons):
    fits = sorvain.fit(table([("spot", elapsed, values)], complete), quantity=quantity)
    assert list(fits["model"]) == ["linear", "exponential", "threshold"]
    for row, reason in zip(fits, reasons):
        if reason is None:  # a flat line is a line of slope 0, with no R² to give
            assert row["converged"] == 1 and row["slope"] == 0 and math.isnan(row["r_squared"])
            continue
        assert row["converged"] == 0 and row["reason"] == reason, (what, row)
        assert all(math.isnan(row[f]) for f in FIGURES), (what, row)


def test_wrong_fit_options_are_refused():
    t = table([("spot", [0, 1, 2], [1.0, 2.0, 3.0])])
    with pytest.raises(ValueError, match="models take"):
        sorvain.fit(t, models=["quadratic"])
    with pytest.raises(ValueError, match="quantity takes"):
        sorvain.fit(t, quantity="sd")
    with pytest.raises(ValueError, match="baseline takes 2"):
        sorvain.fit(t, baseline_frames=1)


def test_a_regions_csv_read_back_fits_as_its_fits_csv_says(tmp_path):
    pd = pytest.importorskip("pandas")
    cli = os.environ.get("SORVAIN_CLI", "sorvain-cli")
    grid = ["regions", "grid", "--chips", "1,2", "--rows", "2", "--cols", "2", "--origin", "2,2",
            "--pitch", "5,5", "--size", "3,3", "--out", "grid.json"]
    subprocess.run([cli, *grid], check=True, cwd=tmp_path)
    options = ["--fit-models", "linear,threshold", "--fit-threshold", "300", "--fit-window", ":0.3"]
    subprocess.run([cli, "--simulate", "--config", "Config.json", "kinetic", "--count", "20",
                    "--interval-ms", "20", "--channels", "1,2", "--regions", "grid.json",
                    "--regions-csv", "r.csv", "--fits-csv", "f.csv", *options],
                   check=True, cwd=tmp_path, capture_output=True)
    read = dict(comment="#", keep_default_na=False, na_values=[""])
    written = pd.read_csv(tmp_path / "f.csv", **read)
    again = pd.DataFrame(sorvain.fit(pd.read_csv(tmp_path / "r.csv", **read),
                                     models=["linear", "threshold"], threshold=300.0,
                                     window=(None, 0.3)))
    assert list(again["region"]) == list(written["region"]) and len(again) == 16
    assert (again["n"] == written["n"]).all() and (again["reason"] == written["reason"].fillna("")).all()
    loaded = sorvain.load(str(tmp_path / "r.csv")).metadata["regions"]
    assert pd.DataFrame(sorvain.fit(loaded, models=["linear", "threshold"], threshold=300.0,
                                    window=(None, 0.3))).equals(again)
    # The fits CSV loads back as last_metadata['fits'] holds fits.
    fits_back = sorvain.load(str(tmp_path / "f.csv")).metadata["fits"]
    assert fits_back.dtype == sorvain.fit(loaded).dtype
    assert list(fits_back["reason"]) == list(again["reason"]) and (fits_back["n"] == again["n"]).all()
    # The file's means carry six decimals, the fits it holds were made of the exact ones.
    for column in ("slope", "intercept", "threshold_time_s"):
        assert np.allclose(again[column], written[column], rtol=1e-6, atol=1e-5, equal_nan=True)
