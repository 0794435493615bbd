# Children that end when the command that started them is asked to stop (a
# Ctrl-C, SIGINT, SIGTERM, or SIGHUP when its terminal closes), nothing of
# them left running and nothing left in the temporary folder. The test
# command, the run command and the Windows runner (cmake/wine-run.sh) use it.
#
# A background job of a non-interactive bash ignores SIGINT, and so does all
# that it starts (ctest, make, Wine): a Ctrl-C would leave them running. So
# each child runs in a process group of its own, with the signals as usual,
# and the command's trap ends the whole group. Every process the command
# starts carries its mark in its environment (QUELMO_RUN_MARKS, a list that
# each command adds its own mark to), so that what left its group (an Xvfb
# in a session of its own, a Wine server, a command run by a test) is found
# too.
#
# Source it, then:
#   quelmo_mark_run NAME       gives this command and all it starts a mark
#   quelmo_catch_signals       SIGINT, SIGTERM and SIGHUP set QUELMO_INTERRUPTED
#                              (INT, TERM or HUP) instead of ending the command
#                              at once; once a SIGHUP is seen, what it prints
#                              to a terminal (which has gone) goes nowhere
#   quelmo_own_tmpdir NAME     a temporary folder of the command's own as
#                              TMPDIR, for all it starts (Wine's wine-*
#                              folders, Chromium's profiles, the tests'
#                              folders); quelmo_remove_own_tmpdir removes it
#   quelmo_spawn COMMAND...    starts COMMAND (also a shell function) in the
#                              background in a group of its own; its pid,
#                              which is the group's id, is QUELMO_SPAWNED
#   quelmo_wait PID [STOPPER] [EACH]
#                              waits for a child and returns its exit code;
#                              when the command is interrupted meanwhile,
#                              calls STOPPER PID once (by default
#                              quelmo_stop_all) and waits on. EACH, when
#                              given, runs at every look (twice a second)
#                              and once more when the child has ended, until
#                              the command is interrupted (to follow the
#                              child's output, say). The one loop that
#                              watches a child.
#   quelmo_stop_politely PID   STOPPER for a child that closes what it runs
#                              itself: SIGTERM to it alone first, then
#                              quelmo_stop_all
#   quelmo_stop_group PID [polite]  ends a spawned child: SIGTERM to the
#                              whole group (to the leader alone with polite,
#                              whose own trap then ends the rest), then SIGKILL
#                              to what is left after QUELMO_STOP_SECONDS
#   quelmo_stop_all            quelmo_stop_group for every spawned child
#   quelmo_sweep               ends every process that carries this command's
#                              mark (SIGTERM, then SIGKILL a second later)
#   quelmo_marked              prints the pids of those processes
#   quelmo_interrupted WHO WHAT  after an interrupted step: says "WHO:
#                              interrupted (SIGx) WHAT" and exits with 130,
#                              143 or 129 (the EXIT trap then cleans up);
#                              nothing when the command was not interrupted
#   quelmo_stop_wine           ends every Wine process of WINEPREFIX and waits
#                              for its server to go
#   quelmo_tidy_builds DIR...  removes what builds stopped half-way leave
#
# The times: a program that the Windows runner runs is asked to close for
# QUELMO_CLOSE_SECONDS, and a command waits QUELMO_STOP_SECONDS (a few more)
# for a child before it kills what is left.
QUELMO_CLOSE_SECONDS=${QUELMO_CLOSE_SECONDS:-8}
QUELMO_STOP_SECONDS=$((QUELMO_CLOSE_SECONDS + 5))
export QUELMO_CLOSE_SECONDS

QUELMO_CHILDREN=()
QUELMO_INTERRUPTED=

quelmo_mark_run() {
  QUELMO_MARK=$1-$$-$RANDOM$RANDOM
  export QUELMO_RUN_MARKS="${QUELMO_RUN_MARKS:+$QUELMO_RUN_MARKS }$QUELMO_MARK"
}

quelmo_catch_signals() {
  trap 'QUELMO_INTERRUPTED=${QUELMO_INTERRUPTED:-INT}' INT
  trap 'QUELMO_INTERRUPTED=${QUELMO_INTERRUPTED:-TERM}' TERM
  trap 'QUELMO_INTERRUPTED=${QUELMO_INTERRUPTED:-HUP}' HUP
}

# After SIGHUP: output to a terminal goes nowhere from now on (a write to a
# terminal that has closed fails, and would end a script run with set -e
# before it has cleaned up). Called as soon as the signal is seen, outside
# the trap (a trap only sets QUELMO_INTERRUPTED: bash was seen to abort
# when a trap started a process while the shell waited for one).
quelmo_hung_up() {
  [ "$QUELMO_INTERRUPTED" = HUP ] || return 0
  local fd self=$BASHPID
  for fd in 1 2; do
    case $(readlink "/proc/$self/fd/$fd" 2>/dev/null) in
      /dev/pts/* | /dev/tty*) eval "exec $fd>/dev/null" ;;
    esac
  done
}

# The exit code of a command ended by QUELMO_INTERRUPTED: 130, 143 or 129.
quelmo_interrupted_code() {
  case $QUELMO_INTERRUPTED in
    TERM) echo 143 ;;
    HUP) echo 129 ;;
    *) echo 130 ;;
  esac
}

quelmo_interrupted() {
  [ -n "$QUELMO_INTERRUPTED" ] || return 0
  trap '' INT TERM HUP
  quelmo_hung_up
  echo "$1: interrupted (SIG$QUELMO_INTERRUPTED)${2:+ $2}" >&2 || true
  exit "$(quelmo_interrupted_code)"
}

quelmo_own_tmpdir() {
  QUELMO_OWN_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-$1.XXXXXX") || return 1
  export TMPDIR=$QUELMO_OWN_TMP
}
quelmo_remove_own_tmpdir() {
  [ -z "${QUELMO_OWN_TMP:-}" ] || rm -rf "$QUELMO_OWN_TMP"
}

# quelmo_tidy_builds DIR...: what a build stopped half-way leaves in its
# build folders and no later build removes: CMake's files that it writes
# beside their final names (NAME.tmpXXXXX), ar's half-made archives
# (stXXXXXX) and make's progress records. (make itself removes a target it
# was making.)
quelmo_tidy_builds() {
  local dir
  for dir; do
    [ -d "$dir" ] || continue
    find "$dir" -regextype posix-extended -path '*/wineprefix*' -prune \
      -o \( -path '*/CMakeFiles/Progress' -prune -exec rm -rf {} + \) \
      -o -type f \( -regex '.*\.tmp[0-9a-f]{5}' -o -regex '.*/st[A-Za-z0-9]{6}' \) -exec rm -f {} + 2>/dev/null
  done
  return 0
}

quelmo_stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
}

quelmo_spawn() {
  # Job control only while forking: the child gets a group of its own, and
  # with it SIGINT as usual.
  set -m
  "$@" &
  QUELMO_SPAWNED=$!
  set +m
  QUELMO_CHILDREN+=("$QUELMO_SPAWNED")
}

# A group is certainly ours while its leader is still our child (a pid is not
# given again while it leads a group); once the leader has gone, only those
# of its processes that carry our mark are.
quelmo_leads() { [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]; }
quelmo_marked_in_group() {
  local pid pgid
  ps -e -o pid=,pgid= 2>/dev/null | while read -r pid pgid; do
    [ "$pgid" = "$1" ] && quelmo_is_marked "$pid" && echo "$pid"
  done
}
quelmo_is_marked() {
  [ -n "${QUELMO_MARK:-}" ] &&
    grep -qsza -E "^QUELMO_RUN_MARKS=(.* )?$QUELMO_MARK( .*)?\$" "/proc/$1/environ"
}
# quelmo_signal_group SIGNAL PGID
quelmo_signal_group() {
  local pids
  if quelmo_leads "$2"; then
    kill "-$1" -- "-$2" 2>/dev/null
  else
    pids=$(quelmo_marked_in_group "$2")
    [ -z "$pids" ] || kill "-$1" $pids 2>/dev/null
  fi
  return 0
}
quelmo_group_alive() { quelmo_leads "$1" || [ -n "$(quelmo_marked_in_group "$1")" ]; }

quelmo_stop_group() {
  local pid=$1 polite=${2:-} waited=0 limit=$((QUELMO_STOP_SECONDS * 10))
  if [ -n "$polite" ] && quelmo_leads "$pid"; then
    kill -TERM "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt "$limit" ]; do
      sleep 0.1; waited=$((waited + 1))
    done
  fi
  quelmo_signal_group TERM "$pid"
  while quelmo_group_alive "$pid" && [ "$waited" -lt "$limit" ]; do
    sleep 0.1; waited=$((waited + 1))
  done
  quelmo_signal_group KILL "$pid"
}

quelmo_stop_all() {
  local pid
  for pid in "${QUELMO_CHILDREN[@]}"; do quelmo_signal_group TERM "$pid"; done
  for pid in "${QUELMO_CHILDREN[@]}"; do quelmo_stop_group "$pid"; done
}

# The one loop that watches a child: it looks every half second whether the
# child has ended, waiting in between with a read that times out on a pipe
# that never has data (no process started for it). A trapped signal runs its
# trap at once, also during the read. (A bare `wait` for the child would run
# the trap only once the child has ended; a `wait -n` beside a timer child
# was seen to hang on that timer after a signal.)
exec {QUELMO_TICK_FD}<> <(:)

quelmo_stop_politely() {
  quelmo_stop_group "$1" polite
  quelmo_stop_all
}

quelmo_wait() {
  local pid=$1 stopper=${2:-quelmo_stop_all} each=${3:-} code=0 stopped=
  while kill -0 "$pid" 2>/dev/null; do
    if [ -n "$QUELMO_INTERRUPTED" ] && [ -z "$stopped" ]; then
      stopped=1
      quelmo_hung_up
      "$stopper" "$pid"
      continue
    fi
    [ -z "$each" ] || [ -n "$QUELMO_INTERRUPTED" ] || "$each"
    read -r -t 0.5 -u "$QUELMO_TICK_FD" _ 2>/dev/null
  done
  [ -z "$each" ] || [ -n "$QUELMO_INTERRUPTED" ] || "$each"
  wait "$pid" || code=$?
  quelmo_hung_up
  [ -z "$QUELMO_INTERRUPTED" ] || quelmo_signal_group TERM "$pid"
  return "$code"
}

quelmo_marked() {
  [ -n "${QUELMO_MARK:-}" ] || return 0
  local files file pid self=$BASHPID
  # NUL-separated environment entries: the mark as one word of
  # QUELMO_RUN_MARKS.
  files=$(grep -lsza -E "^QUELMO_RUN_MARKS=(.* )?$QUELMO_MARK( .*)?\$" /proc/[0-9]*/environ 2>/dev/null)
  for file in $files; do
    pid=${file#/proc/} pid=${pid%/environ}
    [ "$pid" = "$$" ] || [ "$pid" = "$self" ] || ! kill -0 "$pid" 2>/dev/null || echo "$pid"
  done
}

quelmo_sweep() {
  local pids
  pids=$(quelmo_marked)
  [ -n "$pids" ] || return 0
  kill -TERM $pids 2>/dev/null
  sleep 1
  pids=$(quelmo_marked)
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
  return 0
}
