#!/usr/bin/python3
"""Start-up and SPIN with a screen reader running, against the same without one, in one run.

Usage: dbus-run-session -- /usr/bin/python3 bench/screen_reader_bench.py [--build DIR] [--runs N]

The run has a session bus of its own with its accessibility bus up, as a desktop has it. It runs
startup_bench.py (orvanel against the bare Qt window) and spin_bench (SPIN against its floor)
first with no screen reader, then with Debian's Orca running on a display of its own, speaking
through speech-dispatcher into a file, as the Orca test sets it up; then once more without, so
that a slow spell of the machine shows as a difference between the two runs without. Each
benchmark prints its own ratios against its floor; the ratios with a screen reader against
without are printed at the end.
"""

import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(SOURCE / "tests" / "e2e"), str(SOURCE / "tests" / "accessibility")]
import harness  # noqa: E402  a private display for Orca
import atspi_test  # noqa: E402  the accessibility bus
import orca_test  # noqa: E402  speech-dispatcher and Orca


def measure(build, runs):
    """(start-up ms of orvanel, start-up ratio, SPIN ms, SPIN ratio)."""
    startup = subprocess.run([sys.executable, str(SOURCE / "bench" / "startup_bench.py"),
                              "--build", str(build), "--runs", str(runs)],
                             capture_output=True, text=True, check=True).stdout
    spin = subprocess.run(["xvfb-run", "-a", str(build / "bench" / "spin_bench"), str(runs)],
                          capture_output=True, text=True, check=True).stdout
    print(startup, spin, sep="\n", flush=True)
    return (float(re.search(r"orvanel\s+first paint\s+([\d.]+) ms", startup)[1]),
            float(re.search(r"ratio start-up orvanel / bare: ([\d.]+)", startup)[1]),
            float(re.search(r"SPIN \(1000 draws[^:]*: ([\d.]+) ms", spin)[1]),
            float(re.search(r"ratio SPIN / floor, median of the pairs: ([\d.]+)", spin)[1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, default=SOURCE / "build")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    desktop = harness.Desktop(session_bus=os.environ["DBUS_SESSION_BUS_ADDRESS"])
    try:
        desktop.env["GSETTINGS_BACKEND"] = "memory"
        atspi_test.accessibility_bus(desktop.env["XDG_RUNTIME_DIR"])
        print("== without a screen reader", flush=True)
        before = measure(args.build, args.runs)
        orca = orca_test.Orca(desktop, orca_test.Speech(desktop))
        orca.start()
        print("== with Orca running", flush=True)
        during = measure(args.build, args.runs)
        orca.stop()
        print("== without a screen reader, again", flush=True)
        after = measure(args.build, args.runs)
    finally:
        desktop.close()
    names = ("start-up (orvanel, ms)", "start-up / bare", "SPIN (ms)", "SPIN / floor")
    print("\n== with Orca against without (the mean of the runs before and after)")
    for name, a, b, c in zip(names, before, during, after):
        print(f"{name:24} without {a:8.3f} {c:8.3f}   with {b:8.3f}   ratio {2 * b / (a + c):.3f}")


if __name__ == "__main__":
    main()
