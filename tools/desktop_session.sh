#!/bin/bash
# Runs one command inside a private, headless X11 desktop and takes the
# desktop down again when the command ends.
#
#   tools/desktop_session.sh [--ibus] [--sound] [--verbose] [--] COMMAND [ARG...]
#
#   --ibus     also starts an input-method daemon (IBus) and points GTK and
#              Qt at it; without it they use no input method
#   --sound    also starts a sound server (PulseAudio) of the session's own
#              whose default sink is a null sink: what the programs play
#              can be recorded from its monitor ("@DEFAULT_MONITOR@");
#              without it they find no sound server
#   --verbose  reports on standard error the display, the pid of every
#              process started and the time the desktop took to start
#
# The desktop, started in this order and stopped in the reverse one:
#   1. an X server (Xvfb) on a display it picks itself, 1280x800, 24 bits;
#   2. a D-Bus session bus;
#   3. the accessibility bus launcher, which brings up the accessibility bus
#      (AT-SPI) that GTK and Qt applications register with;
#   4. with --ibus, the IBus daemon without panel, emoji extension, settings
#      store or cache;
#   5. with --sound, a PulseAudio daemon in the foreground with no modules
#      but a null sink and its socket in the session's runtime folder, which
#      never exits idle; ready once `pactl info` answers on that socket.
# Each step waits for its readiness event (the display number the server
# writes, the bus address line, the bus name appearing on the session bus),
# each with a bounded deadline. Every run gets fresh runtime, config and
# cache folders in a temp folder (removed at the end) and settings kept in
# memory, so runs side by side share nothing.
#
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, the XDG folders and
# TAVIX_DESKTOP_DIR (the session's temp folder), with accessibility forced on
# for GTK and Qt; with --sound also PULSE_SERVER (the daemon's socket).
# Clients never start a sound server of their own (autospawn off in the
# session's client configuration). The exit status is the command's; 125 when the desktop
# could not be started. SIGTERM or SIGINT stop the command (SIGTERM) and the
# desktop; no process of the session is left behind, including the helpers
# the buses started on demand.
set -uo pipefail

usage() {
    echo "usage: desktop_session.sh [--ibus] [--sound] [--verbose] [--] COMMAND [ARG...]" >&2
    exit 125
}

withIbus=0
withSound=0
verbose=0
while [ $# -gt 0 ]; do
    case "$1" in
        --ibus) withIbus=1 ;;
        --sound) withSound=1 ;;
        --verbose) verbose=1 ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
    shift
done
[ $# -gt 0 ] || usage

# Seconds each service has to report ready, and a stopped process to exit
# before it is killed.
readyDeadline=20
stopDeadline=5

say() {
    [ "$verbose" -eq 1 ] && echo "desktop_session: $*" >&2
    return 0
}
fail() {
    echo "desktop_session: $*" >&2
}
nowMs() {
    local t
    t=$(date +%s%N)
    echo $((t / 1000000))
}

startMs=$(nowMs)
session=$(mktemp -d "${TMPDIR:-/tmp}/tavix-desktop.XXXXXX") || exit 125

# The processes started, in start order: "name:pid" entries.
started=()
commandPid=""
stopping=0

# Stops one of our children: SIGTERM, then SIGKILL when it has not exited
# within the deadline. A watchdog subshell keeps the deadline, so that
# `wait` returns on the exit itself; it waits in the shell's own `read` on a
# fifo nobody writes, so that stopping it leaves no sleeping child behind.
stopPid() {
    local pid=$1 watchdog rc
    kill -TERM "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return; }
    (
        exec 6<>"$session/never"
        read -r -t "$stopDeadline" -u 6
        kill -KILL "$pid" 2>/dev/null
    ) &
    watchdog=$!
    # A further signal ends `wait` early; the watchdog still has the deadline.
    while :; do
        wait "$pid" 2>/dev/null
        rc=$?
        kill -0 "$pid" 2>/dev/null || break
    done
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    return "$rc"
}

# Every process started here carries TAVIX_DESKTOP_OWNER=<session folder>
# in its environment, and so does everything they start, including the
# helpers the buses activate (which are not our children). This script and
# its own pipelines do not. The pids of those still running:
sessionPids() {
    grep -lzxF "TAVIX_DESKTOP_OWNER=$session" /proc/[0-9]*/environ 2>/dev/null |
        sed -E 's|^/proc/([0-9]+)/environ$|\1|'
}

teardown() {
    [ "$stopping" -eq 1 ] && return
    stopping=1
    # Further signals wait for the teardown (ignoring them would also make
    # the watchdogs ignore theirs).
    trap ':' TERM INT
    [ -n "$commandPid" ] && stopPid "$commandPid"
    local i entry
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        entry=${started[$i]}
        stopPid "${entry#*:}"
        say "stopped ${entry%%:*} at $(($(nowMs) - startMs)) ms"
    done
    # What the buses started on demand ends with its bus, but not at once:
    # end the rest (our own children are all reaped by now).
    local left pid
    left=$(sessionPids)
    if [ -n "$left" ]; then
        say "stopping helpers left by the buses: $(echo $left)"
        for pid in $left; do kill -TERM "$pid" 2>/dev/null; done
        local deadline=$(($(nowMs) + stopDeadline * 1000))
        while [ -n "$(sessionPids)" ] && [ "$(nowMs)" -lt "$deadline" ]; do
            sleep 0.02
        done
        for pid in $(sessionPids); do kill -KILL "$pid" 2>/dev/null; done
    fi
    rm -rf "$session"
}

# A signal is acted on once the wait it interrupts returns: what the script
# waits on (the command, or a readiness check) is stopped, and the teardown
# runs on the script's exit, outside the signal's trap.
caught=""
onSignal() {
    caught=$1
}
exitIfCaught() {
    if [ -n "$caught" ]; then
        say "stopping on signal $caught"
        exit $((128 + caught))
    fi
}
trap teardown EXIT
trap 'onSignal 15' TERM
trap 'onSignal 2' INT

# Waits for a child to exit and returns its exit status. A signal ends the
# wait: the child is stopped (SIGTERM, then SIGKILL after the deadline) and
# its status returned.
waitChild() {
    local pid=$1 rc
    while :; do
        wait "$pid"
        rc=$?
        # A trapped signal ends `wait` early, with the child still there.
        kill -0 "$pid" 2>/dev/null || return "$rc"
        if [ -n "$caught" ]; then
            stopPid "$pid"
            return $((128 + caught))
        fi
    done
}

# Waits until a name is owned on the session bus (gdbus follows the bus's
# name-owner signal); false after the deadline.
waitForName() {
    gdbus wait --session --timeout "$readyDeadline" "$1" &
    waitChild $!
}

mkdir -m 700 "$session/run" "$session/config" "$session/cache" || exit 125
mkfifo "$session/never" || exit 125
export XDG_RUNTIME_DIR="$session/run"
export XDG_CONFIG_HOME="$session/config"
export XDG_CACHE_HOME="$session/cache"
export GSETTINGS_BACKEND=memory
export TAVIX_DESKTOP_DIR="$session"
# Nothing of the desktop this script may have been started from.
unset WAYLAND_DISPLAY SESSION_MANAGER XAUTHORITY AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS \
    IBUS_ADDRESS XMODIFIERS QT_IM_MODULE GTK_IM_MODULE \
    PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_COOKIE PULSE_RUNTIME_PATH PULSE_STATE_PATH
# Sound clients find the session's own server or none; they never start one.
mkdir -m 700 "$session/config/pulse" || exit 125
echo "autospawn = no" >"$session/config/pulse/client.conf"
export XDG_SESSION_TYPE=x11 GDK_BACKEND=x11 QT_QPA_PLATFORM=xcb

# Reads one line that a starting process writes into a fifo, in `line`;
# false when the process closed it without a line or the deadline passed.
# The fifo is opened for reading before the writer is started (in the
# background, as fd 5), so a writer that dies closes it and the read ends.
readReady() {
    line=""
    IFS= read -r -t "$readyDeadline" line <&5 && [ -n "$line" ]
}

# 1. The X server. It writes the number of the free display it took.
mkfifo "$session/xready" || exit 125
TAVIX_DESKTOP_OWNER=$session Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
    3>"$session/xready" >"$session/xvfb.log" 2>&1 &
started+=("Xvfb:$!")
exec 5<"$session/xready"
if ! readReady; then
    exitIfCaught
    fail "the X server did not start:"
    cat "$session/xvfb.log" >&2
    exit 125
fi
exec 5<&-
export DISPLAY=":$line"

# 2. The session bus; it prints its address when it listens. The services it
# activates inherit the environment set up so far.
mkfifo "$session/busready" || exit 125
TAVIX_DESKTOP_OWNER=$session dbus-daemon --session --nofork --print-address=1 \
    --address="unix:path=$session/run/bus" >"$session/busready" 2>"$session/dbus.log" &
started+=("dbus-daemon:$!")
exec 5<"$session/busready"
if ! readReady; then
    exitIfCaught
    fail "the session bus did not start:"
    cat "$session/dbus.log" >&2
    exit 125
fi
# The bus writes nothing more; its output stays open to the fifo, which is
# removed with the folder.
exec 5<&-
export DBUS_SESSION_BUS_ADDRESS="$line"

# Accessibility on for every toolkit: GTK 3 loads its bridge unless
# NO_AT_BRIDGE=1; Qt 6 registers only with this variable (it ignores
# QT_ACCESSIBILITY).
export NO_AT_BRIDGE=0
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1

# 3. The accessibility bus. The launcher owns org.a11y.Bus once it has
# started the accessibility bus and can hand out its address.
TAVIX_DESKTOP_OWNER=$session /usr/libexec/at-spi-bus-launcher --launch-immediately \
    >"$session/atspi.log" 2>&1 &
started+=("at-spi-bus-launcher:$!")
if ! waitForName org.a11y.Bus; then
    exitIfCaught
    fail "the accessibility bus did not start:"
    cat "$session/atspi.log" >&2
    exit 125
fi

# 4. The input-method daemon.
if [ "$withIbus" -eq 1 ]; then
    TAVIX_DESKTOP_OWNER=$session ibus-daemon --panel=disable --emoji-extension=disable \
        --config=disable --cache=none >"$session/ibus.log" 2>&1 &
    started+=("ibus-daemon:$!")
    if ! waitForName org.freedesktop.IBus; then
        exitIfCaught
        fail "the input-method daemon did not start:"
        cat "$session/ibus.log" >&2
        exit 125
    fi
    export GTK_IM_MODULE=ibus QT_IM_MODULE=ibus XMODIFIERS=@im=ibus
else
    # GTK would use IBus whenever its module is installed, even without a
    # daemon; the simple context composes dead keys without any.
    export GTK_IM_MODULE=gtk-im-context-simple QT_IM_MODULE=compose
fi

# 5. The sound server. It has no readiness line of its own: it is ready when
# a client gets its server information over the socket.
if [ "$withSound" -eq 1 ] && ! command -v pulseaudio >/dev/null; then
    # The programs run as without --sound; what listens for them finds no
    # server and says so.
    fail "no sound server installed (pulseaudio); the session has no sound"
elif [ "$withSound" -eq 1 ]; then
    export PULSE_RUNTIME_PATH="$session/run/pulse" PULSE_STATE_PATH="$session/pulse-state"
    mkdir -m 700 "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" || exit 125
    socket="$PULSE_RUNTIME_PATH/native"
    TAVIX_DESKTOP_OWNER=$session pulseaudio --daemonize=no --system=no --use-pid-file=no \
        --exit-idle-time=-1 --disallow-exit --realtime=no --high-priority=no --log-target=stderr \
        -n -L "module-null-sink sink_name=session_null" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        >"$session/pulseaudio.log" 2>&1 &
    soundPid=$!
    started+=("pulseaudio:$soundPid")
    export PULSE_SERVER="unix:$socket"
    soundDeadline=$(($(nowMs) + readyDeadline * 1000))
    until pactl info >/dev/null 2>&1; do
        exitIfCaught
        if ! kill -0 "$soundPid" 2>/dev/null || [ "$(nowMs)" -ge "$soundDeadline" ]; then
            fail "the sound server did not start:"
            cat "$session/pulseaudio.log" >&2
            exit 125
        fi
        sleep 0.02
    done
    pactl set-default-sink session_null || exit 125
fi

exitIfCaught
say "display $DISPLAY, ${started[*]}, started in $(($(nowMs) - startMs)) ms"

# A background command would read /dev/null; it gets ours.
TAVIX_DESKTOP_OWNER=$session "$@" <&0 &
commandPid=$!
waitChild "$commandPid"
status=$?
commandPid=""
exitIfCaught
exit "$status"
