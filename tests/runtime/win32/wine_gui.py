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
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
from e2e_test import Desktop  # noqa: E402  the end-to-end test's X server and window manager


def private_prefix(base, where):
    """A copy of the prefix at base, made at where: quick, and it leaves base as it was. The
    users' Temp folders come empty: the tests that share base make and remove their scratch
    files there, a small disk mounted among them, while this copies."""
    where = Path(where)
    shutil.rmtree(where, ignore_errors=True)
    where.parent.mkdir(parents=True, exist_ok=True)

    def scratch(folder, names):
        folder = Path(folder)
        return names if folder.name == "Temp" and folder.parent.parent.name == "users" else []

    shutil.copytree(base, where, symlinks=True, copy_function=os.link, ignore=scratch)
    for registry in where.glob("*.reg"):
        registry.unlink()
        shutil.copy2(Path(base) / registry.name, registry)
    return where


def stop_wineserver(wine64, prefix):
    """Ends the prefix's wineserver and every program it still runs."""
    wineserver = Path(wine64).parent / "wineserver64"
    env = dict(os.environ, WINEPREFIX=str(prefix))
    subprocess.run([str(wineserver) if wineserver.exists() else "wineserver", "-k"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    base, work, wine_sh, wine64, *program = sys.argv[1:]
    prefix = private_prefix(base, work)
    try:
        # A window manager, as a desktop has: without one Wine waits two seconds for each
        # window it hides to be withdrawn.
        desktop = Desktop()
        try:
            return subprocess.run(["sh", wine_sh, str(prefix), wine64, *program],
                                  env=dict(os.environ, DISPLAY=desktop.env["DISPLAY"])).returncode
        finally:
            stop_wineserver(wine64, prefix)
            desktop.close()
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
