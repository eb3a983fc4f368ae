#!/bin/bash
# Runs the whole table of the end-to-end rows in real applications (every
# host x both typing speeds x every scenario, tests/controller/
# TavixHosts_test.cpp) and prints it: host, speed, scenario, pass or fail,
# and on failure the text the host showed last.
#
#   tools/host_matrix.sh [--build DIR] [HOST...]
#
#   --build DIR  the build tree holding TavixHosts_test (default build/debug;
#                it is built there first)
#   HOST...      only these hosts (gtk-editor mousepad featherpad chromium
#                writer; default all)
#
# Each host runs in a desktop session of its own (tools/desktop_session.sh),
# the hosts side by side. A host that is not installed is left out (its rows
# skip). The exit status is 0 when every row that ran passed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/debug
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --) shift; break ;;
        -*) echo "usage: host_matrix.sh [--build DIR] [HOST...]" >&2; exit 2 ;;
        *) break ;;
    esac
done
hosts=("$@")
[ ${#hosts[@]} -gt 0 ] || hosts=(gtk-editor mousepad featherpad chromium writer)

. tools/ccache_env.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null || exit 1
fi
cmake --build "$build" -j4 --target TavixHosts_test >/dev/null || exit 1
program=$root/$build/tests/controller/TavixHosts_test

out=$(mktemp -d "${TMPDIR:-/tmp}/host-matrix.XXXXXX")
trap 'rm -rf "$out"' EXIT
pids=()
for host in "${hosts[@]}"; do
    (
        export TAVIX_HOST_MATRIX_OUT="$out/$host.rows"
        export TAVIX_TEST_TMP="$out"
        cd "$root/$build/tests/controller" &&
            tools_session="$root/tools/desktop_session.sh" &&
            "$tools_session" --ibus -- "$program" \
                "--gtest_filter=Hosts/TavixHosts.Row/${host//-/_}_*" >"$out/$host.log" 2>&1
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

rows=$(cat "$out"/*.rows 2>/dev/null)
printf '%-11s %-5s %-26s %-5s %s\n' host speed scenario rc "text seen on failure"
printf '%s\n' "$rows" | awk -F'\t' 'NF >= 4 { printf "%-11s %-5s %-26s %-5s %s\n", $1, $2, $3, $4, $5 }'
passed=$(printf '%s\n' "$rows" | awk -F'\t' '$4 == "pass"' | grep -c . || true)
failed=$(printf '%s\n' "$rows" | awk -F'\t' '$4 == "fail"' | grep -c . || true)
echo "Rows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
