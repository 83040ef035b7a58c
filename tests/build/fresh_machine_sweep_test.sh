#!/usr/bin/env bash
# Two fresh-machine runs at once: the second one's sweep of folders that dead runs left must
# spare the first one's live folder, whose mounts it cannot see, and still remove a dead one's.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT

mkdir "$scratch/orvanel-fresh.live" "$scratch/orvanel-fresh.dead" "$scratch/orvanel-fresh.old"
touch "$scratch/orvanel-fresh.live/root-of-a-running-test" "$scratch/orvanel-fresh.dead/lock"
# The live run holds its folder's lock, here from a process of its own as in a real run.
(
    exec 9>"$scratch/orvanel-fresh.live/lock" >/dev/null 2>&1 </dev/null
    flock 9
    echo locked >"$scratch/holding"
    exec sleep 600
) &
holder=$!
for _ in $(seq 100); do
    [ -s "$scratch/holding" ] && break
    sleep 0.05
done
[ -s "$scratch/holding" ] || { echo "FAIL: the stand-in run never took its lock" >&2; exit 1; }

ORVANEL_FRESH_WORK_ROOT=$scratch "$source_dir/.ci/fresh_machine.sh" --sweep

[ -e "$scratch/orvanel-fresh.live/root-of-a-running-test" ] ||
    { echo "FAIL: the sweep removed a live run's folder" >&2; exit 1; }
for dead in dead old; do
    [ ! -e "$scratch/orvanel-fresh.$dead" ] ||
        { echo "FAIL: the sweep left the dead run's folder orvanel-fresh.$dead" >&2; exit 1; }
done
echo "PASS: a live run's folder spared, dead runs' folders removed"
