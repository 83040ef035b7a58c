"""Windows programs under Wine, on a private desktop, in a private copy of a Wine prefix."""

import os
import shutil
import subprocess
from pathlib import Path

from .desktop import Desktop

# What a test's Wine never starts: the debugger on a crash, and the .NET and HTML engines a
# fresh prefix offers to download.
DISABLED = ("winedbg.exe", "mscoree", "mshtml")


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


def wineserver_of(wine64):
    """The wineserver that belongs with a wine64 loader."""
    wineserver = Path(wine64).parent / "wineserver64"
    return str(wineserver) if wineserver.exists() else "wineserver"


def stop_wineserver(wine64, prefix):
    """Ends the prefix's wineserver and every program it still runs."""
    env = dict(os.environ, WINEPREFIX=str(prefix))
    subprocess.run([wineserver_of(wine64), "-k"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class WineDesktop(Desktop):
    """A private desktop whose programs run under Wine in a private copy of the prefix at base,
    made at work. Its wineserver, the copy and the desktop all go at close."""

    def __init__(self, base, work, wine64, disabled=(), **env):
        """disabled: more of Wine's programs and libraries that must not start; env: more of
        the environment of the programs on it."""
        self.wine64, self.wineserver = wine64, wineserver_of(wine64)
        self.prefix = private_prefix(base, work)
        super().__init__()
        self.env.update(WINEPREFIX=str(self.prefix), WINEDEBUG="-all", WINESERVER=self.wineserver,
                        WINEDLLOVERRIDES=";".join(f"{name}=d" for name in DISABLED + disabled),
                        **env)

    def close(self):
        stop_wineserver(self.wine64, self.prefix)
        super().close()
        shutil.rmtree(self.prefix, ignore_errors=True)
