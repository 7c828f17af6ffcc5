"""docs/python.md runs as it stands: its blocks are executed in order, in one namespace."""

import importlib.util
import pathlib
import re

import pytest

PAGE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"


def blocks():
    return re.findall(r"```python\n(.*?)```", PAGE.read_text(), re.S)


def test_the_worked_example_runs(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    names = {}
    ran = 0
    for code in blocks():
        # A plotting library missing here leaves out its own block only.
        needed = re.findall(r"^import (\w+)", code, re.M)
        if any(importlib.util.find_spec(n) is None for n in needed):
            continue
        exec(compile(code, str(PAGE), "exec"), names)
        ran += 1
    assert ran >= len(blocks()) - 1
    assert (tmp_path / "run.csv").exists()
    if importlib.util.find_spec("matplotlib") is not None:
        assert (tmp_path / "means.png").exists()
