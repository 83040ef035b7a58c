#!/usr/bin/env bash
# Every benchmark, on Linux and for the Windows build under Wine, each against its baseline in
# the same run, then the sizes of what is shipped. On a shared machine the ratios are the figures
# to quote. Run through `./build.sh bench`, which builds what this needs first.
#
#   bench/run_all.sh [RUNS]    RUNS starts or SPINs of each program (10 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
linux=build
windows=build-windows
wine=(cmake/wine.sh "$PWD/$windows/wineprefix" /usr/lib/wine/wine64)

section() { printf '\n== %s\n' "$*"; }

section "Linux: one DrawPassage against the generator chain it is made of"
"$linux/bench/draw_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
section "Linux: start to the first painted window, and peak memory, against a bare Qt window"
bench/startup_bench.py --build "$linux" --runs "$runs"
section "Linux: SPIN against 1000 caption changes with a repaint each"
xvfb-run -a "$linux/bench/spin_bench" "$runs"
section "Linux: start-up and SPIN with Orca running, against without a screen reader"
dbus-run-session -- /usr/bin/python3 bench/screen_reader_bench.py --build "$linux" --runs "$runs"
section "Linux: memory through 100 000 draws and 100 SPINs"
"$linux/bench/soak_bench"

section "Windows build under Wine: one DrawPassage against the same generator chain"
"${wine[@]}" --start
"${wine[@]}" "$windows/bench/win32/draw_bench.exe"
"${wine[@]}" --stop
section "Windows build under Wine: start-up and peak memory against a bare Win32 window"
bench/startup_bench.py --windows --build "$windows" --runs "$runs"
section "Windows build under Wine: SPIN against 1000 caption changes of a STATIC"
xvfb-run -a -s "-screen 0 1600x900x24" "${wine[@]}" "$windows/bench/win32/spin_bench.exe" "$runs"

section "Sizes, in bytes"
stat -c '%s  %n' "$linux"/orvanel_*.deb "$windows/orvanel.exe" "$windows"/orvanel-*-windows-x64*
