#!/usr/bin/env bash
# How much the score varies between runs on one unchanged computer: builds
# the program and runs N full-size unattended evaluations one after another
# (each with /json), then prints every run's score and logarithm stage, and
# the minimum, median and maximum of the scores.
#
#   bash scripts/score-spread.sh [-n RUNS] [--form win32|win64]
#
# RUNS defaults to 5; the form to the one the run command uses (the 32-bit
# program where this machine runs 32-bit code). Close other programs first:
# the score is wall-clock time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=5 form=
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    --form) form=$2; shift 2 ;;
    *) echo "usage: scripts/score-spread.sh [-n RUNS] [--form win32|win64]" >&2; exit 2 ;;
  esac
done
bash scripts/bootstrap.sh
. cmake/windows-builds.sh
quelmo_windows_builds || exit 2
if [ -z "$form" ]; then
  if quelmo_can_run win32; then form=win32; else form=win64; fi
fi
cmake --preset "$form" >/dev/null && cmake --build --preset "$form" -j "$(nproc)" --target quelmo-eval >/dev/null
exe=$root/build/$form/quelmo-eval.exe
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QUELMO_BUILD_DIR=$root/build/$form
echo "$form program, $runs runs on $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'))"
scores=()
for i in $(seq 1 "$runs"); do
  json=$out/run-$i.json
  code=0
  cmake/wine-run.sh "$exe" /json "Z:${json//\//\\}" >/dev/null 2>&1 || code=$?
  if [ "$code" -ne 0 ] || [ ! -f "$json" ]; then
    echo "run $i: the program ended with code $code and no result" >&2
    exit 1
  fi
  # The file is written two spaces an indent, one key a line.
  score=$(sed -n 's/^  "score": \([-0-9.]*\),$/\1/p' "$json")
  log=$(awk '/"logarithm"/ { in_log = 1 } in_log && /"total_s"/ { gsub(/[^0-9.]/, "", $2); print $2; exit }' "$json")
  echo "run $i: score $score (logarithm stage $log s)"
  scores+=("$score")
done
printf '%s\n' "${scores[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "scores of %d runs: minimum %s, median %s, maximum %s (spread %.1f%% of the median)\n", NR, v[1], median, v[NR], (v[NR] - v[1]) / median * 100
}'
