#!/usr/bin/env bash
# Sets up a Debian 12 machine for Orvanel, builds it, and then opens it or tests it.
#
#   ./build.sh run    install what is missing, build, open the window
#   ./build.sh deb    install what is missing, build, make the Debian package in build/
#   ./build.sh windows  install what is missing, cross-build build-windows/orvanel.exe
#   ./build.sh windows-packages  the same, then the Windows zip and installer in build-windows/
#   ./build.sh test   install what is missing, build, run every test, then the Windows build's
#                     tests under Wine, then the unit and widget tests again under
#                     AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz target
#                     for 30 s, then every artefact built twice by reprotest, which must match
#   ./build.sh bench [RUNS]  install what is missing, build both programs and their packages,
#                     run every benchmark against its baseline and print the shipped sizes
#
# All are safe to run again and quick when nothing has changed. The program lands in
# build/orvanel.
set -euo pipefail
cd "$(dirname "$0")"

# Every date the artefacts carry is this one, so that a commit builds to the same bytes wherever
# and whenever it is built: the commit's time, or in a tree that is not a git checkout (an
# exported one) the date of the changelog's latest entry. Set it to override both.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ -e .git ] && command -v git >/dev/null; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) ||
            echo "git could not say the commit's time; dating the build by the changelog" >&2
    fi
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        released=$(sed -n 's/^ -- .*>  //p' packaging/linux/changelog | head -n 1)
        if [ -z "$released" ]; then
            echo "No commit to date the build by, and packaging/linux/changelog has no date:" \
                "set SOURCE_DATE_EPOCH" >&2
            exit 1
        fi
        SOURCE_DATE_EPOCH=$(date -d "$released" +%s)
    fi
fi
export SOURCE_DATE_EPOCH

# Each package, and why.
build_packages=(
    cmake g++ make    # the build
    qt6-base-dev      # the window toolkit
    libxcb1-dev       # X11 as Qt speaks it, for the window manager's frame around the window
    fonts-liberation  # metric twins of Arial and Microsoft Sans Serif
)
windows_packages=(
    cmake make        # the build
    g++-mingw-w64-x86-64-posix  # the Windows cross compiler, binutils and headers (posix threads)
)
installer_packages=(
    nsis              # makensis, which makes the Windows installer
    python3           # writes the zip's and the installer's third-party notices from the link map
)
deb_packages=(
    dpkg-dev file     # dpkg-shlibdeps, and the file type check CPack runs before it
)
test_packages=(
    libgtest-dev libgmock-dev  # unit tests
    libbenchmark-dev  # benchmarks (built with the tests so they keep compiling)
    googletest        # GoogleTest's sources, built for Windows with the cross compiler
    wine64            # runs the Windows build's tests: 64-bit Wine, loader and wineserver
    fonts-wine        # Wine's own faces for its menus and message boxes
    libxcursor1 libxi6 libxrandr2 libxrender1  # X extensions that Wine's display driver
    libxinerama1 libxcomposite1 libxfixes3     # loads when it starts, not linked in
    python3           # the end-to-end test and the passage table's generator
    xvfb xauth        # a display for the end-to-end test
    openbox           # a real window manager around the window
    weston xwayland   # a Wayland compositor nested in Xvfb, and its X server for the window
    mutter            # GNOME's compositor, nested the same way
    icewm wmctrl      # a second X11 window manager, and requests to it for full screen
    xfwm4 metacity    # Xfce's and GNOME Flashback's X11 window managers, for the same checks
    qt6-wayland       # Qt on Wayland, as GNOME and KDE have it: the program must still use Xwayland
    xdotool           # clicks and keys as a person gives them
    x11-utils         # xwininfo, to find the window's frame
    x11-xkb-utils     # setxkbmap, for keyboard layouts other than the US one
    imagemagick       # screenshots
    locales libc-l10n  # a Latin-1 German locale with its messages, for a save's failure in it
    clang-format      # the sources keep one layout
    clang-tidy-14     # and .clang-tidy's checks, over compile_commands.json
    pyflakes3         # the Python tests and tools have no unused imports or undefined names
    diatheke sword-text-kjv  # the King James text the passage table is checked against
    clang-14 libclang-rt-14-dev  # the fuzz target: clang, and its libFuzzer and sanitizers
    lintian           # Debian's checks of the .deb
    devscripts        # hardening-check, that the packaged program is built hardened
    appstream desktop-file-utils  # validators of the software centre's and the menu's entries
    man-db            # man, to render the manual page
    debootstrap       # a throwaway Debian to install the .deb into and remove it from
    dbus-daemon at-spi2-core python3-pyatspi  # a screen reader's view of the window, through AT-SPI
    orca              # the screen reader a blind user hears the window through
    speech-dispatcher  # Orca's speech; its generic module writes each utterance to a file
    libglib2.0-bin    # gdbus, to turn the screen-reader flag off as the desktop does
    reprotest faketime  # builds the artefacts twice, varying path, time, time zone, umask, locale
    diffoscope-minimal  # and shows what differs when they do not come out the same
)

missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
            echo "$package"
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    local apt=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        # sudo -n never stops to ask for a password: a script has no one to answer it.
        if ! command -v sudo >/dev/null || ! sudo -n true 2>/dev/null; then
            echo "Missing packages. As root, run:" >&2
            echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
        apt=(sudo -n apt-get)
    fi
    echo "Installing: ${missing[*]}"
    "${apt[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    local preset=$1
    shift
    cmake --preset "$preset" "$@" >/dev/null
    cmake --build --preset "$preset" --parallel "$(nproc)"
}

# The .deb's members keep the modes of the files CPack writes them from: those are made under
# the umask dpkg-buildpackage sets, whatever the builder's.
make_deb() {
    (cd build && umask 0022 && cpack -G DEB)
}

test_linux() {
    configure_and_build default -DORVANEL_BUILD_TESTS=ON -DORVANEL_BUILD_BENCH=ON
    ctest --preset default --parallel "$(nproc)"
}

test_windows() {
    configure_and_build windows -DORVANEL_BUILD_TESTS=ON -DORVANEL_BUILD_BENCH=ON
    ctest --preset windows --parallel "$(nproc)"
}

test_sanitizers() {
    configure_and_build sanitize
    ctest --preset sanitize --parallel "$(nproc)"
}

test_fuzzing() {
    configure_and_build fuzz
    tests/fuzz/run_fuzz.sh build-fuzz 30
}

# Builds the program, the .deb, orvanel.exe, the zip and the installer twice from copies of this
# tree, with the variations reprotest makes here (another path, the clock a year or so on, another
# time zone, umask, locale, HOME, PATH, kernel name and number of CPUs; and the sources' times, as
# two clones made at different times have them), and fails, showing diffoscope's report, unless
# every one comes out the same. Not varied: the user (it needs a second account and sudo), the host
# name (a new UTS namespace) and the order of files in folders (disorderfs, through FUSE).
test_reproducible() {
    local work=build-reproducible
    rm -rf "$work"
    mkdir -p "$work/source" "$work/locales"
    # The tree without its build folders or .git: both builds get the SOURCE_DATE_EPOCH set above.
    tar -c --exclude=./build --exclude='./build-*' --exclude=./out --exclude=./.git \
        --exclude=__pycache__ . | tar -x -C "$work/source"
    local build='./build.sh deb >/dev/null && ./build.sh windows-packages >/dev/null'
    # reprotest expands the patterns in each build's tree.
    local artefacts=('build/orvanel' 'build/orvanel_*.deb' 'build-windows/orvanel.exe'
        'build-windows/orvanel-*-windows-x64.zip' 'build-windows/orvanel-*-windows-x64-setup.exe')
    # The locales the two builds run in (C.UTF-8, and Estonian with its own collation), compiled
    # here so that the second really runs in its own rather than falling back to C.
    localedef -i C -f UTF-8 "$PWD/$work/locales/C.UTF-8"
    localedef -i et_EE -f UTF-8 "$PWD/$work/locales/et_EE.UTF-8"
    local cpus
    cpus=$(nproc)
    LOCPATH=$PWD/$work/locales reprotest --store-dir "$work/artefacts" \
        --min-cpus "$(((cpus + 1) / 2))" --vary=-user_group,-domain_host,-fileordering \
        --testbed-build-pre 'find . -exec touch {} +' --diffoscope-arg=--max-diff-block-lines=40 \
        -s "$work/source" "$build" "${artefacts[*]}"
}

failed_stages=()

# stage NAME FUNCTION: runs one stage of the tests in a subshell that stops at its first
# failure, and remembers the stage's name if it failed.
stage() {
    echo "=== $1"
    set +e
    (set -e; "$2")
    local status=$?
    set -e
    [ "$status" -eq 0 ] || failed_stages+=("$1")
}

report_stages() {
    if [ "${#failed_stages[@]}" -ne 0 ]; then
        echo "=== Failed: ${failed_stages[*]}" >&2
        exit 1
    fi
    echo "=== Every stage passed"
}

case "${1:-}" in
run)
    install_packages "${build_packages[@]}"
    configure_and_build default -DORVANEL_BUILD_TESTS=OFF -DORVANEL_BUILD_BENCH=OFF
    exec build/orvanel
    ;;
windows)
    install_packages "${windows_packages[@]}"
    configure_and_build windows -DORVANEL_BUILD_TESTS=OFF -DORVANEL_BUILD_BENCH=OFF
    echo "The Windows program: build-windows/orvanel.exe"
    ;;
bench)
    install_packages "${build_packages[@]}" "${windows_packages[@]}" "${deb_packages[@]}" \
        "${installer_packages[@]}" "${test_packages[@]}"
    configure_and_build default -DORVANEL_BUILD_TESTS=OFF -DORVANEL_BUILD_BENCH=ON
    make_deb >/dev/null
    configure_and_build windows -DORVANEL_BUILD_TESTS=OFF -DORVANEL_BUILD_BENCH=ON
    cmake --build build-windows --target zip installer >/dev/null
    bench/run_all.sh "${2:-10}"
    ;;
windows-packages)
    install_packages "${windows_packages[@]}" "${installer_packages[@]}"
    configure_and_build windows -DORVANEL_BUILD_TESTS=OFF -DORVANEL_BUILD_BENCH=OFF
    cmake --build build-windows --target zip installer
    ls build-windows/orvanel-*-windows-x64*
    ;;
deb)
    install_packages "${build_packages[@]}" "${deb_packages[@]}"
    configure_and_build default -DORVANEL_BUILD_TESTS=OFF -DORVANEL_BUILD_BENCH=OFF
    make_deb
    ;;
test)
    install_packages "${build_packages[@]}" "${windows_packages[@]}" "${deb_packages[@]}" \
        "${installer_packages[@]}" "${test_packages[@]}"
    # Every stage runs, whatever the one before it did: a failure on Linux must not hide the
    # state of the Windows build.
    stage linux test_linux
    stage windows test_windows
    stage sanitizers test_sanitizers
    stage fuzzing test_fuzzing
    stage reproducible test_reproducible
    report_stages
    ;;
*)
    echo "usage: $0 run|windows|windows-packages|deb|test|bench" >&2
    exit 2
    ;;
esac
