#!/bin/sh
# Starts the suite in the user's X11 session (the display path of
# tools/run.sh, on a built tree):
#   1. checks that the session's input-method daemon (IBus) answers;
#   2. starts the input method TVXIME and waits until it has registered its
#      engine ("ready" on its output), unless the daemon lists the engine
#      already (its installed component file), in which case the daemon
#      starts TVXIME when the engine is selected;
#   3. selects the engine for the session (ibus engine tavix);
#   4. runs the main program until the user quits it; then the input
#      method is ended, which gives the session's previous input source
#      back and removes its port.
# Each step that fails says which one and what to do, and the script exits
# with status 1 (2 for a bad argument); otherwise with the main program's
# status. SIGTERM and SIGINT end the main program and the input method.
#
#   tools/run_x11.sh --tavix PATH --tvxime PATH [--log FILE]
#
# FILE receives the input method's output (default: a temporary file).
# The main program gets its environment from the caller; TAVIX_TVXIME is set
# to the input method.
set -u

tavix=""
tvxime=""
log=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tavix) tavix=${2:-}; shift ;;
    --tvxime) tvxime=${2:-}; shift ;;
    --log) log=${2:-}; shift ;;
    *) echo "usage: run_x11.sh --tavix PATH --tvxime PATH [--log FILE]" >&2; exit 2 ;;
  esac
  shift
done
if [ ! -x "$tavix" ] || [ ! -x "$tvxime" ]; then
  echo "run_x11.sh: --tavix and --tvxime must name built programs" >&2
  exit 2
fi

# Seconds the input method has to register, and to end once asked.
readySeconds=15
endSeconds=3

fail() {
  echo "run_x11.sh: $*" >&2
  exit 1
}

if [ -z "${DISPLAY:-}" ]; then
  fail "no display (DISPLAY is not set): run this inside your X11 session"
fi

# 1. The daemon.
echo "== Checking the input-method daemon (IBus)"
command -v ibus >/dev/null 2>&1 ||
  fail "the ibus command is missing: install the ibus package (tools/install_deps.sh)"
if ! ibus list-engine >/dev/null 2>&1; then
  fail "no IBus daemon answers in this session: start it with 'ibus-daemon --xim --daemonize' (or enable IBus in your desktop's settings), then run this again"
fi

# 2. The input method. When the daemon lists our engine already (its
# component file is installed where the daemon reads component files),
# the daemon starts TVXIME itself once the engine is selected; else it is
# started here and registers its engine at run time.
imePid=""
tavixPid=""
byDaemon=0
if ibus list-engine --name-only 2>/dev/null | grep -qx tavix; then
  byDaemon=1
  echo "== The input method TVXIME is known to IBus: IBus starts it"
else
  echo "== Starting the input method TVXIME"
  if [ -z "$log" ]; then
    log=$(mktemp "${TMPDIR:-/tmp}/tvxime.XXXXXX") || fail "cannot make a temporary file"
  fi
  : >"$log" || fail "cannot write $log"
  "$tvxime" >"$log" 2>&1 &
  imePid=$!
fi

# Ends a process and waits for it, SIGKILL after the deadline.
endProcess() {
  pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  waited=0
  while kill -0 "$pid" 2>/dev/null; do
    # A child that has ended but is not collected yet counts as ended.
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
    [ "$state" = "Z" ] && break
    if [ "$waited" -ge $((endSeconds * 20)) ]; then
      echo "run_x11.sh: process $pid did not end on SIGTERM; killing it" >&2
      kill -KILL "$pid" 2>/dev/null
      break
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  wait "$pid" 2>/dev/null
  return 0
}

cleanUp() {
  [ -n "$tavixPid" ] && endProcess "$tavixPid"
  tavixPid=""
  [ -n "$imePid" ] && endProcess "$imePid"
  imePid=""
}
trap cleanUp EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

tries=0
until [ "$byDaemon" -eq 1 ] || grep -q "^ready" "$log" 2>/dev/null; do
  if ! kill -0 "$imePid" 2>/dev/null; then
    wait "$imePid"
    status=$?
    imePid=""
    echo "run_x11.sh: the input method ended with status $status before it registered; its output:" >&2
    sed 's/^/  /' "$log" >&2
    fail "check that IBus runs in this session (ibus engine) and that $tvxime is built"
  fi
  tries=$((tries + 1))
  [ "$tries" -le $((readySeconds * 10)) ] ||
    fail "the input method did not register with IBus within $readySeconds s (its output: $log)"
  sleep 0.1
done

# 3. The selection.
echo "== Selecting the input method (ibus engine tavix)"
# The tool's status also covers its setting of the engine's keyboard
# layout, which fails for the installed component's "default" layout (the
# session's own) although the engine is selected: the selection is read
# back instead.
out=$(ibus engine tavix 2>&1)
if [ "$(ibus engine 2>/dev/null)" != tavix ]; then
  echo "run_x11.sh: 'ibus engine tavix' failed${out:+: $out}" >&2
  fail "select \"Tavix\" in your input-method menu by hand, or run 'ibus engine tavix' to see why"
fi

# 4. The main program, in the background so that a signal reaches the trap.
echo "== Starting Tavix (quit it from its menu)"
TAVIX_TVXIME="$tvxime" "$tavix" &
tavixPid=$!
status=0
while :; do
  wait "$tavixPid"
  status=$?
  # A trapped signal ends `wait` early, with the program still there.
  kill -0 "$tavixPid" 2>/dev/null || break
done
tavixPid=""
if [ -n "$imePid" ]; then
  echo "== Tavix ended (status $status); ending the input method"
  endProcess "$imePid"
  imePid=""
fi
exit "$status"
