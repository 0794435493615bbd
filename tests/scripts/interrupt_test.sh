#!/usr/bin/env bash
# Ctrl-C to the test command and to the run command, as a terminal sends it
# (SIGINT to the command's whole process group), once the program or a test
# runs under Wine, one row each. Each must end (within a minute: a command
# that goes on fails here), exit non-zero saying it was interrupted, and
# leave nothing: no process of its session or carrying its mark (a display
# in a session of its own, a Wine server), no file of ours in its
# temporary folder (a display's fifo, an output file), no half-copied
# prefix. The unattended run's program is closed as a window close would
# close it: exit code 4, the earlier file at its path kept.
#
# The test command runs with --only on two end-to-end tests, so that it
# builds both forms (already built) and starts both forms' suites, as the
# whole command does, without running all of them. The test command runs
# this last, when nothing else uses the build folders.
# Usage: tests/scripts/interrupt_test.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-interrupt-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Each row: NAME;what shows the run is under way (a pattern of a process's
# command line: Wine's process of the program names the program first, where
# the scripts that start it name it after themselves);the seconds a person
# takes from there to press Ctrl-C;the command (in $root; OUT is a file for
# the run's JSON).
#
# The unattended run is interrupted once it has read the machine's facts
# (a second or two): closed while WMI answers its first questions, Wine's
# process of the program is sometimes killed by a SIGSEGV of Wine's own as it
# ends (about one time in ten here; no Windows exception is raised, so the
# program never sees it). The run ends some twenty seconds later, so six
# seconds still interrupt it.
rows=(
  "test_command_during_both_windows_suites;^[^ ]*e2e_(about|shell)\\.exe;2;bash scripts/test.sh --only ^(e2e_about|e2e_shell)\$"
  "run_command_unattended;^[^ ]*quelmo-eval\\.exe;6;bash scripts/run.sh --json OUT"
  "run_command_on_a_private_display;^[^ ]*quelmo-eval\\.exe;2;bash scripts/run.sh"
)

failed=0
for i in "${!rows[@]}"; do
  IFS=';' read -r name running pause command <<<"${rows[$i]}"
  dir=$tmp/$i
  mkdir -p "$dir/tmp"
  echo "an earlier file" >"$dir/out.json"
  read -r -a argv <<<"${command//OUT/$dir/out.json}"
  # The run command in a prefix of the test's own; the test command's tests
  # have theirs.
  own_prefix=()
  [ "${argv[1]}" != scripts/run.sh ] || own_prefix=(WINEPREFIX="$dir/prefix")
  mark=interrupt-test-$$-$i-$RANDOM
  # As a terminal starts a command: SIGINT as usual, in a process group (and
  # session) of its own, which is what Ctrl-C signals. (A background job of
  # this script would ignore SIGINT, and so would all of this script if it
  # was started ignoring it, as a background job of another script is: a
  # shell cannot undo that, so Python does.)
  (
    cd "$root" &&
      exec /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' env TMPDIR="$dir/tmp" "${own_prefix[@]}" QUELMO_RUN_MARKS="$mark" "${argv[@]}"
  ) >"$dir/log" 2>&1 </dev/null &
  leader=$!
  problems=()
  seen=
  for ((waited = 0; waited < 3000; waited++)); do
    kill -0 "$leader" 2>/dev/null || break
    if ps -o args= -s "$leader" 2>/dev/null | grep -qE "$running"; then seen=1; break; fi
    sleep 0.1
  done
  [ -n "$seen" ] || problems+=("it never got as far as running under Wine")
  # A moment more, as a person would take to press Ctrl-C.
  sleep "$pause"
  kill -INT -- "-$leader" 2>/dev/null
  start=$(date +%s)
  for ((waited = 0; waited < 600; waited++)); do
    kill -0 "$leader" 2>/dev/null || break
    # What still runs five seconds on, shown should it fail.
    [ "$waited" != 50 ] || ps -o pid=,pgid=,stat=,args= -s "$leader" >"$dir/running-after-5s" 2>/dev/null
    sleep 0.1
  done
  if kill -0 "$leader" 2>/dev/null; then
    problems+=("it was still running a minute after Ctrl-C")
    kill -KILL -- "-$leader" 2>/dev/null
  fi
  wait "$leader"
  code=$?
  took=$(($(date +%s) - start))
  [ "$code" -ne 0 ] || problems+=("it exited with 0")
  grep -qi interrupted "$dir/log" || problems+=("it did not say it was interrupted")
  # (A process that has ended and waits only to be reaped is not running.)
  left=$(ps -o pid=,stat=,args= -s "$leader" 2>/dev/null | awk '$2 !~ /^Z/')
  marked=$(grep -lsza -E "^QUELMO_RUN_MARKS=(.* )?$mark( .*)?\$" /proc/[0-9]*/environ 2>/dev/null |
    sed 's|^/proc/\([0-9]*\)/environ$|\1|' | while read -r pid; do ps -o pid=,args= -p "$pid"; done)
  [ -z "$left$marked" ] || problems+=("processes of its are left: $(sort -u <<<"$left"$'\n'"$marked" | head -n 5 | tr '\n' ';')")
  # Wine keeps its server's folder (wine-*) in TMPDIR, as in /tmp; anything else is ours.
  debris=$(cd "$dir/tmp" && ls -A | grep -v '^wine-')
  [ -z "$debris" ] || problems+=("left in its temporary folder: $(head -n 3 <<<"$debris" | tr '\n' ' ')")
  copying=$(ls -d "$dir"/*.copying "$root"/build/win32/wineprefixes/*.copying "$root"/build/win64/wineprefixes/*.copying 2>/dev/null)
  [ -z "$copying" ] || problems+=("a half-copied prefix is left: $copying")
  case $name in
    run_command_unattended)
      grep -q "exited with code 4" "$dir/log" || problems+=("the program was not ended as a window close ends it (exit code 4)")
      [ "$(cat "$dir/out.json")" = "an earlier file" ] || problems+=("the earlier file at its path was not kept")
      ;;
  esac
  if [ "${#problems[@]}" = 0 ]; then
    echo "ok: $name: ended $took s after Ctrl-C with exit code $code, nothing left: $(grep -i interrupted "$dir/log" | tail -n 1)"
  else
    failed=1
    echo "FAILED: $name (exit code $code, $took s after Ctrl-C):"
    printf '  %s\n' "${problems[@]}"
    tail -n 30 "$dir/log" | sed 's/^/    /'
    if [ -s "$dir/running-after-5s" ]; then
      echo "  still running five seconds after Ctrl-C:"
      cut -c1-160 "$dir/running-after-5s" | sed 's/^/    /'
    fi
  fi
done
[ "$failed" = 0 ] && echo "interrupt: all ${#rows[@]} commands stop when asked and leave nothing"
exit "$failed"
