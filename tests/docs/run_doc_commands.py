#!/usr/bin/env python3
"""Runs every command block of the given Markdown files that is marked runnable: a fenced
```sh or ```python block right after a line `<!-- runnable -->`. Each block runs as written
from the repository root, in a scratch folder that mirrors the sources with `build` pointing at
the build tree under test, so whatever the commands write stays out of the sources.

usage: run_doc_commands.py SOURCE_DIR BUILD_DIR FILE...
Exit status 1 when a block fails or a marker has no block after it, or when no file has one.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

MARKER = "<!-- runnable -->"
RUNNERS = {"sh": ["bash", "-euo", "pipefail", "-c"], "python": [sys.executable, "-c"]}
TIMEOUT_S = 300


def blocks(path):
    """(line number, language, text) of each marked block; language None for a bad marker."""
    lines = path.read_text(encoding="utf-8").splitlines()
    found = []
    for i, line in enumerate(lines):
        if line.strip() != MARKER:
            continue
        fence = lines[i + 1].strip() if i + 1 < len(lines) else ""
        language = fence[3:].strip()
        if not fence.startswith("```") or language not in RUNNERS:
            found.append((i + 1, None, fence))
            continue
        end = next((j for j in range(i + 2, len(lines)) if lines[j].strip() == "```"), None)
        if end is None:
            found.append((i + 1, None, "unclosed block"))
            continue
        found.append((i + 2, language, "\n".join(lines[i + 2:end]) + "\n"))
    return found


def mirror(source, build, root):
    for entry in source.iterdir():
        if entry.name not in ("build", ".git"):
            (root / entry.name).symlink_to(entry)
    (root / "build").symlink_to(build)


def main():
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=str(build))
    failures, ran = [], 0
    for name in sys.argv[3:]:
        path = pathlib.Path(name)
        where = os.path.relpath(path.resolve(), source)
        for line, language, text in blocks(path):
            if language is None:
                failures.append(f"{where}:{line}: the marker is not followed by a sh or python "
                                f"block ({text!r})")
                continue
            ran += 1
            with tempfile.TemporaryDirectory() as scratch:
                root = pathlib.Path(scratch)
                mirror(source, build, root)
                try:
                    done = subprocess.run(RUNNERS[language] + [text], cwd=root, env=env,
                                          capture_output=True, text=True, timeout=TIMEOUT_S)
                    status, output = done.returncode, done.stdout + done.stderr
                except subprocess.TimeoutExpired:
                    status, output = "timed out", ""
            print(f"{where}:{line}: {language} block, status {status}")
            if status != 0:
                failures.append(f"{where}:{line}: status {status}\n{text}{output[-4000:]}")
    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    if ran == 0:
        print("no runnable blocks found", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
