#!/usr/bin/env bash
# Writes the result files the fleet page's test reads as the program's own:
# full, unattended runs of the built programs under Wine (each with /json),
# RUNS per form, into tests/fleet/results/FORM-N.json. Run it again after a
# change to what the program writes, and commit the files.
#
#   bash tests/fleet/make-real-results.sh [-n RUNS] [FORM...]
#
# RUNS defaults to 3; the forms to those this machine runs (win32 and win64).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -*) echo "usage: tests/fleet/make-real-results.sh [-n RUNS] [win32|win64...]" >&2; exit 2 ;;
    *) break ;;
  esac
done
. cmake/windows-builds.sh
quelmo_windows_builds || exit 2
forms=("$@")
[ "${#forms[@]}" -gt 0 ] || read -r -a forms <<<"$QUELMO_RUNNABLE_BUILDS"
out=$root/tests/fleet/results
mkdir -p "$out"
for form in "${forms[@]}"; do
  quelmo_can_run "$form" || { echo "$form does not run here: $QUELMO_NOT_RUNNABLE_WHY" >&2; exit 1; }
  cmake --preset "$form" >/dev/null && cmake --build --preset "$form" -j "$(nproc)" --target quelmo-eval >/dev/null
  export QUELMO_BUILD_DIR=$root/build/$form
  for i in $(seq 1 "$runs"); do
    json=$out/$form-$i.json
    rm -f "$json"
    code=0
    cmake/wine-run.sh "$root/build/$form/quelmo-eval.exe" /json "Z:${json//\//\\}" >/dev/null 2>&1 || code=$?
    if [ "$code" -ne 0 ] || [ ! -f "$json" ]; then
      echo "$form run $i: the program ended with code $code and no result" >&2
      exit 1
    fi
    echo "$json: score $(sed -n 's/^  "score": \([-0-9.]*\),$/\1/p' "$json")"
  done
done
