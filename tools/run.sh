#!/bin/sh
# The main job: sets up, builds, installs and starts the suite with the
# default English data.
#   1. the missing Debian packages (npm included, to fetch the data sources;
#      not the test locale, which only the tests need),
#   2. the programs in a release tree ($TAVIX_BUILD_DIR/release, default
#      build/release, compiled through ccache), and for a machine without
#      a display the GTK test editor and the headless run,
#   3. the default English data (tools/build_data.sh, which builds its
#      generators in the same tree, into $TAVIX_BUILD_DIR/data),
#   4. the install (cmake --install) into a prefix: $TAVIX_BUILD_DIR/install
#      by default, /usr/local with --system: the programs in bin, their
#      resources, viewer page and data in share (each program finds them
#      from its own place), the desktop entries and the input method's IBus
#      component,
#   5. with a display (an X11 session): tools/run_x11.sh starts the
#      installed input method TVXIME, which registers itself with the
#      session's IBus daemon, selects it, and runs the installed Tavix until
#      the user quits it (each step checked, with what to do when one
#      fails). The user types in their own applications;
#      without a display: the same suite runs in a private headless desktop
#      (tools/desktop_session.sh --ibus) with the GTK test editor; a short
#      text is typed there as a user would, and what happened is printed,
#      with the path of a screenshot ($TAVIX_BUILD_DIR/headless-run.png).
#
#   tools/run.sh [--system]
#
# Root is needed only for the packages and for installing into /usr/local.
# Run with sudo from a user's session, the script builds as that user when
# the work tree is theirs (no root-owned files in it) and starts the suite
# as that user (SUDO_USER: their home, vocabulary, IBus and session bus),
# never as root. TAVIX_RUN_TEXT changes the text typed in the headless run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
jobs="${TAVIX_JOBS:-$(nproc)}"
system=0
for arg in "$@"; do
  case "$arg" in
    --system) system=1 ;;
    *) echo "usage: tools/run.sh [--system]" >&2; exit 2 ;;
  esac
done
prefix="$build/install"
[ "$system" -eq 0 ] || prefix=/usr/local

# The user the suite runs as: the one who called sudo, else whoever runs
# this. A root session of its own (no SUDO_USER) runs only the headless
# desktop.
user=""
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  user=$SUDO_USER
fi
headless=0
[ -n "${DISPLAY:-}" ] || headless=1
if [ "$(id -u)" -eq 0 ] && [ -z "$user" ] && [ "$headless" -eq 0 ]; then
  echo "run.sh: not starting the suite as root in an X11 session: run this from your own" >&2
  echo "  account, with sudo for the packages (sudo tools/run.sh)" >&2
  exit 1
fi

# Runs a command as the user (with their home and a plain environment plus
# the named session variables), or as is without one.
asUser() {
  if [ -z "$user" ]; then
    "$@"
    return
  fi
  home=$(getent passwd "$user" | cut -d: -f6)
  uid=$(id -u "$user")
  set -- HOME="$home" USER="$user" LOGNAME="$user" PATH="/usr/local/bin:/usr/bin:/bin" \
    TAVIX_BUILD_DIR="$build" TAVIX_JOBS="$jobs" "$@"
  for name in DISPLAY XAUTHORITY LANG LANGUAGE LC_ALL LC_MESSAGES TERM TAVIX_SPEECH \
    TAVIX_TESTER TAVIX_RUN_TEXT XDG_CURRENT_DESKTOP XDG_SESSION_TYPE GTK_IM_MODULE \
    QT_IM_MODULE XMODIFIERS; do
    eval "value=\${$name:-}"
    [ -z "$value" ] || set -- "$name=$value" "$@"
  done
  # The user's runtime folder and session bus (sudo drops both).
  if [ -d "/run/user/$uid" ]; then
    set -- XDG_RUNTIME_DIR="/run/user/$uid" "$@"
    if [ -S "/run/user/$uid/bus" ]; then
      set -- DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" "$@"
    elif [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
      set -- DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$@"
    fi
  fi
  runuser -u "$user" -- env -i "$@"
}

# Builds as the user when the work tree is theirs, so that nothing in it
# ends up owned by root; else as whoever runs this.
builder=""
if [ -n "$user" ] && [ "$(stat -c %U "$root")" = "$user" ]; then
  builder=$user
fi
asBuilder() {
  if [ -n "$builder" ]; then
    asUser "$@"
  else
    TAVIX_BUILD_DIR="$build" TAVIX_JOBS="$jobs" "$@"
  fi
}

echo "== Setup: Debian packages"
if [ "$(id -u)" -eq 0 ]; then
  "$root/tools/install_deps.sh" --npm
else
  echo "(not root: the packages are not checked; run with sudo to install missing ones)"
fi

release="$build/release"
echo "== Configuring $release (release)"
targets="Tavix TVXIME Varnel TavixPDFViewer Pentrel Zettrel"
[ "$headless" -eq 0 ] || targets="$targets GtkEditor tavix_headless_run"
# shellcheck disable=SC2016
asBuilder sh -c 'root=$1 && . "$1/tools/ccache_env.sh" && cmake -S "$1" -B "$2" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_TESTS=ON -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DTAVIX_DATA_DIR="$3" >/dev/null &&
  echo "== Building $4 ($5 jobs)" && cmake --build "$2" -j "$5" --target $4' \
  run.sh "$root" "$release" "$build/data" "$targets" "$jobs"

echo "== Generating the default English data"
asBuilder "$root/tools/build_data.sh"
data="$build/data"

echo "== Installing into $prefix"
if [ "$system" -eq 1 ]; then
  cmake --install "$release" --prefix "$prefix" >/dev/null
else
  asBuilder cmake --install "$release" --prefix "$prefix" >/dev/null
fi
tavix="$prefix/bin/Tavix"
tvxime="$prefix/bin/TVXIME"
# What the run writes (the input method's output, the screenshot) goes to
# the build folder, or to a temporary folder of the user's when the build
# folder is not theirs.
out="$build"
if [ -n "$user" ] && [ -z "$builder" ]; then
  out=$(asUser mktemp -d "/tmp/tavix-run.XXXXXX")
fi

if [ "$headless" -eq 1 ]; then
  echo "== No display: the suite in a headless desktop with the GTK test editor"
  shot="$out/headless-run.png"
  rm -f "$shot"
  set -- "$release/tests/desktop/tavix_headless_run" --tavix "$tavix" --tvxime "$tvxime" \
    --editor "$release/tests/desktop/GtkEditor" --resources "$prefix/share/tavix" --data "$data" \
    --screenshot "$shot"
  [ -z "${TAVIX_RUN_TEXT:-}" ] || set -- "$@" --text "$TAVIX_RUN_TEXT"
  asUser "$root/tools/desktop_session.sh" --ibus -- "$@"
  exit $?
fi

# The input method, its selection and the main program, each step checked
# (tools/run_x11.sh), as the user.
asUser "$root/tools/run_x11.sh" --tavix "$tavix" --tvxime "$tvxime" --log "$out/tvxime.out"
