#!/bin/sh
# The main job. There is no main program, so the job is to set up
# and build what exists for it, and to say so:
#   1. the missing Debian packages (npm included, to fetch the data sources;
#      not the test locale, which only the tests need),
#   2. the libraries, in a release tree without tests ($TAVIX_BUILD_DIR/
#      release, default build/release, compiled through ccache),
#   3. the default English data (tools/build_data.sh, which builds its two
#      generators in the same tree, into $TAVIX_BUILD_DIR/data).
# The build's own output shows its progress. Neither the tests nor the
# benchmark are built here: tools/run_tests.sh does that.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
jobs="${TAVIX_JOBS:-$(nproc)}"
export TAVIX_BUILD_DIR="$build" TAVIX_JOBS="$jobs"
. "$root/tools/ccache_env.sh"


echo "== Setup: Debian packages"
"$root/tools/install_deps.sh" --npm

echo "== Configuring $build/release (release, no tests)"
cmake -S "$root" -B "$build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_TESTS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

echo "== Building the libraries ($jobs jobs)"
cmake --build "$build/release" -j "$jobs" --target libraries

echo "== Generating the default English data"
"$root/tools/build_data.sh"

echo "Done: the libraries in $build/release and the English data in $build/data." \
  "There is no main program, so nothing runs."
