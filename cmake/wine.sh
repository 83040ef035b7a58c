#!/bin/sh
# Runs a Windows program under 64-bit Wine in the given prefix, the way the tests want it: quiet,
# and with winedbg disabled, so that a crash ends the process instead of opening a debugger
# window that a test could take for the program's own.
#
#   wine.sh PREFIX WINE64 PROGRAM [ARGS...]   run PROGRAM, exit with its status
#   wine.sh PREFIX WINE64 --start             create the prefix if missing, start a persistent
#                                             wineserver for it (the tests' fixture)
#   wine.sh PREFIX WINE64 --stop              stop that wineserver
#
# The prefix is made once per build tree and reused; making it takes seconds, which stay out
# of every test's time. Wine keeps its user's settings and desktop entries under HOME: it gets
# the folder the prefix is in, so that a test run never reads or writes the home of the person
# running it (and CI, as root, may have no HOME at all).
set -eu
prefix=$1
wine64=$2
shift 2

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No debugger; no Mono or Gecko installers asked for while the prefix is made; no menu entries
# for the Linux desktop.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d}"
export HOME="$(dirname "$prefix")"
# Wine turns a Windows file name into the Unix one in the locale's encoding: in the C locale of
# a fresh machine no name outside ASCII could be made at all.
export LC_ALL=C.UTF-8
wineserver=$(dirname "$wine64")/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver
export WINESERVER="$wineserver"

# Makes the prefix if it is missing and starts its server and services; on a failure, sets
# failed to the step and status to its status.
start_once() {
    : >"$log"
    if [ ! -f "$prefix/.made" ]; then
        rm -rf "$prefix"
        "$wine64" wineboot --init >>"$log" 2>&1 ||
            { status=$?; failed="making the prefix (wineboot --init)"; return 1; }
        "$wineserver" -w >>"$log" 2>&1 ||
            { status=$?; failed="waiting for the prefix's wineserver"; return 1; }
        touch "$prefix/.made"
    fi
    # One server through the whole run, not one started and timed out per test; one left from
    # an earlier run goes first. Its output must not hold the test runner's pipes open.
    "$wineserver" -k 2>/dev/null && "$wineserver" -w || true
    "$wineserver" -p </dev/null >>"$log" 2>&1 ||
        { status=$?; failed="starting the wineserver"; return 1; }
    # The prefix's services and device drivers start with the first program and stay as long as
    # the server: start them here, with nothing of the test runner's to hold on to.
    "$wine64" cmd /c exit </dev/null >>"$log" 2>&1 ||
        { status=$?; failed="starting the prefix's services"; return 1; }
}

case "${1:-}" in
--start)
    # What Wine says while it makes the prefix and starts is kept, and shown when a step fails.
    # A fresh prefix failed to start once in several runs on a loaded machine, too rarely to
    # see why: so a failed start is said, and tried once more from a new prefix.
    log=$HOME/wine-start.log
    if ! start_once; then
        echo "wine.sh: $failed failed (status $status); Wine said:" >&2
        tail -n 40 "$log" >&2
        echo "wine.sh: trying once more, from a new prefix" >&2
        "$wineserver" -k 2>/dev/null && "$wineserver" -w || true
        rm -rf "$prefix"
        if ! start_once; then
            echo "wine.sh: $failed failed again (status $status); Wine said:" >&2
            tail -n 40 "$log" >&2
            exit 1
        fi
    fi
    ;;
--stop)
    "$wineserver" -k 2>/dev/null || true
    ;;
*)
    exec "$wine64" "$@"
    ;;
esac
