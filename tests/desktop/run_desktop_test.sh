#!/bin/sh
# Runs one desktop test program inside a desktop session of its own
# (tools/desktop_session.sh), so that tests run side by side share no X
# server and no buses. Listing the program's tests needs no desktop and
# runs it directly.
#
#   run_desktop_test.sh SESSION_SCRIPT [--ibus] PROGRAM [ARG...]
set -eu
session=$1
shift
ibus=""
if [ "${1:-}" = "--ibus" ]; then
    ibus="--ibus"
    shift
fi
for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done
exec "$session" $ibus -- "$@"
