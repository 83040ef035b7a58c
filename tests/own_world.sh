#!/bin/sh
# Runs a test program in a world of its own: a new HOME and runtime folder, and nothing of the
# session the tests were started from (its buses, display, settings folders, fonts and toolkit
# options) but the tools' path and the language.
#
#   own_world.sh FOLDER [NAME=VALUE ...] PROGRAM [ARGS...]
#
# FOLDER is made anew for each run and becomes HOME; the settings follow it.
set -eu
home=$1
shift
rm -rf "$home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
exec env -i PATH="$PATH" LANG="${LANG:-C.UTF-8}" ${LC_ALL:+LC_ALL="$LC_ALL"} \
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "$@"
