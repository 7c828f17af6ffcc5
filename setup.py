"""Builds the wheel's compiled part with CMake: only the module target, in a build folder of its
own, or taken from an existing build folder named by SORVAIN_PYTHON_BUILD (so that a tree built
already is not compiled twice)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(Sorvain VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("SORVAIN_PYTHON_BUILD")
        if build:
            build = pathlib.Path(build).resolve()
        else:
            build = pathlib.Path(self.build_temp).resolve() / "cmake"
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                            "-DCMAKE_BUILD_TYPE=Release", "-DSORVAIN_BUILD_TESTS=OFF",
                            "-DSORVAIN_BUILD_BENCH=OFF", "-DSORVAIN_BUILD_FUZZ=OFF",
                            f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
            subprocess.run(["cmake", "--build", str(build), "--target", "sorvain_python",
                            "-j", str(os.cpu_count() or 1)], check=True)
        built = build / "sorvain" / ("_sorvain" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not built.exists():
            sys.exit(f"{built} was not built: the module needs Python {sys.version_info.major}."
                     f"{sys.version_info.minor}'s development files and pybind11")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        # Packed without its symbols and debug information, whatever the build kept.
        strip = shutil.which("strip")
        if strip is None:
            sys.exit("strip (binutils) is needed to pack the module")
        subprocess.run([strip, "--strip-unneeded", "-o", str(target), str(built)], check=True)


# setuptools' own scratch folders, kept out of the CMake build folder and the sources.
SCRATCH = ROOT / "build-wheel"
SCRATCH.mkdir(exist_ok=True)
# What an earlier wheel staged goes, so that a file since removed is not packed again; the
# CMake build folder in it stays.
for staged in [*SCRATCH.glob("lib.*"), *SCRATCH.glob("bdist.*")]:
    shutil.rmtree(staged)

setup(
    version=version(),
    ext_modules=[Extension("sorvain._sorvain", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(SCRATCH)}, "egg_info": {"egg_base": str(SCRATCH)}},
)
