# A private X display for Wine: an Xvfb server on a free display number,
# its own output silenced. The test command, the run command and
# cmake/wine-run.sh all start theirs here.
#
# Source it, then:
#   quelmo_start_display [SIZE]   starts one (SIZE WIDTHxHEIGHTxDEPTH, default
#                                 QUELMO_SCREEN) and sets DISPLAY,
#                                 QUELMO_PRIVATE_DISPLAY=1 and
#                                 QUELMO_DISPLAY_PID; false, with a line on
#                                 standard error, when none starts
#   quelmo_stop_display           ends it and waits until it has gone
#
# End every Wine process that uses the display before stopping it: a process
# whose display goes away says "X connection to :N broken" on its way out.

# Large enough for the main window at 200 % (about 1510 by 940 pixels), as a
# screen set to that scale is.
QUELMO_SCREEN=2560x1600x24

quelmo_start_display() {
  local size=${1:-$QUELMO_SCREEN} file number= line= waited=0 write_fd read_fd
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "no Xvfb to make a display with (scripts/bootstrap.sh installs it)" >&2
    return 1
  fi
  # -displayfd: Xvfb picks a free number itself and writes it, once it is
  # ready for clients, to a file that is already gone from the folder (two
  # descriptors of their own, one to write, one to read), so that nothing
  # is left behind whenever this is interrupted.
  # (Named here rather than by mktemp: a child process that a Ctrl-C ends
  # could make the file and never say its name.)
  file=${TMPDIR:-/tmp}/quelmo-display-$$-$RANDOM$RANDOM
  exec {write_fd}>"$file" {read_fd}<"$file"
  rm -f "$file"
  # In a session of its own, so that a Ctrl-C meant for the command does
  # not end the display before the Wine processes on it (which would each
  # say "X connection to :N broken"): the caller stops it after them
  # (quelmo_stop_display, also from a trap).
  setsid Xvfb -displayfd 8 -screen 0 "$size" -nolisten tcp 8>&"$write_fd" </dev/null >/dev/null 2>&1 &
  QUELMO_DISPLAY_PID=$!
  exec {write_fd}>&-
  # Up to 30 s, as long as Xvfb runs and the caller has not been
  # interrupted (QUELMO_INTERRUPTED, set by its trap).
  while [ "$waited" -lt 300 ] && [ -z "${QUELMO_INTERRUPTED:-}" ] && kill -0 "$QUELMO_DISPLAY_PID" 2>/dev/null; do
    if IFS= read -r line <&"$read_fd"; then number=$number$line; break; fi
    number=$number$line
    sleep 0.1; waited=$((waited + 1))
  done
  exec {read_fd}<&-
  [[ $number =~ ^[0-9]+$ ]] || number=
  if [ -z "$number" ]; then
    quelmo_stop_display
    echo "Xvfb did not start, so there is no display" >&2
    return 1
  fi
  export DISPLAY=:$number
  export QUELMO_PRIVATE_DISPLAY=1
}

quelmo_stop_display() {
  [ -n "${QUELMO_DISPLAY_PID:-}" ] || return 0
  kill "$QUELMO_DISPLAY_PID" 2>/dev/null || true
  wait "$QUELMO_DISPLAY_PID" 2>/dev/null || true
  QUELMO_DISPLAY_PID=
}
