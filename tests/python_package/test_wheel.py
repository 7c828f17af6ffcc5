"""The module installs as a Python package: a wheel built offline with the system's own tools
goes into a fresh virtual environment, captures there, says its version and licence, carries a
stripped extension, and mypy finds its types, the stubs themselves checked as strictly as a
user's code; cmake --install with a virtual environment active installs into it."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap
import zipfile

import pytest

SOURCE = pathlib.Path(os.environ.get("SORVAIN_SOURCE", pathlib.Path(__file__).parents[2]))
BUILD = pathlib.Path(os.environ.get("SORVAIN_BUILD", SOURCE / "build"))
# Neither the build folder nor the user's own packages may stand in for the installed package.
CLEAN = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "VIRTUAL_ENV")}
CLEAN["PYTHONNOUSERSITE"] = "1"

CAPTURE = """
import sorvain
with sorvain.Instrument(simulate=2) as i:
    i.channels = [1, 2]
    frames = i.capture(2)
print(sorvain.__file__, frames.shape, frames.dtype, sorvain.__version__)
"""


def run(*args, env=CLEAN, **kw):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, env=env, **kw)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def venv(where):
    run(sys.executable, "-m", "venv", "--system-site-packages", where)
    return where / "bin" / "python"


def test_the_wheel_installs_into_a_venv_and_captures_there(tmp_path):
    # The module already built is packed, not compiled a second time.
    env = dict(CLEAN, SORVAIN_PYTHON_BUILD=str(BUILD))
    run(sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index",
        "-w", tmp_path / "dist", SOURCE, env=env)
    [wheel] = (tmp_path / "dist").glob("sorvain-*.whl")
    python = venv(tmp_path / "venv")
    run(python, "-m", "pip", "install", "--no-index", "--no-deps", wheel)

    work = tmp_path / "work"
    work.mkdir()
    out = run(python, "-c", CAPTURE, cwd=work)
    version = re.search(r"project\(Sorvain VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt")
                        .read_text()).group(1)
    assert out.startswith(str(tmp_path / "venv")) and f"(2, 2, 12, 12) int32 {version}\n" in out

    # pip show gives the licence as one line; the text ships in the wheel all the same.
    shown = run(python, "-m", "pip", "show", "sorvain").splitlines()
    assert "License: GPL-3.0-or-later" in shown and len(shown) < 20, shown
    with zipfile.ZipFile(wheel) as packed:
        names = packed.namelist()
        assert any(n.endswith(".dist-info/LICENSE") for n in names)
        [extension] = [n for n in names if n.endswith(".so")]
        packed.extractall(tmp_path / "unpacked")
    sections = run("readelf", "-S", "-W", tmp_path / "unpacked" / extension)
    assert ".symtab" not in sections and ".debug_info" not in sections

    if shutil.which("mypy") is None:
        pytest.skip("mypy is not installed: the package's types were not checked")
    (work / "good.py").write_text(textwrap.dedent("""
        import numpy as np
        import numpy.typing as npt
        import sorvain

        def means(path: str) -> npt.NDArray[np.float64]:
            with sorvain.Instrument(simulate=4) as i:
                frames, mean, std = i.kinetic(3, 0, csv=path)
            loaded: sorvain.Loaded = sorvain.load(path)
            assert (loaded.frames == frames).all()
            return mean
        """))
    (work / "bad.py").write_text("import sorvain\nframes: str = sorvain.Instrument().capture()\n")
    # One run for both (mypy is slow to start): the good script passes, the bad one is caught.
    done = subprocess.run([python, "-m", "mypy", "--strict", "good.py", "bad.py"],
                          capture_output=True, text=True, env=CLEAN, cwd=work)
    errors = [line for line in done.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 1 and errors[0].startswith("bad.py:2: error: Incompatible types in "
                                                     'assignment (expression has type "ndarray'), \
        done.stdout
    # mypy keeps quiet about errors in an installed package, so the package's own files are
    # checked where they are a project's.
    package = tmp_path / "unpacked" / "sorvain"
    (package / extension.split("/")[-1]).unlink()
    done = subprocess.run([python, "-m", "mypy", "--strict", "sorvain"], capture_output=True,
                          text=True, env=CLEAN, cwd=package.parent)
    assert done.returncode == 0, done.stdout + done.stderr


def test_cmake_install_goes_into_the_active_venv(tmp_path):
    python = venv(tmp_path / "venv")
    run("cmake", "--install", BUILD, "--component", "python",
        env=dict(CLEAN, VIRTUAL_ENV=str(tmp_path / "venv")))
    out = run(python, "-c", CAPTURE, cwd=tmp_path)
    assert out.startswith(str(tmp_path / "venv")) and "(2, 2, 12, 12) int32" in out
    site = pathlib.Path(out.split()[0]).parent
    assert {"py.typed", "_sorvain.pyi", "__init__.py"} <= {p.name for p in site.iterdir()}
