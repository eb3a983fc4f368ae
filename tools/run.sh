#!/bin/sh
# The main job: sets up, builds and starts the suite with the default
# English data.
#   1. the missing Debian packages (npm included, to fetch the data sources;
#      not the test locale, which only the tests need),
#   2. the programs in a release tree ($TAVIX_BUILD_DIR/release, default
#      build/release, compiled through ccache): Tavix, TVXIME, and for a
#      machine without a display the GTK test editor and the headless run,
#   3. the default English data (tools/build_data.sh, which builds its
#      generators in the same tree, into $TAVIX_BUILD_DIR/data), offered to
#      the program as its main dictionaries ($TAVIX_BUILD_DIR/share/Tavix/
#      Dictionaries),
#   4. with a display (an X11 session): tools/run_x11.sh starts the input
#      method TVXIME, which registers itself with the session's IBus daemon,
#      selects it, and runs Tavix until the user quits it (each step checked,
#      with what to do when one fails). The user types in their own
#      applications;
#      without a display: the same suite runs in a private headless desktop
#      (tools/desktop_session.sh --ibus) with the GTK test editor; a short
#      text is typed there as a user would, and what happened is printed,
#      with the path of a screenshot ($TAVIX_BUILD_DIR/headless-run.png).
# TAVIX_RUN_TEXT changes the text typed in the headless run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
jobs="${TAVIX_JOBS:-$(nproc)}"
export TAVIX_BUILD_DIR="$build" TAVIX_JOBS="$jobs"
. "$root/tools/ccache_env.sh"

echo "== Setup: Debian packages"
"$root/tools/install_deps.sh" --npm

release="$build/release"
headless=0
[ -n "${DISPLAY:-}" ] || headless=1
echo "== Configuring $release (release)"
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_TESTS=ON \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

targets="Tavix TVXIME Varnel TavixPDFViewer"
[ "$headless" -eq 0 ] || targets="$targets GtkEditor tavix_headless_run"
echo "== Building $targets ($jobs jobs)"
# shellcheck disable=SC2086
cmake --build "$release" -j "$jobs" --target $targets

echo "== Generating the default English data"
"$root/tools/build_data.sh"
data="$build/data"
dictionaries="$build/share/Tavix/Dictionaries"
mkdir -p "$dictionaries"
for f in USEnglish.dct USEnglish.vct USEnglish.bgm USEnglish.bgi; do
  [ -f "$data/$f" ] && ln -sf "$data/$f" "$dictionaries/$f"
done
# The topic companion reads its language folders (en_std) from here.
ln -sfn "$data" "$build/share/Tavix/Varnels"

tavix="$release/controller/Tavix"
tvxime="$release/inputmethod/TVXIME"

if [ "$headless" -eq 1 ]; then
  echo "== No display: the suite in a headless desktop with the GTK test editor"
  shot="$build/headless-run.png"
  rm -f "$shot"
  set -- "$release/tests/desktop/tavix_headless_run" --tavix "$tavix" --tvxime "$tvxime" \
    --editor "$release/tests/desktop/GtkEditor" --resources "$root/resources" --data "$data" \
    --screenshot "$shot"
  [ -z "${TAVIX_RUN_TEXT:-}" ] || set -- "$@" --text "$TAVIX_RUN_TEXT"
  exec "$root/tools/desktop_session.sh" --ibus -- "$@"
fi

# The input method, its selection and the main program, each step checked
# (tools/run_x11.sh).
TAVIX_RESOURCES="$root/resources" TAVIX_VARNEL_PROGRAM="$release/topics/Varnel" \
  TAVIX_PDF_VIEWER="$release/pdfreader/TavixPDFViewer" \
  XDG_DATA_DIRS="$build/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
  exec "$root/tools/run_x11.sh" --tavix "$tavix" --tvxime "$tvxime" --log "$build/tvxime.out"
