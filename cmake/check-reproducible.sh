#!/usr/bin/env bash
# The test command's reproducibility check for one form of the program: builds
# the program file and the download zip a second time, from a fresh clone of
# the same commit (with the same uncommitted changes to tracked files, if any,
# and nothing else: a file git does not track is left behind, so that one
# that changes the program shows here) in a folder of another name and
# length, later, in another time zone, under another umask and with another
# SOURCE_DATE_EPOCH, and compares both byte for byte with BUILD_DIR's (the
# rebuild and the comparison are cmake/rebuild-and-compare.sh's, as in the
# check of a download). Any difference fails, with where it lies (the PE
# part, the zip entry): a time stamp, a build path, an entry's time or
# permissions, an input read from the environment.
# Usage: check-reproducible.sh BUILD_DIR win32|win64
# QUELMO_JOBS: parallel jobs of the second build (default: the processors).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: check-reproducible.sh BUILD_DIR win32|win64" >&2; exit 2; }
build=$(cd "$1" && pwd) form=$2
here=$(cd "$(dirname "$0")" && pwd)
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
zip=$(sed -n 's/^QUELMO_PACKAGE_ZIP:INTERNAL=//p' "$build/CMakeCache.txt")
jobs=${QUELMO_JOBS:-$(nproc)}
started=$(date +%s)
# QUELMO_NICE (set by the test command's scheduling, cmake/testing.cmake):
# this and all it starts at that lower priority.
[ -z "${QUELMO_NICE:-}" ] || renice -n "$QUELMO_NICE" -p $$ >/dev/null 2>&1 || true

# This build's program file and zip, up to date.
cmake --build "$build" --target package_zip -j "$jobs" >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-reproducible.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
. "$here/rebuild-and-compare.sh"
copy=$tmp/second-build-of-quelmo-eval
(
  umask 077
  if head=$(git -C "$src" rev-parse --verify -q HEAD); then
    quelmo_fresh_clone "$src" "$copy"
    # The same uncommitted changes to tracked files (the build id then ends
    # in -modified in both); no untracked file.
    git -C "$src" diff --binary HEAD >"$tmp/changes.diff"
  else
    mkdir -p "$copy"
    (cd "$src" && tar --exclude=./build -cf - .) | tar -xf - -C "$copy"
  fi
)
head=$(git -C "$src" rev-parse --verify -q HEAD) || head=

# The second build. Nothing of the first one's circumstances may matter: not
# the folder, the time, the time zone, the umask, SOURCE_DATE_EPOCH (which
# the linker, for one, reads when it stamps the time).
export TZ=Pacific/Chatham
export SOURCE_DATE_EPOCH=$(( ${SOURCE_DATE_EPOCH:-0} + 86401 ))
export QUELMO_JOBS=$jobs
umask 077
if ! quelmo_rebuild "$copy" "$head" "$form" "$tmp" ${head:+"$tmp/changes.diff"}; then
  echo "FAILED: the second build of $form: $QUELMO_REBUILD_FAILED"
  exit 1
fi
described=$(git -C "$copy" log -1 --format=%h 2>/dev/null || echo "a copy of $src")

failed=0
echo "first build:  $build (source $src)"
echo "second build: $copy/build/$form (TZ=$TZ, umask 077, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
echo "linked at $(date -u -r "$build/quelmo-eval.exe" +%T) and $(date -u -r "$copy/build/$form/quelmo-eval.exe" +%T) UTC; the check took $(( $(date +%s) - started )) s"
quelmo_compare_builds "" "$build/quelmo-eval.exe" "$copy/build/$form/quelmo-eval.exe" \
  "the first build's quelmo-eval.exe" "the second's" \
  "$build/package/$zip" "$copy/build/$form/package/$zip" "the first build's $zip" "the second's" || failed=1
if [ "$failed" -ne 0 ]; then
  untracked=$(git -C "$src" ls-files --others --exclude-standard 2>/dev/null | head -n 5)
  if [ -n "$untracked" ]; then
    echo "files here that git does not track (the second build has none of them; git add them, or move them away):"
    sed 's/^/  /' <<<"$untracked"
  fi
  echo "FAILED: $form is not reproducible: two builds of $described differ (see above)"
  exit 1
fi
echo "ok: $form built twice from $described, in two folders and at two times: the program file and $zip are byte-identical"
