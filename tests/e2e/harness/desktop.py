"""A private X session for the tests, the tools that work on it, and waiting on it."""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from .screen import Bells, screenshot_of

# What a test's programs may take from the environment the test was started in: the tools'
# path, the language, and the sanitizers' and this harness's own settings. Nothing of the
# session the tests were started from (its buses, display, desktop, settings folders and
# toolkit options) reaches a program under test.
INHERITED = ("PATH", "LANG", "LANGUAGE", "TZ", "TMPDIR")
INHERITED_PREFIXES = ("LC_", "ORVANEL_", "ASAN_", "UBSAN_", "LSAN_")

# What the desktop, the program's driver and the tests on them run.
TOOLS = ("Xvfb", "dbus-daemon", "openbox", "xdotool", "xwininfo", "xprop", "xmessage", "import")


def own_world():
    return {name: value for name, value in os.environ.items()
            if name in INHERITED or name.startswith(INHERITED_PREFIXES)}


# How long a wait gives what it waits for, unless it says otherwise: a draw, a save, a picture or
# a window manager's move shows within a fraction of a second, on a loaded machine within one or
# two, so a wait for one that will not come gives up within seconds. A start-up and SPIN's
# thousand draws take longer, and their waits say so.
PROMPTLY = 5.0


def wait_for(condition, what, timeout=PROMPTLY):
    """Polls condition until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        if result := condition():
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(0.02)


def die_with_test():
    """Runs in each child before it starts: it ends when the test ends, however that ends."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGTERM)


def stop(process):
    """Ends a process this test started, if it still runs."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Desktop:
    """A private Xvfb with openbox, and the tools that work on it. A subclass puts another
    session on the server in place of openbox's, by its own start_session."""

    def __init__(self, screen="1024x768", session_bus=None, name="home"):
        """session_bus: the address of a bus this test made itself; by default the desktop
        starts a bus of its own. name: what its home folder is called after."""
        self.screen = screen
        self.home = Path(tempfile.mkdtemp(prefix=f"orvanel-e2e-{name}-"))
        self.processes = []
        try:
            self.env = self._start_server()
            if session_bus:
                self.env["DBUS_SESSION_BUS_ADDRESS"] = session_bus
            else:
                self._start_session_bus()
            self.start_session()
        except BaseException:
            self.close()
            raise

    def start_session(self):
        self.start_manager(["openbox", "--sm-disable"], "openbox")

    def start_manager(self, command, name, timeout=10.0, work_area=False):
        """Starts a window manager, and waits until it manages the screen (and, with work_area,
        has published the work area the program centres itself in)."""
        self.processes.append(subprocess.Popen(
            command, env=self.env, preexec_fn=die_with_test,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
                 and (not work_area or "=" in self.run("xprop", "-root", "_NET_WORKAREA")),
                 f"{name} to manage the screen", timeout=timeout)

    def _start_server(self):
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            # -r: no autorepeat, so that a key's press and release, however far apart on a
            # busy machine, type it once. -noreset: the server resets when its last client
            # leaves, and closes any client still connecting; a tool that asks whether the
            # window manager is there yet would otherwise end the manager's own connection.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.screen}x24",
             "-nolisten", "tcp", "-r", "-noreset"],
            pass_fds=[write_end], preexec_fn=die_with_test,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as reply:
            if not select.select([reply], [], [], 20)[0]:
                raise RuntimeError("Xvfb did not report its display")
            number = reply.readline().strip()
        if not number:
            raise RuntimeError("Xvfb failed to start")
        runtime_dir = self.home / "runtime"
        runtime_dir.mkdir(mode=0o700)
        return dict(own_world(), DISPLAY=f":{number}", HOME=str(self.home),
                    XDG_RUNTIME_DIR=str(runtime_dir), QT_QPA_PLATFORM="xcb")

    def _start_session_bus(self):
        """A private session bus for the desktop, its address put into its environment."""
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address"], env=self.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=die_with_test)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        bus.stdout.close()

    def run(self, *args, check=True):
        """Runs an X tool on this display and returns what it printed."""
        done = subprocess.run(args, env=self.env, capture_output=True, timeout=20)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    def start(self, *args, cwd=None):
        return subprocess.Popen(args, env=self.env, cwd=cwd, preexec_fn=die_with_test)

    def screenshot(self):
        return screenshot_of(self.env)

    def windows(self, *criteria):
        return [int(w) for w in self.run("xdotool", "search", "--onlyvisible", *criteria,
                                         check=False).split()]

    def geometry(self, window):
        """(x, y, width, height) of a window's inside, on the screen."""
        info = self.run("xwininfo", "-id", str(window))
        value = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info)[1])
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def frame_extents(self, window):
        """(left, right, top, bottom) of the window manager's frame around a window, as the
        manager reports it; () where it reports none."""
        return tuple(map(int, re.findall(
            r"\d+", self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS"))))

    def frame(self, window):
        """(x, y, width, height) of a window and the frame its manager reports around it, on
        the screen: the window's own where the manager reports none."""
        x, y, width, height = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom

    def active_window(self):
        out = self.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window))

    def click_at(self, x, y, clicks=1):
        """A left click at a place on the screen, then the pointer out of the way."""
        self.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(clicks), "1")
        self.run("xdotool", "mousemove", "0", "0")

    def bells(self):
        """How many bells have rung on the screen since the first time this was asked."""
        if not hasattr(self, "bell_count"):
            self.bell_count = Bells(self.env["DISPLAY"])
        return self.bell_count.count()

    def close(self):
        if hasattr(self, "bell_count"):
            self.bell_count.close()
        for process in reversed(self.processes):
            stop(process)
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class SizeWatch:
    """Every size a window is configured to, as xev reports them, from the moment it is made."""

    def __init__(self, desktop, window):
        self.text = ""
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-id", str(window), "-event", "structure",
             "-event", "property"],
            env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=die_with_test)
        threading.Thread(target=self._read, daemon=True).start()
        # A property change of our own shows that xev is listening.
        mark = "_ORVANEL_E2E_MARK"
        wait_for(lambda: desktop.run("xprop", "-id", str(window), "-f", mark, "8s",
                                     "-set", mark, "1") is not None and mark in self.text,
                 "xev to listen", timeout=10)

    def _read(self):
        for line in self.process.stdout:
            self.text += line

    def sizes(self):
        return [(int(w), int(h)) for w, h in re.findall(
            r"ConfigureNotify event.*\n.*width (\d+), height (\d+)", self.text)]

    def close(self):
        stop(self.process)
        self.process.stdout.close()
