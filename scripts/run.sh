#!/usr/bin/env bash
# Builds quelmo-eval.exe and runs it under Wine: the 32-bit program where this
# machine runs 32-bit code, else the 64-bit one (QUELMO_WINDOWS_BUILDS=win64
# forces the latter).
# - With a display (DISPLAY set): the program opens there; this waits until
#   you close it and reports its exit code.
# - Without one: the program runs on a private Xvfb display; one evaluation
#   is run (Start, Yes), both boxes are printed, a screenshot of the window is
#   saved to build/screenshot.png (or the file named by --screenshot FILE),
#   then the program is closed with its Exit button and its exit code reported.
# - With --report FILE and/or --json FILE: an unattended run (the program's
#   /report and /json), on the display or a private Xvfb one; it says where
#   both files went and reports the exit code.
# --scale PERCENT runs it at that display scale (125, 150, 200, ...: LogPixels
# 96 x PERCENT / 100) in a Wine prefix of its own (build/FORM/wineprefix-scalePERCENT),
# on a private display as much larger as a screen at that scale is.
# WINEPREFIX, when set, names the Wine prefix to run in.
# Ctrl-C (SIGINT), SIGTERM or SIGHUP (its terminal closed) ends it within
# seconds, whenever it comes, and everything it started with it (the build,
# Wine, the display, its temporary folder): a running program is closed as
# when its window is closed (an unattended run ends with exit code 4 and
# leaves an earlier file as it was; a program that does not close in time is
# ended, and never finishes its run); it says so and exits with 130 (143,
# 129).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
shot=$root/build/screenshot.png
scale=100 report= json=
usage_line="usage: scripts/run.sh [--screenshot FILE] [--scale PERCENT] [--report FILE] [--json FILE]"
# bad_usage WHY: names what is wrong with the command line, then the usage.
bad_usage() { echo "run: $1" >&2; echo "$usage_line" >&2; exit 2; }
# value_of OPTION COUNT [VALUE]: the option's value, which must be there, not
# be empty and not be an option.
value_of() {
  [ "$2" -ge 2 ] || bad_usage "$1 needs a value"
  [ -n "$3" ] || bad_usage "$1 needs a value, not an empty one"
  case $3 in -*) bad_usage "$1 needs a value, not the option '$3' (write ./$3 for a file of that name)" ;; esac
}
while [ $# -gt 0 ]; do
  case $1 in
    --screenshot) value_of "$1" $# "${2-}"; shot=$(realpath -m -- "$2"); shift 2 ;;
    --scale) value_of "$1" $# "${2-}"; scale=$2; shift 2 ;;
    --report) value_of "$1" $# "${2-}"; report=$(realpath -m -- "$2"); shift 2 ;;
    --json) value_of "$1" $# "${2-}"; json=$(realpath -m -- "$2"); shift 2 ;;
    -h|--help) echo "$usage_line"; exit 0 ;;
    -*) bad_usage "unknown option '$1'" ;;
    *) bad_usage "unexpected argument '$1' (every value follows its option)" ;;
  esac
done
if ! [[ $scale =~ ^[1-9][0-9]{1,2}$ ]] || [ $((96 * scale % 100)) -ne 0 ]; then
  echo "run: --scale takes a percentage that gives a whole DPI (100, 125, 150, 175, 200, ...), not '$scale'" >&2
  exit 2
fi

# Every child (from the first, the bootstrap) in a process group of its own,
# ended by the clean-up below when the command is interrupted.
. cmake/process-groups.sh
quelmo_mark_run run
quelmo_catch_signals
# Wine keeps its server's folder in TMPDIR: a folder of this command's own,
# gone at its end (after the servers).
quelmo_own_tmpdir run || exit 1
. cmake/private-display.sh
prefix= display_started=
cleanup() {
  set +e
  if [ -n "$QUELMO_INTERRUPTED" ]; then
    quelmo_stop_all
  fi
  if [ -n "$prefix" ]; then
    # Wine's processes end before their display and their server's folder.
    WINEPREFIX=$prefix quelmo_stop_wine
  fi
  [ -z "$display_started" ] || quelmo_stop_display
  if [ -n "$QUELMO_INTERRUPTED" ]; then
    quelmo_sweep
    [ -z "${form:-}" ] || quelmo_tidy_builds "$root/build/$form"
  fi
  quelmo_remove_own_tmpdir
}
trap cleanup EXIT
# stop_if_interrupted WHAT: after a step during which the command was
# interrupted, whatever the step's outcome, says so and ends (the clean-up
# ends everything it started).
stop_if_interrupted() { quelmo_interrupted run "$1; everything it started has ended"; }

quelmo_spawn bash scripts/bootstrap.sh
booted=0
quelmo_wait "$QUELMO_SPAWNED" || booted=$?
stop_if_interrupted "while checking what the program needs"
[ "$booted" -eq 0 ] || { echo "run: could not install what the program needs (see above)" >&2; exit 1; }

# The 32-bit program (the shipped form) where this machine runs 32-bit code,
# else the 64-bit one.
. cmake/windows-builds.sh
quelmo_windows_builds || exit 2
runs_win32=0
quelmo_can_run win32 || runs_win32=$?
stop_if_interrupted "while starting"
if [ "$runs_win32" -eq 0 ]; then
  form=win32
  echo "run: the 32-bit program (build/win32/quelmo-eval.exe)" >&2
else
  form=win64
  echo "run: the 64-bit program (build/win64/quelmo-eval.exe); not the 32-bit one: $QUELMO_NOT_RUNNABLE_WHY" >&2
fi
if ! command -v wine >/dev/null 2>&1 || [ ! -x "$QUELMO_WINE64_LOADER" ]; then
  echo "run: Wine is not installed (scripts/bootstrap.sh installs it)" >&2
  exit 1
fi
log=$root/build/run-$form-build.log
mkdir -p "$root/build"
build_program() {
  { cmake --preset "$form" && cmake --build --preset "$form" -j "$(nproc)" --target quelmo-eval quelmo-drive; } >"$log" 2>&1
}
quelmo_spawn build_program
built=0
quelmo_wait "$QUELMO_SPAWNED" || built=$?
# (A build that finished while the signal came is no reason to go on.)
stop_if_interrupted "while the program was being built"
if [ "$built" -ne 0 ]; then
  tail -n 30 "$log" >&2
  echo "run: the program could not be built (the whole log: $log)" >&2
  exit 1
fi
exe=$root/build/$form/quelmo-eval.exe
export QUELMO_BUILD_DIR=$root/build/$form
# Its Wine prefix is copied from the template prefix that the test command
# also uses (made by one wineboot the first time).
export QUELMO_WINE_TEMPLATE=$root/build/wineprefix-template
prefix=${WINEPREFIX:-$root/build/$form/wineprefix}
if [ "$scale" -ne 100 ]; then
  # Its own prefix, so that the usual one stays at 100 %.
  prefix=${WINEPREFIX:-$root/build/$form/wineprefix-scale$scale}
  export QUELMO_WINE_LOGPIXELS=$((96 * scale / 100))
  echo "run: at $scale % (LogPixels $QUELMO_WINE_LOGPIXELS), Wine prefix $prefix" >&2
fi
export WINEPREFIX=$prefix

if [ -n "$report$json" ]; then
  # Unattended: the program writes the files itself and ends (wine-run.sh
  # makes a private display when there is none).
  arguments=()
  [ -n "$report" ] && arguments+=(/report "Z:${report//\//\\}")
  [ -n "$json" ] && arguments+=(/json "Z:${json//\//\\}")
  # Interrupted, the runner is asked first: it closes the program's window.
  quelmo_spawn env QUELMO_WINE_CLOSE_ON_SIGNAL=1 cmake/wine-run.sh "$exe" "${arguments[@]}"
  code=0
  quelmo_wait "$QUELMO_SPAWNED" quelmo_stop_politely || code=$?
  # The program writes its files only when it ends with 0; otherwise a file
  # already at the path is as it was.
  tell_file() {
    if [ "$code" -eq 0 ] && [ -f "$2" ]; then
      echo "run: the $1 went to $2"
    elif [ -f "$2" ]; then
      echo "run: no new $1: $2 is as it was"
    else
      echo "run: no $1 at $2"
    fi
  }
  if [ -n "$report" ]; then tell_file report "$report"; fi
  if [ -n "$json" ]; then tell_file JSON "$json"; fi
  echo "quelmo-eval exited with code $code"
  stop_if_interrupted "during the run"
  exit $code
fi

if [ -n "${DISPLAY:-}" ]; then
  quelmo_spawn env QUELMO_WINE_CLOSE_ON_SIGNAL=1 cmake/wine-run.sh "$exe"
  code=0
  quelmo_wait "$QUELMO_SPAWNED" quelmo_stop_politely || code=$?
  echo "quelmo-eval exited with code $code"
  stop_if_interrupted "during the run"
  exit $code
fi

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run: there is no display (DISPLAY is not set) and no Xvfb to make one: install xvfb (scripts/bootstrap.sh does) or run with a display" >&2
  exit 1
fi
# A screen as much larger than 1280x1024 as the scale asks.
display_started=1
started_display=0
quelmo_start_display $((1280 * scale / 100))x$((1024 * scale / 100))x24 || started_display=$?
stop_if_interrupted "while the display was starting"
if [ "$started_display" -ne 0 ]; then
  echo "run: Xvfb did not start, so there is no display to run the program on" >&2
  exit 1
fi

echo "Running one evaluation on a private display ($DISPLAY); this takes a minute or more." >&2
out=$TMPDIR/drive-output go=$TMPDIR/go
quelmo_spawn env QUELMO_WINE_STREAM=1 cmake/wine-run.sh "$root/build/$form/quelmo-drive.exe" --evaluate \
  --go-file "Z:${go//\//\\}" 'Z:'"${exe//\//\\}" >"$out" 2>&1 </dev/null
code=
printed=0
# The driver's new lines, as it writes them: a screenshot when it asks for
# one, its report of the program's exit code, the rest shown.
follow_driver() {
  local lines line x y w h
  mapfile -t lines <"$out"
  while [ "$printed" -lt "${#lines[@]}" ]; do
    line=${lines[$printed]%$'\r'}; printed=$((printed + 1))
    case $line in
      "SHOT "*)
        read -r _ x y w h <<<"$line"
        if mkdir -p "$(dirname "$shot")" &&
          import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"; then
          echo "screenshot: $shot"
        else
          echo "run: no screenshot at $shot (see above)" >&2
        fi
        touch "$go"
        ;;
      "EXIT "*) code=${line#EXIT } ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
}
quelmo_wait "$QUELMO_SPAWNED" quelmo_stop_all follow_driver || true
stop_if_interrupted "during the run"
if [ -z "$code" ]; then
  echo "run: the run did not complete: the driver ended without the program's exit code (its words are above)" >&2
  exit 1
fi
echo "quelmo-eval exited with code $code"
exit "$code"
