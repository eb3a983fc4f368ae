#!/bin/bash
# The run command's X11 path (tools/run_x11.sh) in a headless session with
# IBus: the input method registers and is selected, the main program runs
# with the engine listed, and once it ends the input method has ended too,
# its port removed and its engine gone; a missing daemon and an input
# method that cannot start are reported as such, with a failure status.
#
#   run_x11_test.sh SESSION_SCRIPT RUN_X11 TVXIME
set -u
session=$1
runX11=$2
tvxime=$3

if [ -z "${TAVIX_DESKTOP_DIR:-}" ]; then
    exec "$session" --ibus -- "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/run-x11-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
export TAVIX_PORT_DIR="$work/ports"
mkdir -m 700 "$TAVIX_PORT_DIR"
failures=0
check() {
    if eval "$2"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        failures=$((failures + 1))
    fi
}

# A stand-in for the main program: notes whether the engine is there (the
# daemon's tool selects only an engine it knows) and the input method
# alive, then ends with a status of its own.
cat >"$work/tavix" <<STUB
#!/bin/sh
ibus engine tavix && echo listed >"$work/seen"
pid=\$(sed -n 's/^ready //p' "$work/tvxime.out")
kill -0 "\$pid" && echo "alive \$pid" >>"$work/seen"
exit 7
STUB
chmod +x "$work/tavix"

"$runX11" --tavix "$work/tavix" --tvxime "$tvxime" --log "$work/tvxime.out" >"$work/out" 2>&1
status=$?
cat "$work/out"
imePid=$(sed -n 's/^ready //p' "$work/tvxime.out")
check "the main program's status is the script's" '[ "$status" -eq 7 ]'
check "the engine was selected and the main program started" \
    'grep -q "== Starting Tavix" "$work/out"'
check "the main program saw the engine listed and the input method alive" \
    '[ "$(cat "$work/seen" 2>/dev/null)" = "$(printf "listed\nalive %s" "$imePid")" ]'
check "the input method has ended" '[ -n "$imePid" ] && ! kill -0 "$imePid" 2>/dev/null'
check "its port is gone" '[ -z "$(ls -A "$TAVIX_PORT_DIR" | grep IMClient)" ]'
check "its engine is gone" '! ibus engine tavix >/dev/null 2>&1'

# An input method that ends at once.
"$runX11" --tavix "$work/tavix" --tvxime /bin/false --log "$work/false.out" >"$work/out" 2>&1
status=$?
check "an input method that cannot start fails the script" '[ "$status" -eq 1 ]'
check "and says so" 'grep -q "ended with status 1 before it registered" "$work/out"'

# No daemon.
IBUS_ADDRESS="unix:path=$work/nobody" "$runX11" --tavix "$work/tavix" --tvxime "$tvxime" \
    --log "$work/none.out" >"$work/out" 2>&1
status=$?
check "no daemon fails the script" '[ "$status" -eq 1 ]'
check "and says what to do" 'grep -q "no IBus daemon answers" "$work/out"'
check "without starting the input method" '[ ! -s "$work/none.out" ]'

[ "$failures" -eq 0 ]
