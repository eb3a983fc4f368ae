#!/bin/sh
# Runs one desktop test program inside a desktop session of its own
# (tools/desktop_session.sh), so that tests run side by side share no X
# server and no buses. Listing the program's tests needs no desktop and
# runs it directly.
#
#   run_desktop_test.sh SESSION_SCRIPT [--ibus] [--sound] PROGRAM [ARG...]
#
# The options are the session script's (an input-method daemon, a sound
# server).
set -eu
session=$1
shift
options=""
while :; do
    case "${1:-}" in
        --ibus | --sound) options="$options $1" ;;
        *) break ;;
    esac
    shift
done
for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done
# shellcheck disable=SC2086
exec "$session" $options -- "$@"
