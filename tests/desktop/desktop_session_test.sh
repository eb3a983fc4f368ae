#!/bin/bash
# Tests of tools/desktop_session.sh: the command gets a working desktop and
# its exit status is the script's; once the script ends, by the command's
# end or by a signal, no process of its session is left (every process of a
# session carries TAVIX_DESKTOP_OWNER=<its folder>, helpers the buses
# started on demand included) and its folder is gone.
#
#   desktop_session_test.sh SESSION_SCRIPT
set -uo pipefail
session=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The pids of the processes of the session with this folder.
leftOf() {
    grep -lzxF "TAVIX_DESKTOP_OWNER=$1" /proc/[0-9]*/environ 2>/dev/null |
        sed -E 's|^/proc/([0-9]+)/environ$|\1|' | tr '\n' ' '
}

# Checks that nothing of the session whose folder the command wrote into
# $1 is left; $2 names the case.
checkGone() {
    local folder
    folder=$(head -n 1 "$1" 2>/dev/null)
    if [ -z "$folder" ]; then
        fail "$2: the command did not report its session"
        return
    fi
    local left
    left=$(leftOf "$folder")
    [ -z "$left" ] || fail "$2: processes of the session left: $left"
    [ ! -e "$folder" ] || fail "$2: the session folder $folder is left"
}

# The command: reports its session, checks the X server and both buses
# answer, starts a process of its own that it does not stop, and exits 3.
probe='echo "$TAVIX_DESKTOP_DIR" >"$1"
xdpyinfo >/dev/null || exit 10
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress >/dev/null || exit 11
[ "$2" = no ] || ibus address | grep -q . || exit 12
sleep 300 &
exit 3'
"$session" --verbose -- sh -c "$probe" probe "$work/plain" no 2>"$work/plain.log"
rc=$?
[ "$rc" -eq 3 ] || { fail "plain: exit status $rc, not the command's 3"; cat "$work/plain.log"; }
checkGone "$work/plain" plain
grep -q "started in [0-9]* ms" "$work/plain.log" || fail "plain: no start-up report"
sed -n 's/.*started in \([0-9]*\) ms.*/start-up: \1 ms/p' "$work/plain.log"

"$session" --ibus -- sh -c "$probe" probe "$work/ibus" yes
rc=$?
[ "$rc" -eq 3 ] || fail "ibus: exit status $rc, not the command's 3"
checkGone "$work/ibus" ibus

# With a sound server: the command's clients reach the session's own, whose
# default sink is a null sink, and two sessions side by side get a server
# each. A client that finds no server does not start one.
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
    soundProbe='echo "$TAVIX_DESKTOP_DIR" >"$1"
pactl info >"$1.info" || exit 10
grep -qx "Default Sink: session_null" "$1.info" || exit 11
pactl list short sinks | grep -q "module-null-sink" || exit 12
echo "$PULSE_SERVER" >>"$1"
[ "$2" = yes ] || read -r go <"$2"
exit 3'
    mkfifo "$work/sound-go"
    "$session" --sound -- sh -c "$soundProbe" probe "$work/sound1" "$work/sound-go" &
    soundPid=$!
    "$session" --sound --ibus -- sh -c "$soundProbe" probe "$work/sound2" yes
    rc=$?
    [ "$rc" -eq 3 ] || fail "sound: exit status $rc, not the command's 3"
    timeout 60 sh -c 'echo go >"$1"' go "$work/sound-go" || fail "sound: the first session did not start"
    wait "$soundPid"
    rc=$?
    [ "$rc" -eq 3 ] || fail "sound side by side: exit status $rc, not the command's 3"
    checkGone "$work/sound1" sound1
    checkGone "$work/sound2" sound2
    servers=$(tail -n 1 -q "$work/sound1" "$work/sound2" | sort -u | wc -l)
    [ "$servers" -eq 2 ] || fail "sound side by side: $servers servers for 2 sessions"
    "$session" -- sh -c 'pactl info >/dev/null 2>&1 && exit 4; exit 0' ||
        fail "no sound: a client found or started a sound server"
else
    echo "desktop_session: no PulseAudio, the sound sessions are not checked"
fi

# A command that cannot be started.
"$session" -- "$work/no-such-program" 2>/dev/null
rc=$?
[ "$rc" -eq 127 ] || fail "missing command: exit status $rc, not 127"

# Stopped by SIGTERM and by SIGINT while the command runs: the command
# tells through a fifo that it runs. (A background job of a script starts
# with SIGINT ignored, which a shell cannot undo; perl restores it, as for a
# script run from a terminal.)
for signal in TERM INT; do
    mkfifo "$work/running-$signal"
    perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die "cannot run $ARGV[0]\n"' -- "$session" --ibus -- sh -c 'echo "$TAVIX_DESKTOP_DIR" >"$1"; echo up >"$2"; exec sleep 300' \
        probe "$work/$signal" "$work/running-$signal" &
    pid=$!
    # Opening a pipe waits for its other end: bound that too, so that a
    # session that never starts fails the test instead of hanging it.
    up=$(timeout 60 head -n 1 "$work/running-$signal")
    if [ "$up" = up ]; then
        kill -"$signal" "$pid"
    else
        fail "$signal: the command did not start"
        kill -TERM "$pid"
    fi
    wait "$pid"
    rc=$?
    case $signal in TERM) want=143 ;; INT) want=130 ;; esac
    [ "$rc" -eq "$want" ] || fail "$signal: exit status $rc, not $want"
    checkGone "$work/$signal" "$signal"
done

# Sessions side by side get displays and buses of their own; each one's
# command holds it open until told through its fifo.
for i in 1 2 3; do
    mkfifo "$work/go$i"
    "$session" -- sh -c 'echo "$DISPLAY $DBUS_SESSION_BUS_ADDRESS" >"$1"; read -r go <"$2"' \
        probe "$work/side$i" "$work/go$i" &
    pids[$i]=$!
done
for i in 1 2 3; do timeout 60 sh -c 'echo go >"$1"' go "$work/go$i" || fail "side by side: session $i did not start"; done
for i in 1 2 3; do wait "${pids[$i]}" || fail "side by side: session $i failed"; done
distinct=$(cat "$work"/side? | cut -d' ' -f1 | sort -u | wc -l)
[ "$distinct" -eq 3 ] || fail "side by side: $distinct displays for 3 sessions"
distinct=$(cat "$work"/side? | cut -d' ' -f2 | sort -u | wc -l)
[ "$distinct" -eq 3 ] || fail "side by side: $distinct session buses for 3 sessions"

[ "$failures" -eq 0 ] && echo "desktop_session: all checks passed"
[ "$failures" -eq 0 ]
