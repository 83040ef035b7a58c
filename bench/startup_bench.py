#!/usr/bin/env python3
"""Start-up time and peak memory of orvanel against a bare Qt window with its menu bar and label.

Usage: bench/startup_bench.py [--build DIR] [--runs N] [--windows]

With --windows, the Windows build's orvanel.exe runs under Wine against bench/win32's bare
window, a window with the program's menu bar and a STATIC label (DIR defaults to
build-windows). Both run in a Wine prefix of the benchmark's own, made before the first start
on the benchmark's display, with one wineserver kept up through the run, so that neither the
prefix nor the server's start falls into a timing. The Wine loader runs the program in the
process it is started as, so its VmHWM is the program's.

Both programs run on one private Xvfb display with openbox as the window manager, N times each,
taking turns, after one unmeasured start of each to warm the caches. The medians and the ratios
orvanel / bare are printed; on a shared machine the ratios are the figures to quote.

Time to the first painted window. Xvfb is started with -fbdir, so its framebuffer is a file
that it draws into directly; this script maps that file and watches the screen's pixels, with
no X request and nothing added to either program. The clock starts just before the process is
spawned and stops at the first poll (every half millisecond) that finds the window's text on
the screen: a region well inside the label, around the centre of the screen where both
programs centre their windows, holding at least MIN_TEXT_PIXELS white pixels. The root window is
black and the window manager draws nothing there, so those pixels can only come from the
label's first paint, which is also the first time the window shows anything of its own. Between
runs the script waits until the region is black again.

Peak memory. Once the window is painted and SETTLE_SECONDS have passed, VmHWM (the peak resident
set) is read from /proc/PID/status, just before the process is killed.
"""

import argparse
import mmap
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SCREEN = (1280, 1024)
REGION_HALF_WIDTH = 250  # pixels either side of the centre: inside the label of both windows
REGION_ABOVE = 150
REGION_BELOW = 150
MIN_TEXT_PIXELS = 300
POLL_SECONDS = 0.0005
SETTLE_SECONDS = 0.3
TIMEOUT_SECONDS = 20.0
WHITE = b"\xff\xff\xff"
LAUNCHER = []  # what runs the programs: nothing on Linux, Wine for the Windows build


class Framebuffer:
    """Xvfb's screen as an XWD file mapped into memory, 32 bits a pixel."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        fields = struct.unpack(">25I", self.map[:100])
        header_size, bits_per_pixel, self.stride = fields[0], fields[11], fields[12]
        width, height, colours = fields[4], fields[5], fields[19]
        if bits_per_pixel != 32:
            raise SystemExit(f"startup_bench: expected 32 bits a pixel, got {bits_per_pixel}")
        self.pixels = header_size + colours * 12  # each colour map entry is 12 bytes
        self.centre = (width // 2, height // 2)

    def text_pixels(self):
        """White pixels in the region around the centre of the screen."""
        cx, cy = self.centre
        left = self.pixels + (cx - REGION_HALF_WIDTH) * 4
        count = 0
        for y in range(cy - REGION_ABOVE, cy + REGION_BELOW):
            start = left + y * self.stride
            count += self.map[start:start + REGION_HALF_WIDTH * 8].count(WHITE)
        return count


def wait_for(condition, what):
    deadline = time.perf_counter() + TIMEOUT_SECONDS
    while not condition():
        if time.perf_counter() > deadline:
            raise SystemExit(f"startup_bench: timed out waiting for {what}")
        time.sleep(POLL_SECONDS)


def start_display(fbdir):
    """Xvfb on a free display number, then openbox; returns the display and both processes."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
         "-fbdir", str(fbdir), "-br", "-nocursor", "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise SystemExit("startup_bench: Xvfb did not start")
    display = f":{number}"
    env = dict(os.environ, DISPLAY=display)
    openbox = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_for(lambda: window_manager_running(env), "openbox")
    return display, [openbox, xvfb]


def window_manager_running(env):
    if shutil.which("xprop") is None:
        time.sleep(1.0)
        return True
    result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                            capture_output=True, text=True)
    return "window id" in result.stdout


def peak_memory_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise SystemExit(f"startup_bench: no VmHWM for process {pid}")


def measure(program, env, screen):
    """One start: seconds to the first painted window and peak memory in KiB."""
    wait_for(lambda: screen.text_pixels() == 0, "a clear screen")
    start = time.perf_counter()
    process = subprocess.Popen([*LAUNCHER, str(program)], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while screen.text_pixels() < MIN_TEXT_PIXELS:
            if process.poll() is not None:
                raise SystemExit(f"startup_bench: {program} ended with {process.returncode}")
            if time.perf_counter() - start > TIMEOUT_SECONDS:
                raise SystemExit(f"startup_bench: {program} showed nothing")
            time.sleep(POLL_SECONDS)
        painted = time.perf_counter() - start
        time.sleep(SETTLE_SECONDS)
        return painted, peak_memory_kib(process.pid)
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()


def run(programs, runs, env, screen):
    """Alternating starts after one warm-up of each; returns {name: [(seconds, KiB), ...]}."""
    for program in programs.values():
        measure(program, env, screen)
    results = {name: [] for name in programs}
    names = list(programs)
    for turn in range(runs):
        for name in names if turn % 2 == 0 else reversed(names):
            results[name].append(measure(programs[name], env, screen))
    return results


def report(results, runs, aim):
    medians = {}
    for name, samples in results.items():
        times = [seconds * 1000 for seconds, _ in samples]
        memory = [kib / 1024 for _, kib in samples]
        medians[name] = (statistics.median(times), statistics.median(memory))
        print(f"{name:8} first paint {medians[name][0]:7.1f} ms "
              f"(min {min(times):.1f}, max {max(times):.1f})   "
              f"peak memory {medians[name][1]:6.1f} MiB")
    (orvanel_time, orvanel_memory), (bare_time, bare_memory) = medians["orvanel"], medians["bare"]
    print(f"\n{runs} starts each, medians")
    print(f"ratio start-up orvanel / bare: {orvanel_time / bare_time:.3f} (aim: within {aim})")
    print(f"ratio peak memory orvanel / bare: {orvanel_memory / bare_memory:.3f} (aim: within {aim})")


def wine64(build):
    """The Wine loader the build's tests run under, from its CMake cache."""
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("ORVANEL_WINE64:"):
            return line.split("=", 1)[1]
    raise SystemExit(f"startup_bench: {build} was not configured with Wine")


def main():
    source = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path,
                        help=f"the build directory (default {source}/build-bench, or "
                             f"{source}/build-windows with --windows)")
    parser.add_argument("--runs", type=int, default=20, help="measured starts of each program")
    parser.add_argument("--windows", action="store_true",
                        help="the Windows build's .exe under Wine")
    args = parser.parse_args()

    if args.windows:
        build = args.build or source / "build-windows"
        programs = {"orvanel": build / "orvanel.exe",
                    "bare": build / "bench" / "win32" / "bare_window.exe"}
    else:
        build = args.build or source / "build-bench"
        programs = {"orvanel": build / "orvanel", "bare": build / "bench" / "bare_window"}
    for program in programs.values():
        if not os.access(program, os.X_OK):
            raise SystemExit(f"startup_bench: {program} is not built")

    with tempfile.TemporaryDirectory(prefix="orvanel-startup-") as scratch:
        scratch = Path(scratch)
        (scratch / "runtime").mkdir(mode=0o700)
        display, servers = start_display(scratch)
        try:
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       XDG_RUNTIME_DIR=str(scratch / "runtime"))
            if args.windows:
                LAUNCHER[:] = [str(source / "cmake" / "wine.sh"), str(scratch / "wineprefix"),
                               wine64(build)]
                subprocess.run([*LAUNCHER, "--start"], env=env, check=True)
            screen = Framebuffer(scratch / "Xvfb_screen0")
            report(run(programs, args.runs, env, screen), args.runs, 1.1)
        finally:
            if LAUNCHER:
                subprocess.run([*LAUNCHER, "--stop"], env=env, check=False)
            for server in servers:
                server.terminate()
                server.wait()


if __name__ == "__main__":
    sys.exit(main())
