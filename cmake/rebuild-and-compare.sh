# shellcheck shell=bash
# The one rebuild-and-compare of the program, sourced by both checks that
# build it a second time: the reproducibility check (cmake/check-reproducible.sh)
# and the check of a download (scripts/verify-download.sh). A fresh clone of
# a repository, one commit of it checked out (with given changes, if any),
# configured and built with one preset up to the download zip, and that
# build's program file and zip compared byte for byte with others
# (cmake/compare-builds.sh says where they differ).
#
# quelmo_fresh_clone REPOSITORY FOLDER
#   a clone without a checkout (sharing the objects of a local repository):
#   nothing of it runs, so a caller may look at its history first.
# quelmo_rebuild FOLDER COMMIT PRESET LOG_FOLDER [CHANGES]
#   checks COMMIT out in FOLDER (none: FOLDER holds the sources already),
#   applies CHANGES (a binary diff) if given, configures PRESET and builds
#   package_zip; QUELMO_JOBS jobs (default: the processors). On failure it
#   shows the log's last lines, indented, sets QUELMO_REBUILD_FAILED to why
#   and returns 1.
# quelmo_compare_builds INDENT PROGRAM_A PROGRAM_B NAME_A NAME_B ZIP_A ZIP_B ZIP_NAME_A ZIP_NAME_B
#   both comparisons, each line indented by INDENT; returns 0 when both are
#   identical, else 1. QUELMO_UNPACKED_A: where ZIP_A is unpacked already.
#
# The second build's bytes come from the compiler itself: a compiler
# launcher set in the environment (ccache, say) is not used.

quelmo_rebuild_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

quelmo_fresh_clone() {
  local repository=$1 folder=$2 shared=()
  [ -d "$repository" ] && shared=(--shared)
  git clone -q --no-checkout "${shared[@]}" -- "$repository" "$folder" </dev/null
}

quelmo_rebuild() {
  local folder=$1 commit=$2 preset=$3 logs=$4 changes=${5:-} jobs=${QUELMO_JOBS:-$(nproc 2>/dev/null || echo 2)}
  QUELMO_REBUILD_FAILED=
  if [ -n "$commit" ] && ! git -C "$folder" -c advice.detachedHead=false checkout -q --detach "$commit" </dev/null; then
    QUELMO_REBUILD_FAILED="could not check out $commit"
    return 1
  fi
  if [ -n "$changes" ] && [ -s "$changes" ] && ! git -C "$folder" apply --binary "$changes" </dev/null; then
    QUELMO_REBUILD_FAILED="could not apply the uncommitted changes"
    return 1
  fi
  local clean=(env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_RC_COMPILER_LAUNCHER)
  if ! (cd "$folder" && "${clean[@]}" cmake --preset "$preset" </dev/null >"$logs/configure.log" 2>&1); then
    tail -n 30 "$logs/configure.log" | sed 's/^/  /'
    QUELMO_REBUILD_FAILED="it could not be configured with preset $preset (see above)"
    return 1
  fi
  if ! (cd "$folder" && "${clean[@]}" cmake --build --preset "$preset" --target package_zip -j "$jobs" \
          </dev/null >"$logs/build.log" 2>&1); then
    tail -n 30 "$logs/build.log" | sed 's/^/  /'
    QUELMO_REBUILD_FAILED="it could not be built with preset $preset (see above)"
    return 1
  fi
}

quelmo_compare_builds() {
  local indent=$1 result=0
  bash "$quelmo_rebuild_here/compare-builds.sh" "$2" "$3" "$4" "$5" | sed "s/^/$indent/"
  [ "${PIPESTATUS[0]}" = 0 ] || result=1
  bash "$quelmo_rebuild_here/compare-builds.sh" "$6" "$7" "$8" "$9" | sed "s/^/$indent/"
  [ "${PIPESTATUS[0]}" = 0 ] || result=1
  return "$result"
}
