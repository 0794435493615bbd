#!/usr/bin/env bash
# Runs a Windows program under Wine. Used by CTest as the emulator.
#
# The prefix is WINEPREFIX, else the build folder's own (build/FORM/wineprefix).
# A prefix that does not exist yet is copied from a template prefix, which one
# `wineboot` makes once (QUELMO_WINE_TEMPLATE names it; by default
# build/FORM/wineprefix-template), so no prefix waits for a wineboot of its
# own. Each Windows test has a prefix of its own (cmake/testing.cmake).
#
# The display: DISPLAY, or a private Xvfb display (cmake/private-display.sh)
# when there is none or when QUELMO_DISPLAY=private (so every Windows test has
# a display, and with it a clipboard, of its own). A private display ends with
# the run, after every Wine process of the prefix has ended; so does the
# temporary folder of the run's own that Wine then keeps its server's folder
# (wine-*) in, and all that the program and the Wine processes put in TMPDIR.
#
# QUELMO_WINE_LANG is the locale Wine starts in (zh_CN.UTF-8 when not set);
# QUELMO_WINE_LOGPIXELS the prefix's display scale in DPI (96 = 100 %,
# 144 = 150 %), set in its registry where Wine 8 reads it. A set-up with
# another scale or locale uses a prefix of its own, so that nothing it sets
# stays behind for the others.
#
# cmake/wine-run.sh --make-template only makes the template prefix
# (QUELMO_WINE_TEMPLATE), on a private display: the test command makes it
# while the programs are being built.
set -euo pipefail
exe=$1; shift
# QUELMO_NICE (set by the test command's scheduling, cmake/testing.cmake):
# this and all it starts at that lower priority.
[ -z "${QUELMO_NICE:-}" ] || renice -n "$QUELMO_NICE" -p $$ >/dev/null 2>&1 || true
here=$(cd "$(dirname "$0")" && pwd)
build=${QUELMO_BUILD_DIR:-}
if [ "$exe" = --make-template ]; then
  : "${QUELMO_WINE_TEMPLATE:?names the template prefix to make}"
  export QUELMO_DISPLAY=private WINEPREFIX=$QUELMO_WINE_TEMPLATE
elif [ -z "$build" ]; then
  # The program lives somewhere under the build folder: find its top (CMakeCache.txt).
  d=$(cd "$(dirname "$exe")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  build=$d
fi
# The loader that fits the program: Wine's 64-bit loader for a 64-bit program,
# started directly (the `wine` script tries the 32-bit loader first, which
# fails where the kernel runs no 32-bit code); `wine` for a 32-bit program.
. "$here/windows-builds.sh"
. "$here/private-display.sh"
pe_machine() {
  # The COFF machine field of a PE file: 8664 (x86-64), 014c (i386).
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$at" ] || return 1
  od -An -tx2 -j$((at + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}
if [ "$exe" = --make-template ]; then
  :
elif [ ! -f "$exe" ]; then
  echo "wine-run: no program at $exe (build it first)" >&2
  exit 127
fi
machine=$(pe_machine "$exe" || true)
if [ "$exe" = --make-template ]; then
  loader=$QUELMO_WINE64_LOADER
  [ -x "$loader" ] || loader=wine
elif [ "$machine" = 8664 ]; then
  loader=$QUELMO_WINE64_LOADER
  export WINELOADER=$loader
else
  if ! quelmo_can_run win32; then
    echo "wine-run: cannot run the 32-bit program $(basename "$exe"): $QUELMO_NOT_RUNNABLE_WHY" >&2
    exit 126
  fi
  loader=wine
fi
if ! command -v "$loader" >/dev/null 2>&1; then
  echo "wine-run: Wine is not installed (run scripts/bootstrap.sh)" >&2
  exit 127
fi
logpixels=${QUELMO_WINE_LOGPIXELS:-}
if [ -n "$logpixels" ] && ! [[ $logpixels =~ ^[1-9][0-9]{1,3}$ ]]; then
  echo "wine-run: QUELMO_WINE_LOGPIXELS must be a DPI such as 96, 120, 144 or 192, not '$logpixels'" >&2
  exit 2
fi
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
template=${QUELMO_WINE_TEMPLATE:-$build/wineprefix-template}
export WINEDEBUG=${WINEDEBUG:--all}
# Prefixes are made without Mono and Gecko.
base_overrides="mscoree,mshtml="

own_display=
settings_file=
loader_pid=
finish() {
  if [ -n "$own_display" ]; then
    # Every Wine process of the prefix ends before its display does, and
    # its server before the folder it keeps its socket in goes.
    quelmo_stop_wine
    quelmo_stop_display
    quelmo_remove_own_tmpdir
  fi
  rm -f ${settings_file:+"$settings_file"}
  # A copy of the template cut short by a signal, unless another run is
  # copying it now (and holds the prefix's lock).
  if [ -d "${WINEPREFIX%/}.copying" ]; then
    ( flock -n 9 && rm -rf "${WINEPREFIX%/}.copying" ) 9>"${WINEPREFIX%/}.lock"
  fi
}
trap finish EXIT
# Asked to stop (SIGINT, SIGTERM, SIGHUP), it stops at the next step; a
# program that runs is stopped at once (stop_program), and the exit code is
# the program's when it ended, else 130, 143 or 129. Whatever it started ends
# with it (finish).
. "$here/process-groups.sh"
quelmo_catch_signals
stop_if_asked() { quelmo_interrupted wine-run; }
# stop_program: every Wine process of the prefix ends. With
# QUELMO_WINE_CLOSE_ON_SIGNAL=1 (the run command sets it) the program is first
# asked to end as it does when its window is closed (an unattended run then
# ends with exit code 4 and leaves an earlier file as it was): Wine's taskkill
# without /F asks each of its windows to close, again while it has none yet,
# for up to QUELMO_CLOSE_SECONDS (a taskkill takes up to three to start while
# the program's workers keep both processors busy; the run command waits a few
# seconds more for this script). A program that has not closed by then is
# ended with the rest: it never goes on to finish a run it was told to stop.
stop_program() {
  local waited=0 asking=
  if [ -n "${QUELMO_WINE_CLOSE_ON_SIGNAL:-}" ]; then
    while kill -0 "$loader_pid" 2>/dev/null && [ "$waited" -lt $((QUELMO_CLOSE_SECONDS * 10)) ]; do
      if [ -z "$asking" ] || ! kill -0 "$asking" 2>/dev/null; then
        "$loader" taskkill /im "$(basename "$exe")" </dev/null >/dev/null 2>&1 &
        asking=$!
      fi
      sleep 0.1; waited=$((waited + 1))
    done
  fi
  quelmo_stop_wine
}
# run_program ARGS...: the program in the background of this script, which
# watches it, so that a signal is seen at once (also one that came while it
# was being started); its exit code in rc.
run_program() {
  stop_if_asked
  "$loader" "$exe" "$@" <&0 &
  loader_pid=$!
  rc=0
  quelmo_wait "$loader_pid" stop_program || rc=$?
  # Killed rather than closed: the signal's code.
  if [ -n "$QUELMO_INTERRUPTED" ] && [ "$rc" -ge 128 ]; then rc=$(quelmo_interrupted_code); fi
}
if [ -z "${DISPLAY:-}" ] || [ "${QUELMO_DISPLAY:-}" = private ]; then
  # Set first: a signal while the display starts ends it too.
  own_display=1
  quelmo_own_tmpdir wine-run || exit 1
  if ! quelmo_start_display; then
    stop_if_asked
    echo "wine-run: no display to run $(basename "$exe") on" >&2
    exit 1
  fi
fi
stop_if_asked
# On a private Xvfb display (no window manager) the windows are not managed:
# Wine otherwise waits about 2 s for a window manager on every window it hides
# or destroys. On a real display (QUELMO_PRIVATE_DISPLAY unset) the window
# manager manages them, as usual.
if [ -n "${QUELMO_PRIVATE_DISPLAY:-}" ]; then managed=N; else managed=Y; fi

# make_template: the template prefix, made once by wineboot (and again when
# Wine has changed). A 64-bit prefix where wine64 is installed: the 32-bit
# program then runs under WoW64, as on 64-bit Windows, which is where users
# run it.
template_loader=wine
[ -x "$QUELMO_WINE64_LOADER" ] && template_loader=$QUELMO_WINE64_LOADER
# (The template's settings are part of what makes it: a template made
# before they were imported into it is made again.)
made_by="$("$template_loader" --version 2>/dev/null || true) $template_loader, settings imported"
template_ready() { [ -f "$template/system.reg" ] && [ "$(cat "$template/.quelmo-template" 2>/dev/null)" = "$made_by" ]; }
make_template() {
  template_ready && return 0
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    template_ready && exit 0
    rm -rf "$template"
    # A wineboot cut short (its display gone, say) leaves a registry but
    # not all of Wine's files, and every copy of it would fail to start a
    # program: only a wineboot that succeeded makes the template.
    booted=0
    # In the program's own locale, without Mono and Gecko, whatever a test
    # takes away (QUELMO_WINE_DLLOVERRIDES) or sets.
    (
      export WINEPREFIX=$template WINEDLLOVERRIDES=$base_overrides LANG=zh_CN.UTF-8
      if [ "$template_loader" = wine ]; then
        wineboot -i </dev/null >/dev/null 2>&1
      else
        WINEARCH=win64 WINELOADER=$template_loader "$template_loader" wineboot -i </dev/null >/dev/null 2>&1
      fi
      status=$?
      # The settings of a run on a private display at 100 %, which most
      # runs are, so that a copy needs no import of its own.
      if [ "$status" -eq 0 ]; then
        managed=N logpixels= wanted_settings >"$template/.quelmo-settings.new" &&
          import_settings "$template/.quelmo-settings.new" &&
          mv "$template/.quelmo-settings.new" "$template/.quelmo-settings" || status=1
      fi
      wineserver -w </dev/null >/dev/null 2>&1 || true
      exit $status
    ) || booted=$?
    if [ "$booted" -ne 0 ] || [ ! -f "$template/system.reg" ]; then
      echo "wine-run: wineboot could not make a prefix at $template (exit code $booted)" >&2
      rm -rf "$template"
      exit 1
    fi
    printf '%s\n' "$made_by" >"$template/.quelmo-template"
  ) 9>"$template.lock"
}

# copy_template: WINEPREFIX as a copy of the template. Most of a prefix (over
# a gigabyte) is Wine's own DLLs and programs, which it reads and never
# writes (a new Wine version gets a new template): those are hard links to
# the template's files. Everything else (the registry, the users' folders,
# the .ini files) is a copy of its own. The copy is made beside the prefix
# and moved into place whole, so a run killed while copying leaves no
# half-made prefix (the next run copies again).
copy_template() {
  local copying=${WINEPREFIX%/}.copying
  rm -rf "$copying"
  if ! cp -a --link "$template" "$copying" 2>/dev/null; then
    rm -rf "$copying"
    cp -a "$template" "$copying"
  else
    find "$copying" -type f -links +1 ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.nls' \
      -o -iname '*.drv' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.sys' -o -iname '*.cpl' \
      -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.msstyles' \) \
      -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
  fi
  rm -f "$copying/.quelmo-template"
  mv "$copying" "$WINEPREFIX"
}

# The registry values the prefix needs for this run, as a .reg file: whether
# windows are managed, and the display scale when one is asked for. Wine 8
# takes the DPI from HKCU\Control Panel\Desktop LogPixels and, where that is
# missing, from HKLM\System\CurrentControlSet\Hardware
# Profiles\Current\Software\Fonts LogPixels; both are set.
wanted_settings() {
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="%s"\r\n' "$managed"
  if [ -n "$logpixels" ]; then
    printf '\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n' "$logpixels"
    printf '\r\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\r\n'
    printf '"LogPixels"=dword:%08x\r\n' "$logpixels"
  fi
}
# import_settings REG: a .reg file imported into WINEPREFIX by Wine's own
# registry editor (`reg import`), with the template's loader.
import_settings() {
  WINEDLLOVERRIDES=$base_overrides WINELOADER=$template_loader \
    "$template_loader" reg import "Z:${1//\//\\}" </dev/null >/dev/null 2>&1
}

if [ "$exe" = --make-template ]; then
  make_template
  status=$?
  stop_if_asked
  exit $status
fi

applied=$WINEPREFIX/.quelmo-settings
if [ ! -f "$WINEPREFIX/system.reg" ] || ! wanted_settings | cmp -s - "$applied"; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      make_template || exit 1
      rm -rf "$WINEPREFIX"
      copy_template
    fi
    if ! wanted_settings | cmp -s - "$applied"; then
      # Beside the prefix's registry (not in TMPDIR: a run ended here leaves
      # nothing there; the next run writes it over).
      settings_file=${WINEPREFIX%/}/.quelmo-settings.new
      wanted_settings >"$settings_file"
      if { wineserver -p5 </dev/null >/dev/null 2>&1 || true; } && import_settings "$settings_file"; then
        cp "$settings_file" "$applied"
      else
        echo "wine-run: could not set the prefix's display settings" >&2
      fi
      rm -f "$settings_file"
    fi
  ) 9>"${WINEPREFIX%/}.lock" || { stop_if_asked; exit 1; }
fi

# QUELMO_WINE_DLLOVERRIDES adds overrides of a test entry's own (for one,
# "vbscript=" takes the script engine away); the loader reads them only from
# the environment that starts Wine, not from a child's environment block.
export WINEDLLOVERRIDES="$base_overrides${QUELMO_WINE_DLLOVERRIDES:+;$QUELMO_WINE_DLLOVERRIDES}"
export LANG=${QUELMO_WINE_LANG:-zh_CN.UTF-8}
# Start the prefix's server on its own, detached from our output: a server
# started by `wine` would inherit this script's pipes and keep them open for
# seconds after the program has ended.
wineserver -p5 </dev/null >/dev/null 2>&1 || true
# The program's output goes through files: processes that Wine starts on the
# program's behalf (dllhost.exe for the script control's WMI calls, which
# outlives it) inherit its standard handles and would keep a pipe open long
# after the program has ended, so whoever reads the pipe (ctest) would wait.
# QUELMO_WINE_STREAM=1 passes the output straight through instead (for a
# caller that reads a file, not a pipe).
set +e
if [ -n "${QUELMO_WINE_STREAM:-}" ]; then
  [ -n "$own_display" ] || exec "$loader" "$exe" "$@"
  run_program "$@"
  exit $rc
fi
# Files already gone from the folder (made without a child process, each
# open twice, to write and to read), so that nothing is left behind whenever
# this ends.
out=${TMPDIR:-/tmp}/quelmo-wine-run-$$-$RANDOM
exec {out_w}>"$out" {out_r}<"$out" {err_w}>"$out.err" {err_r}<"$out.err"
rm -f "$out" "$out.err"
out=
# QUELMO_WINE_AGAIN_ON_CRASH=1 (every test under Wine has it): when Wine's own
# loader dies of a signal (SIGILL, SIGABRT, SIGBUS, SIGSEGV: 132, 134, 135,
# 139), Wine itself crashed, seen now and then as a process ends; a program
# that crashes ends with its exception code's low byte instead (5 for an
# access violation), which is the program's failure and stays one. Such a run
# is said and made once more, on the same prefix; a second crash fails.
wine_crashed() { case $1 in 132 | 134 | 135 | 139) return 0 ;; *) return 1 ;; esac; }
for attempt in 1 2; do
  run_program "$@" >&"$out_w" 2>&"$err_w"
  cat <&"$out_r"
  cat <&"$err_r" >&2
  [ -n "${QUELMO_WINE_AGAIN_ON_CRASH:-}" ] && [ "$attempt" = 1 ] && [ -z "$QUELMO_INTERRUPTED" ] && wine_crashed "$rc" ||
    break
  echo "wine-run: Wine crashed (its loader ended by signal $((rc - 128)), exit code $rc); $(basename "$exe") runs once more" >&2
  quelmo_stop_wine
  wineserver -p5 </dev/null >/dev/null 2>&1 || true
done
exit $rc
