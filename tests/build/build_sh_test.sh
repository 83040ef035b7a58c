#!/usr/bin/env bash
# build.sh for a user without root whose sudo wants a password: it must neither stop at a
# password prompt nor fail with sudo's own words, but name the one command to run as root.
# And build.sh test runs every stage when one fails, names the failed ones and exits non-zero.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Stand-ins: a plain user, no package installed, and a sudo that has no password to go on.
mkdir "$scratch/bin"
cat >"$scratch/bin/id" <<'SH'
#!/bin/sh
[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"
SH
cat >"$scratch/bin/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat >"$scratch/bin/sudo" <<SH
#!/bin/sh
echo "\$*" >>"$scratch/sudo-calls"
case "\$1" in
-n) echo "sudo: a password is required" >&2 ;;
*) echo "sudo: a terminal is required to read the password" >&2 ;;
esac
exit 1
SH
for tool in cmake apt-get; do
    printf '#!/bin/sh\necho %s >>"%s/ran"\n' "$tool" "$scratch" >"$scratch/bin/$tool"
done
chmod +x "$scratch/bin/"*

status=0
PATH="$scratch/bin:$PATH" bash "$source_dir/build.sh" run >"$scratch/out" 2>"$scratch/err" </dev/null ||
    status=$?

fail() {
    echo "FAIL: $*" >&2
    echo "--- stderr:" >&2
    cat "$scratch/err" >&2
    exit 1
}
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q '^    apt-get update && apt-get install --no-install-recommends cmake g++ ' "$scratch/err" ||
    fail "the command to run as root is not named"
if grep -q 'sudo:' "$scratch/err"; then fail "sudo's own error reached the user"; fi
if grep -qv '^-n ' "$scratch/sudo-calls"; then fail "sudo was asked without -n"; fi
[ ! -e "$scratch/ran" ] || fail "it went on to run $(tr '\n' ' ' <"$scratch/ran")"
echo "build.sh names the install command when sudo needs a password"

# Every package there; the Linux build and the fuzz target's configuration fail.
cat >"$scratch/bin/dpkg-query" <<'SH'
#!/bin/sh
echo 'install ok installed'
SH
cat >"$scratch/bin/cmake" <<SH
#!/bin/sh
echo "cmake \$*" >>"$scratch/ran"
case "\$*" in
*"--preset default"*|*"--preset fuzz"*) exit 1 ;;
esac
SH
for tool in ctest reprotest localedef tar; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\n' "$tool" "$scratch" >"$scratch/bin/$tool"
done
chmod +x "$scratch/bin/"*
rm -f "$scratch/ran"
status=0
PATH="$scratch/bin:$PATH" bash "$source_dir/build.sh" test >"$scratch/out" 2>"$scratch/err" </dev/null ||
    status=$?
[ "$status" -eq 1 ] || fail "build.sh test exited $status with failed stages, not 1"
grep -qx '=== Failed: linux fuzzing' "$scratch/err" || fail "the failed stages are not named"
for preset in windows sanitize; do
    grep -qx "ctest --preset $preset .*" "$scratch/ran" || fail "the $preset tests did not run"
done
grep -q "^reprotest " "$scratch/ran" || fail "the artefacts were not built twice"
if grep -q "ctest --preset default" "$scratch/ran"; then fail "Linux tests ran unbuilt"; fi
echo "build.sh test runs every stage and names the failed ones"
