#!/usr/bin/env python3
"""Runs a Windows program that makes windows under Wine, on an X server of its own.

Usage: wine_gui.py BASE_PREFIX WORK_FOLDER WINE_SH WINE64 PROGRAM [ARGS...]

Wine starts its desktop process once per wineserver, on the display of the first program that
needs it, and every later program's windows go through that one. The build tree's shared
prefix serves the tests that make no windows; a program with windows gets a private copy of it
(hard links, and real copies of the registry, which a run may change), with a wineserver of its
own, on an Xvfb of its own. All three go when the program ends; its exit status is this
script's.
"""

import os
import select
import shutil
import subprocess
import sys
import time
from contextlib import contextmanager
from pathlib import Path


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


@contextmanager
def xvfb(*extra):
    """An Xvfb on a free display; yields its DISPLAY value. -noreset: the server resets when its
    last client leaves and drops any client still connecting, so a poll for the window manager
    could otherwise end the manager's own connection."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset", *extra], pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as reply:
            if not select.select([reply], [], [], 20)[0]:
                raise RuntimeError("Xvfb did not report its display")
            number = reply.readline().strip()
        if not number:
            raise RuntimeError("Xvfb failed to start")
        yield f":{number}"
    finally:
        server.terminate()
        server.wait()


def wait_for_manager(display, timeout=10.0):
    """Returns once a window manager has taken the screen, or after the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
        if "window id" in check.stdout:
            return
        time.sleep(0.02)


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    base, work, wine_sh, wine64, *program = sys.argv[1:]
    prefix = private_prefix(base, work)
    try:
        with xvfb() as display:
            # A window manager, as a desktop has: without one Wine waits two seconds for each
            # window it hides to be withdrawn.
            manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for_manager(display)
            try:
                return subprocess.run(["sh", wine_sh, str(prefix), wine64, *program],
                                      env=dict(os.environ, DISPLAY=display)).returncode
            finally:
                stop_wineserver(wine64, prefix)
                manager.terminate()
                manager.wait()
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
