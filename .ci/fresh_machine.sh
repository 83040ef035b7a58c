#!/usr/bin/env bash
# Runs the README's test command on a fresh machine: a minimal Debian 12 made with debootstrap,
# holding nothing but the committed HEAD of this repository, as root, with no display, no
# terminal and no input. It exits with the test command's status, and prints the time it took
# and the last lines of its log.
#
#   .ci/fresh_machine.sh            needs root; about 10 minutes, most of them installs
#   .ci/fresh_machine.sh --sweep    only removes the folders that runs cut short left behind
#
# The bare system is kept as a tarball between runs, outside the repository (in
# $ORVANEL_FRESH_CACHE, /var/cache/orvanel-fresh by default); everything else is made anew each
# time in a folder under /var/tmp and removed afterwards. The run happens in a mount namespace
# of its own: every mount made inside it goes with it, however the run ends, and the folder is
# removed only once the namespace and all its processes are gone. Each live run holds a lock on
# its folder, so that runs at once leave each other's folders alone.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
release=bookworm
cache=${ORVANEL_FRESH_CACHE:-/var/cache/orvanel-fresh}
bare=$cache/debian-$release-minbase.tar
time_limit=${ORVANEL_FRESH_TIME_LIMIT:-4800} # seconds; CI ends a run at 5400
work_root=${ORVANEL_FRESH_WORK_ROOT:-/var/tmp}

# What runs cut short by SIGKILL left behind: their namespaces went with them, their folders did
# not. A live run's folder is locked by that run, and its mounts, in a namespace of its own, are
# invisible from here: so a folder goes only if nobody holds its lock and nothing is mounted in
# it. Called holding the sweep lock, which a run keeps until it has locked a folder of its own.
sweep_stale_folders() {
    local stale
    for stale in "$work_root"/orvanel-fresh.*; do
        [ -d "$stale" ] || continue
        flock --nonblock "$stale/lock" true 2>/dev/null || continue
        awk -v w="$stale/" 'index($2, w) == 1 { found = 1 } END { exit found }' /proc/mounts &&
            rm -rf --one-file-system "$stale"
    done
}
take_sweep_lock() {
    exec 8>"$work_root/orvanel-fresh-sweep.lock"
    flock 8
}
if [ "${1:-}" = --sweep ]; then
    take_sweep_lock
    sweep_stale_folders
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: needs root, to make a Debian system and to chroot into it" >&2
    exit 2
fi
for tool in debootstrap unshare git; do
    if ! command -v "$tool" >/dev/null; then
        echo "Installing: $tool's package"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "$([ "$tool" = unshare ] && echo util-linux || echo "$tool")"
    fi
done

take_sweep_lock
sweep_stale_folders
work=$(mktemp -d "$work_root/orvanel-fresh.XXXXXX")
# Held by this script and every process it starts, for as long as any of them lives.
exec 9>"$work/lock"
flock 9
exec 8>&-
root=$work/root
log=$work/test.log
inside_pid=

clean_up() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$inside_pid" ] && kill -0 "$inside_pid" 2>/dev/null; then
        # The namespace's first process; its end ends every process in it, and its mounts.
        kill -KILL "$inside_pid" 2>/dev/null || true
        wait "$inside_pid" 2>/dev/null || true
    fi
    # A mount made outside the namespace (by debootstrap, for the bare system) that is still
    # there is taken off first; nothing is removed while anything is mounted in the folder.
    local mounts
    mounts=$(awk -v w="$work/" 'index($2, w) == 1 { print $2 }' /proc/mounts | sort -r)
    for mount_point in $mounts; do
        umount --lazy "$mount_point" || true
    done
    if awk -v w="$work/" 'index($2, w) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "$0: left $work in place: something is still mounted in it" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The mirror and proxy this machine's apt uses: the fresh system gets its packages from the
# same place, as a new machine beside this one would.
mirror=${ORVANEL_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(IDENTIFIER)' |
    awk -v r="$release" '$2 == r && $3 == "main" && $4 == "Packages" { print $1; exit }')}
proxy=$(apt-config dump --format '%v%n' Acquire::http::Proxy | head -n 1)
[ -n "$mirror" ] || { echo "$0: apt has no source of $release main here" >&2; exit 2; }

started=$SECONDS
if [ ! -f "$bare" ]; then
    echo "=== Making a minimal Debian $release from $mirror (kept in $bare)"
    mkdir -p "$cache"
    # In a mount namespace of its own, so that what it mounts goes with it, however it ends.
    http_proxy=${proxy:-${http_proxy:-}} unshare --mount --fork --kill-child \
        debootstrap --variant=minbase "$release" "$work/bare" "$mirror" \
        >"$work/debootstrap.log" 2>&1 </dev/null ||
        { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
    tar -C "$work/bare" -cf "$bare.part" . && mv "$bare.part" "$bare"
    rm -rf --one-file-system "$work/bare"
fi

echo "=== A fresh Debian $release with $(git -C "$source_dir" rev-parse --short HEAD) in /root/orvanel"
mkdir "$root"
tar -C "$root" -xf "$bare"
cp /etc/resolv.conf "$root/etc/resolv.conf"
[ -z "$proxy" ] || echo "Acquire::http::Proxy \"$proxy\";" >"$root/etc/apt/apt.conf.d/01proxy"
mkdir "$root/root/orvanel"
git -C "$source_dir" archive HEAD | tar -C "$root/root/orvanel" -x

# Inside its own mount and process namespaces: the kernel's file systems, a device folder of
# its own, and then the test command as root would type it on a new machine, for its time.
inside() {
    local root=$1 time_limit=$2
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t tmpfs -o mode=0755,size=64k dev "$root/dev"
    for device in null zero full random urandom tty; do
        touch "$root/dev/$device"
        mount --bind "/dev/$device" "$root/dev/$device"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    exec timeout --kill-after=30 "$time_limit" chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        TERM=dumb /bin/sh -c 'cd /root/orvanel && exec ./build.sh test'
}

echo "=== ./build.sh test, as root, with no display and no input (log: $log)"
# setsid: no terminal to read from; the namespace's processes end with its first one.
: >"$log"
setsid unshare --mount --pid --fork --kill-child \
    bash -c "$(declare -f inside); inside '$root' '$time_limit'" </dev/null >"$log" 2>&1 &
inside_pid=$!
tail --pid="$inside_pid" -n +1 -f "$log" &
follower=$!
status=0
wait "$inside_pid" || status=$?
inside_pid=
wait "$follower" 2>/dev/null || true

elapsed=$((SECONDS - started))
echo
echo "=== The fresh machine's ./build.sh test exited $status after $((elapsed / 60)) min $((elapsed % 60)) s"
echo "=== Its last lines:"
tail -n 15 "$log"
exit "$status"
