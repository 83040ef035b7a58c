#!/usr/bin/env python3
"""Runs a Windows program that makes windows under Wine, on an X server of its own.

Usage: wine_gui.py BASE_PREFIX WORK_FOLDER WINE_SH WINE64 PROGRAM [ARGS...]

Wine starts its desktop process once per wineserver, on the display of the first program that
needs it, and every later program's windows go through that one. The build tree's shared prefix
serves the tests that make no windows; a program with windows gets a private copy of it (hard
links, and real copies of the registry, which a run may change), with a wineserver of its own,
on an Xvfb with openbox of its own, as the end-to-end test has it. All three go when the
program ends; its exit status is this script's.
"""

import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
from harness.wine import WineDesktop  # noqa: E402  the end-to-end tests' X server and Wine


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    base, work, wine_sh, wine64, *program = sys.argv[1:]
    # A window manager, as a desktop has: without one Wine waits two seconds for each window it
    # hides to be withdrawn.
    with WineDesktop(base, work, wine64) as desktop:
        return subprocess.run(["sh", wine_sh, str(desktop.prefix), wine64, *program],
                              env=dict(os.environ, DISPLAY=desktop.env["DISPLAY"])).returncode


if __name__ == "__main__":
    sys.exit(main())
