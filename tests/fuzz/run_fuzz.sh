#!/usr/bin/env bash
# Runs the fuzz target for a bounded time, starting from the corpus kept beside this script.
# The fuzzer works in a scratch copy of the corpus, so the repository stays as it is. A crash
# (a broken invariant, a sanitizer report, an input slower than 10 s) fails the run, and its
# input is kept in BUILD_DIR/fuzz-crashes/ to replay with: BUILD_DIR/tests/fuzz/fuzz_events FILE
#
#   tests/fuzz/run_fuzz.sh BUILD_DIR [SECONDS [LIBFUZZER_FLAGS...]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-30}
shift $(($# < 2 ? $# : 2))

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/corpus/* "$scratch"/
mkdir -p "$build/fuzz-crashes"

# The fuzzer's running commentary goes to a log; the summary, or the crash, is shown here.
log="$build/fuzz.log"
echo "Fuzzing for ${seconds} s from $(ls "$here/corpus" | wc -l) seed inputs (log: $log)"
status=0
cd "$build"  # where -fork and -jobs put the files of their workers
"$build/tests/fuzz/fuzz_events" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-crashes/" "$@" "$scratch" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "The fuzz target failed (status $status); the input is in $build/fuzz-crashes/" >&2
    exit 1
fi
# The last status line (executions, coverage, corpus), and the totals where the mode gives them.
grep -E '^#[0-9]+' "$log" | tail -n 1 || true
grep -E '^(Done|stat::)' "$log" || true
echo "Corpus after the run: $(ls "$scratch" | wc -l) inputs"
