#!/usr/bin/env bash
# Builds every build and runs every test: the native unit tests (plain, with
# ASan+UBSan, with ThreadSanitizer), short fuzz runs, and the Windows unit,
# end-to-end and reliability tests under Wine, for each form of the program
# this machine can run (win32 and win64, or win64 alone where the kernel runs
# no 32-bit code; QUELMO_WINDOWS_BUILDS forces the choice). A form it cannot
# run is still built and its program file checked from outside.
#
# Independent work runs side by side: both Windows forms build together; then
# both forms' tests run in one ctest run (ctest -j, each test in a Wine prefix
# and on a private Xvfb display of its own, cmake/testing.cmake) while the
# native builds build and test at a lower priority. The Wine prefixes are
# copies of one template prefix that one wineboot makes while the Windows
# forms build. Each phase's time is printed as it ends. QUELMO_JOBS sets the
# compile jobs per build (the processors), QUELMO_WINE_JOBS the Windows tests
# that run at once.
#
# --only REGEX builds both Windows forms as usual but runs only their tests
# whose names match REGEX (ctest -R; a Windows test's name starts with its
# form: win32/e2e_about), and those of the plain native build (the
# browser test, say; that build is built only when one matches); the checks of
# the sources and the other native builds are left out, and the logs go to
# build/test-logs/only.
#
# Ctrl-C (SIGINT), SIGTERM or SIGHUP (its terminal closed) stops it within
# seconds: every build, suite, display, browser and Wine server it started
# ends, also the commands that its checks start, no half-made prefix stays,
# its temporary folder (TMPDIR for all it starts) goes, and it exits with 130
# (143, 129) saying it was interrupted. Each child runs in a process group of
# its own (cmake/process-groups.sh), which the trap ends.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
usage() { echo "usage: bash scripts/test.sh [--only REGEX]" >&2; exit 2; }
only=
while [ $# -gt 0 ]; do
  case $1 in
    --only) [ $# -ge 2 ] && [ -n "$2" ] || usage; only=$2; shift 2 ;;
    *) usage ;;
  esac
done

. cmake/process-groups.sh
quelmo_mark_run test
quelmo_catch_signals
# Wine's server folders, Chromium's profiles and the tests' own folders go
# in a temporary folder of this command's own, removed at its end.
quelmo_own_tmpdir test || exit 1

jobs=${QUELMO_JOBS:-$(nproc)}
# A Windows test spends most of its time waiting (for Wine, for the program's
# windows), so more of them run at once than there are processors. The few
# that keep the processors busy take turns (RESOURCE_LOCK processor).
wine_jobs=${QUELMO_WINE_JOBS:-$((2 * jobs + 2))}
log_dir=$root/build/test-logs
[ -z "$only" ] || log_dir=$root/build/test-logs/only
mkdir -p "$log_dir"
# Every phase adds a line "NAME PASSED FAILED" here (also from the phases
# that run in the background).
results=$log_dir/results
: >"$results"
started=$SECONDS

# took SINCE: "N s" since SINCE (a $SECONDS value).
took() { echo "$((SECONDS - $1)) s"; }

# At the end, and after a Ctrl-C, SIGTERM or SIGHUP: ends everything this
# command started (what is still running of its children's groups; then
# anything that carries its mark, such as a display, a Wine server or a
# command a check started), removes a prefix left half-copied and the
# temporary folder.
finish() {
  if [ -n "$QUELMO_INTERRUPTED" ]; then
    trap '' INT TERM HUP
    quelmo_stop_all
    quelmo_sweep
    rm -rf "$root"/build/win32/wineprefixes/*.copying "$root"/build/win64/wineprefixes/*.copying
    quelmo_tidy_builds "$root"/build/{win32,win64,native,native-asan,native-tsan,fuzz}
    echo "interrupted: nothing this command started is left running" || true
  fi
  quelmo_remove_own_tmpdir
}
trap finish EXIT
# stop_if_interrupted: after a step during which a signal came, says so and
# exits (finish ends the rest).
stop_if_interrupted() {
  quelmo_interrupted "== test" "after $(took "$started"): stopping every build and test"
}

# What the builds and tests need, and the browser that the fleet page's test
# opens (the run command needs none).
bootstrap() { bash scripts/bootstrap.sh && bash scripts/bootstrap-browser.sh; }
quelmo_spawn bootstrap
quelmo_wait "$QUELMO_SPAWNED"
booted=$?
stop_if_interrupted
[ "$booted" -eq 0 ] || exit 1

# build_preset NAME PRESET [--no-warnings]: configure and build one preset;
# false on failure (counted as one failed test), also on a compiler warning
# with --no-warnings.
build_preset() {
  local name=$1 preset=$2 strict=${3:-} since=$SECONDS
  echo "== $name: configure and build"
  if ! cmake --preset "$preset" >"$log_dir/$name-configure.log" 2>&1; then
    cat "$log_dir/$name-configure.log"; echo "$name(configure) 0 1" >>"$results"; return 1
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" >"$log_dir/$name-build.log" 2>&1; then
    tail -n 60 "$log_dir/$name-build.log"; echo "$name(build) 0 1" >>"$results"; return 1
  fi
  if [ "$strict" = --no-warnings ] && grep -q 'warning:' "$log_dir/$name-build.log"; then
    grep -A3 'warning:' "$log_dir/$name-build.log" | head -n 40
    echo "$name(warnings) 0 1" >>"$results"; return 1
  fi
  echo "== $name: built in $(took "$since")"
}

# test_suite NAME FOLDER [CTEST ARGS...]: run the tests of a built folder and
# add up their counts.
test_suite() {
  local name=$1 folder=$2 since=$SECONDS; shift 2
  echo "== $name: test"
  ctest --test-dir "$folder" --output-on-failure "$@" >"$log_dir/$name-ctest.log" 2>&1
  cat "$log_dir/$name-ctest.log"
  local summary
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log_dir/$name-ctest.log" | tail -n 1)
  if [ -z "$summary" ]; then
    if grep -q 'No tests were found' "$log_dir/$name-ctest.log"; then return; fi
    echo "$name(no-summary) 0 1" >>"$results"; return
  fi
  local failed all
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  all=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
  echo "$name $((all - failed)) $failed" >>"$results"
  echo "== $name: tested in $(took "$since")"
}

# run_suite NAME PRESET [CTEST ARGS...]: configure, build and test one preset.
run_suite() {
  local name=$1 preset=$2; shift 2
  build_preset "$name" "$preset" || return
  test_suite "$name" "build/$preset" "$@"
}

# run_check NAME COMMAND...: a check of the sources, counted as one test.
run_check() {
  local name=$1; shift
  echo "== $name"
  # Watched as a child, so that a signal is seen at once.
  quelmo_spawn "$@" >"$log_dir/$name.log" 2>&1
  if quelmo_wait "$QUELMO_SPAWNED"; then
    tail -n 1 "$log_dir/$name.log"
    echo "$name 1 0" >>"$results"
  else
    grep -v '^down:' "$log_dir/$name.log" | head -n 60
    echo "$name 0 1" >>"$results"
  fi
}

if [ -z "$only" ]; then
  run_check layers bash tools/check-layers.sh
  stop_if_interrupted
  run_check format bash tools/check-format.sh
  stop_if_interrupted
  run_check build-id bash tests/scripts/build_id_test.sh
  stop_if_interrupted
  run_check wine-run bash tests/scripts/wine_run_test.sh
  stop_if_interrupted
fi

# Both Windows forms are built on every machine; their tests run where the
# machine runs them.
. cmake/windows-builds.sh
quelmo_windows_builds || exit 2
echo "== Windows forms this machine runs: $QUELMO_RUNNABLE_BUILDS"

# The template Wine prefix (one wineboot) that every test's prefix is copied
# from, made while the forms build; the tests' prefixes are made anew each run.
export QUELMO_WINE_TEMPLATE=$root/build/wineprefix-template
rm -rf "$root"/build/win32/wineprefixes "$root"/build/win64/wineprefixes
make_template() {
  local since=$SECONDS
  bash cmake/wine-run.sh --make-template || return
  echo "== Wine template prefix: ready in $(took "$since")"
}
quelmo_spawn make_template >"$log_dir/wine-template.log" 2>&1
template_pid=$QUELMO_SPAWNED

# Both forms side by side; their output is shown when both are done.
windows_since=$SECONDS
for form in win32 win64; do
  quelmo_spawn build_preset "$form" "$form" --no-warnings >"$log_dir/$form-build-phase.log" 2>&1
  eval "build_pid_$form=$QUELMO_SPAWNED"
done
built_forms=()
for form in win32 win64; do
  pid_name=build_pid_$form
  quelmo_wait "${!pid_name}" && built_forms+=("$form")
  stop_if_interrupted
  cat "$log_dir/$form-build-phase.log"
done
echo "== win32 and win64: built in $(took "$windows_since")"
quelmo_wait "$template_pid"
template_made=$?
stop_if_interrupted
cat "$log_dir/wine-template.log"
if [ "$template_made" -ne 0 ]; then
  echo "== Wine template prefix: not made (each test's prefix then tries again)"
fi

# The Windows tests in the background, both forms' in one ctest run, so that
# CTest itself schedules them all: -j, RESOURCE_LOCK (the tests that keep the
# processors busy take turns across both forms), COST (those start first),
# RUN_SERIAL and the timeouts; the rest run beside them at a lower priority
# (QUELMO_NICE, cmake/testing.cmake). The run takes in both build folders through a
# test file of its own (build/windows-tests/CTestTestfile.cmake, written
# here); each test's name starts with its form (win32/e2e_about). A form this
# machine cannot run only has its program file checked from outside (its
# tests labelled wine-FORM are left out). The output is shown at the end.
windows_since=$SECONDS
windows_tests() {
  local dir=$root/build/windows-tests form not_run= leave_out=()
  mkdir -p "$dir"
  {
    echo "# Both Windows forms' tests, for one ctest run (written by scripts/test.sh)."
    for form in "${built_forms[@]}"; do echo "subdirs(\"$root/build/$form\")"; done
  } >"$dir/CTestTestfile.cmake"
  for form in "${built_forms[@]}"; do
    quelmo_can_run "$form" && continue
    echo "== $form: its tests are not run here: $QUELMO_NOT_RUNNABLE_WHY; its program file is checked from outside"
    not_run=${not_run:+$not_run|}$form
  done
  [ -z "$not_run" ] || leave_out=(-LE "^wine-($not_run)\$")
  test_suite windows "$dir" -j "$wine_jobs" "${leave_out[@]}" "${selected[@]}"
}
selected=()
[ -z "$only" ] || selected=(-R "$only")
windows_pid=
if [ "${#built_forms[@]}" -gt 0 ]; then
  quelmo_spawn windows_tests >"$log_dir/windows-test-phase.log" 2>&1
  windows_pid=$QUELMO_SPAWNED
fi

# Meanwhile the native builds and their tests, at a lower priority still:
# they fill the processors while the Windows tests wait, and give way when
# those work.
native_since=$SECONDS
native_phase() {
  renice -n 10 -p $BASHPID >/dev/null 2>&1
  run_suite native native -j "$jobs"
  run_suite native-asan native-asan -j "$jobs"
  run_suite native-tsan native-tsan -j "$jobs"
  run_suite fuzz fuzz -j "$jobs"
}
# With --only: the plain native build's tests that match, if any.
native_only() {
  renice -n 10 -p $BASHPID >/dev/null 2>&1
  cmake --preset native >"$log_dir/native-configure.log" 2>&1 || return 0
  ctest --test-dir build/native -N -R "$only" 2>/dev/null | grep -qE '^Total Tests: [1-9]' || return 0
  run_suite native native -j "$jobs" -R "$only"
}
if [ -z "$only" ]; then
  quelmo_spawn native_phase
else
  quelmo_spawn native_only
fi
quelmo_wait "$QUELMO_SPAWNED"
stop_if_interrupted
[ -n "$only" ] || echo "== native builds and tests: $(took "$native_since")"

if [ -n "$windows_pid" ]; then
  quelmo_wait "$windows_pid"
  stop_if_interrupted
  cat "$log_dir/windows-test-phase.log"
fi
echo "== Windows tests: $(took "$windows_since")"

# Last, once nothing else runs: SIGINT, SIGTERM and SIGHUP to this very
# command (with --only), to the run command and to the check itself, at the
# moments of a table, and what they leave.
if [ -z "$only" ]; then
  run_check interrupt /usr/bin/python3 tests/scripts/interrupt_test.py
  stop_if_interrupted
fi

total_pass=0
total_fail=0
failed_suites=()
while read -r name passed failed; do
  total_pass=$((total_pass + passed))
  total_fail=$((total_fail + failed))
  [ "$failed" -eq 0 ] || failed_suites+=("$name")
done <"$results"
echo
echo "whole command: $(took "$started")"
if [ "${#failed_suites[@]}" -gt 0 ]; then
  echo "failing: ${failed_suites[*]}"
fi
echo "total: $total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
