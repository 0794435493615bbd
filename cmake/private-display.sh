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
  local size=${1:-$QUELMO_SCREEN} fifo number=
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "no Xvfb to make a display with (scripts/bootstrap.sh installs it)" >&2
    return 1
  fi
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/quelmo-display.XXXXXX")
  mkfifo "$fifo" || return 1
  # -displayfd: Xvfb picks a free number itself and writes it once it is
  # ready for clients.
  # In a session of its own, so that a Ctrl-C meant for the command does
  # not end the display before the Wine processes on it (which would each
  # say "X connection to :N broken"): the caller stops it after them.
  setsid Xvfb -displayfd 8 -screen 0 "$size" -nolisten tcp 8>"$fifo" </dev/null >/dev/null 2>&1 &
  QUELMO_DISPLAY_PID=$!
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    kill "$QUELMO_DISPLAY_PID" 2>/dev/null || true
    wait "$QUELMO_DISPLAY_PID" 2>/dev/null || true
    QUELMO_DISPLAY_PID=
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
