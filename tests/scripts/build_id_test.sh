#!/usr/bin/env bash
# The build id (program.build, BUILDINFO.txt's Build:) as cmake/source-state.cmake
# gives it for sources in a few states, one row each: the commit's first 12
# hex digits only for an untouched clone of this repository; "-modified" for
# anything that may change what a build reads, however git was told to
# overlook it; "unknown" for sources that are not the top of a repository of
# their own, whatever the environment says of repositories.
# Usage: tests/scripts/build_id_test.sh  (the test command runs it)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
head=$(git -C "$root" rev-parse --verify -q HEAD) || { echo "SKIPPED: $root is not a repository"; exit 0; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-build-id.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid

# build_id DIR: the id source-state.cmake gives for sources in DIR.
build_id() {
  local out=$tmp/state-$RANDOM
  mkdir -p "$out"
  cmake -DSOURCE_DIR="$1" -DGIT_EXECUTABLE="$(command -v git)" -DTEMPLATE="$root/src/app/build_info.h.in" \
    -DHEADER="$out/build_info.h" -DSTATE="$out/state.cmake" -DQUELMO_VERSION_TEXT=1.0 -DQUELMO_FORM=win32 \
    -P "$root/cmake/source-state.cmake" >"$out/log" 2>&1 || { cat "$out/log"; echo "(source-state failed)"; return; }
  sed -n 's/^set(QUELMO_BUILD_COMMIT "\(.*\)")$/\1/p' "$out/state.cmake"
}

# clone NAME: an untouched clone of HEAD at $tmp/NAME.
clone() {
  git clone -q --shared --no-checkout "$root" "$tmp/$1" && git -C "$tmp/$1" checkout -q --detach "$head"
}

# A quoted include of another folder, and the place where the including
# file's own folder would shadow it.
including=$(grep -rlE '^#include "platform/[a-z_]+\.h"' "$root/src/app" | head -n 1)
included=$(sed -nE 's/^#include "(platform\/[a-z_]+\.h)".*/\1/p' "$including" | head -n 1)
shadow=${including#"$root"/}
shadow=$(dirname "$shadow")/$included

# The repository this one is (its .git may be a file: a worktree).
git_dir=$(cd "$root" && cd "$(git rev-parse --git-dir)" && pwd)

# Each row: NAME|EXPECTED|the environment the build runs in (NAME=VALUE ...,
# or nothing)|how the sources are set up (run in $tmp).
rows=(
  "clean_clone|${head:0:12}||clone clean"
  "ignored_build_folder|${head:0:12}||clone ignored && mkdir -p ignored/build/win32 && echo x >ignored/build/win32/notes.txt"
  "tracked_file_changed|${head:0:12}-modified||clone tracked && echo '// changed' >>tracked/CMakeLists.txt"
  "tracked_change_staged|${head:0:12}-modified||clone staged && echo '// changed' >>staged/CMakeLists.txt && git -C staged add CMakeLists.txt"
  "untracked_header_shadows_a_tracked_one|${head:0:12}-modified||clone shadowed && mkdir -p \"shadowed/\$(dirname $shadow)\" && cp \"shadowed/src/$included\" \"shadowed/$shadow\" && echo '#error shadowed' >>\"shadowed/$shadow\""
  "untracked_source_at_the_top|${head:0:12}-modified||clone stray && echo 'int x;' >stray/extra.cpp"
  "archive_inside_another_repository|unknown||mkdir other && git -C other init -q && echo a >other/a && git -C other add a && git -C other commit -qm a && mkdir other/quelmo && git -C \"$root\" archive \"$head\" | tar -x -C other/quelmo"
  "archive_inside_another_repository_committed|unknown||mkdir other2 && git -C other2 init -q && mkdir other2/quelmo && git -C \"$root\" archive \"$head\" | tar -x -C other2/quelmo && git -C other2 add -A && git -C other2 commit -qm all"
  "archive_outside_any_repository|unknown||mkdir -p plain/quelmo && git -C \"$root\" archive \"$head\" | tar -x -C plain/quelmo"
  "changed_file_marked_assume_unchanged|${head:0:12}-modified||clone assumed && git -C assumed update-index --assume-unchanged CMakeLists.txt && echo '// changed' >>assumed/CMakeLists.txt"
  "changed_file_marked_skip_worktree|${head:0:12}-modified||clone skipped && git -C skipped update-index --skip-worktree CMakeLists.txt && echo '// changed' >>skipped/CMakeLists.txt"
  "shadowing_header_in_info_exclude|${head:0:12}-modified||clone excluded && mkdir -p \"excluded/\$(dirname $shadow)\" && cp \"excluded/src/$included\" \"excluded/$shadow\" && echo '#error shadowed' >>\"excluded/$shadow\" && echo \"/$shadow\" >>excluded/.git/info/exclude"
  "shadowing_header_in_a_global_excludes_file|${head:0:12}-modified||clone globally && mkdir -p \"globally/\$(dirname $shadow)\" && cp \"globally/src/$included\" \"globally/$shadow\" && echo '#error shadowed' >>\"globally/$shadow\" && echo \"$shadow\" >global-excludes && git -C globally config core.excludesFile \"$tmp/global-excludes\""
  "untracked_gitignore_that_hides_itself|${head:0:12}-modified||clone selfish && mkdir -p \"selfish/\$(dirname $shadow)\" && cp \"selfish/src/$included\" \"selfish/$shadow\" && printf '.gitignore\\n*.h\\n' >\"selfish/\$(dirname $shadow)/.gitignore\""
  "git_dir_set_for_sources_outside_any_repository|unknown|GIT_DIR=$git_dir|mkdir -p aside/quelmo && git -C \"$root\" archive \"$head\" | tar -x -C aside/quelmo"
  "git_dir_and_work_tree_set_for_sources_outside_any_repository|unknown|GIT_DIR=$git_dir GIT_WORK_TREE=$root|mkdir -p aside2/quelmo && git -C \"$root\" archive \"$head\" | tar -x -C aside2/quelmo"
)
dirs=(clean ignored tracked staged shadowed stray other/quelmo other2/quelmo plain/quelmo assumed skipped excluded globally
      selfish aside/quelmo aside2/quelmo)

failed=0
for i in "${!rows[@]}"; do
  IFS='|' read -r name expected environment setup <<<"${rows[$i]}"
  if ! (cd "$tmp" && GIT_CEILING_DIRECTORIES=$tmp eval "$setup") >"$tmp/setup.log" 2>&1; then
    cat "$tmp/setup.log"; echo "FAILED: $name: its sources could not be set up"; failed=1; continue
  fi
  # The outside-of-any-repository rows must not find a repository above $tmp.
  read -r -a environment <<<"$environment"
  got=$(export GIT_CEILING_DIRECTORIES=$tmp "${environment[@]}"; build_id "$tmp/${dirs[$i]}")
  if [ "$got" = "$expected" ]; then
    echo "ok: $name: $got"
  else
    echo "FAILED: $name: the build id is '$got', not '$expected'"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "build id: all ${#rows[@]} cases hold"
exit "$failed"
