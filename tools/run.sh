#!/bin/sh
# Sets up and builds everything. There is no main program yet, so this only
# builds the libraries and says so.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
"$root/tools/install_deps.sh"
cmake -S "$root" -B "$build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/release" -j "$(nproc)" >/dev/null
echo "Built all libraries in $build/release; there is no main program to run yet."
