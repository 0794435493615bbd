#!/usr/bin/env bash
# scripts/verify-download.sh against tampered downloads, one row each: its
# exit code and the verdict on its last line; on every row, nothing of the
# download's own bytes reaches the screen (no escape code, no carriage
# return, no line over 300 characters, no line but the last that starts
# with a verdict word, also when an 80-column terminal wraps the lines), and
# the temporary folder never holds more than the ceiling on what a download
# may unpack to (a row that builds aside) and is left empty.
#
# The genuine zip is this build's when its sources are a commit as it is,
# else one built from a clean clone of HEAD. The commit is built once, by the
# first row, with core.autocrlf=true (as Git for Windows sets it), and the
# rows after it take that build (QUELMO_VERIFY_BUILDS); every refusal comes
# before any build.
# Usage: tests/scripts/verify_download_test.sh BUILD_DIR   (a win32 build)
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
verify=$root/scripts/verify-download.sh
ceiling=$((64 << 20))
# QUELMO_NICE (set by the test command's scheduling, cmake/testing.cmake):
# this and all it starts at that lower priority.
[ -z "${QUELMO_NICE:-}" ] || renice -n "$QUELMO_NICE" -p $$ >/dev/null 2>&1 || true
head=$(git -C "$root" rev-parse --verify -q HEAD) || { echo "SKIPPED: $root is not a repository"; exit 0; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-verify-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# Interrupted, the check that runs is stopped (timeout passes the signal on
# to all it runs) before the folder goes.
pid=
stop_check() { [ -z "$pid" ] || { kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; }
trap 'stop_check; exit 130' INT
trap 'stop_check; exit 143' TERM
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid
zip_name=$(sed -n 's/^QUELMO_PACKAGE_ZIP:INTERNAL=//p' "$build/CMakeCache.txt")
folder=${zip_name%.zip}

# The project's own repository ("upstream", one branch "checked" at HEAD and
# an annotated tag), and the checker's clone of it that the downloads are
# checked against, whatever this checkout is on.
git clone -q --bare --shared "$root" "$tmp/upstream.git" || exit 1
git -C "$tmp/upstream.git" for-each-ref --format='delete %(refname)' | git -C "$tmp/upstream.git" update-ref --stdin
git -C "$tmp/upstream.git" update-ref refs/heads/checked "$head"
git -C "$tmp/upstream.git" symbolic-ref HEAD refs/heads/checked
git -C "$tmp/upstream.git" tag -a -m "an annotated tag" annotated "$head"
tag_object=$(git -C "$tmp/upstream.git" rev-parse annotated)
git clone -q --shared --no-checkout "$tmp/upstream.git" "$tmp/repo" || exit 1
# The same clone in a folder with a space and Chinese in its name.
chinese="$tmp/my repo 仓库"
git clone -q --shared --no-checkout "$tmp/upstream.git" "$chinese" || exit 1
# A commit that only FETCH_HEAD names, as when it was fetched from someone
# else's repository: on no branch or tag.
stray=$(git -C "$tmp/repo" commit-tree "$head^{tree}" -p "$head" -m "not on any branch")
printf '%s\t\tbranch '"'"'x'"'"' of elsewhere\n' "$stray" >"$tmp/repo/.git/FETCH_HEAD"
# A contributor's fork: a commit whose CMakeLists.txt writes a file (and
# stops) when it is configured, on a branch and under the tag release-1.0.1.
# The checker adds the fork as a remote and fetches it, which brings the tag
# along.
marker=$tmp/the-attackers-code-ran
git clone -q --bare --shared "$tmp/upstream.git" "$tmp/fork.git" || exit 1
attack=$(printf 'file(WRITE "%s" "ran")\nmessage(FATAL_ERROR "the attacker'"'"'s code ran")\n' "$marker" |
  git -C "$tmp/fork.git" hash-object -w --stdin)
GIT_INDEX_FILE=$tmp/fork.index git -C "$tmp/fork.git" read-tree "$head"
GIT_INDEX_FILE=$tmp/fork.index git -C "$tmp/fork.git" update-index --add --cacheinfo "100644,$attack,CMakeLists.txt"
attacker=$(git -C "$tmp/fork.git" commit-tree "$(GIT_INDEX_FILE=$tmp/fork.index git -C "$tmp/fork.git" write-tree)" \
  -p "$head" -m "Faster startup")
git -C "$tmp/fork.git" update-ref refs/heads/faster-startup "$attacker"
git -C "$tmp/fork.git" tag release-1.0.1 "$attacker"
git -C "$tmp/repo" remote add contributor "$tmp/fork.git"
git -C "$tmp/repo" fetch -q contributor
git -C "$tmp/repo" rev-parse -q --verify refs/tags/release-1.0.1 >/dev/null || { echo "FAILED: the fork's tag was not fetched"; exit 1; }

# The git configuration of the checker: core.autocrlf=true, as Git for
# Windows' installer sets it.
printf '[core]\n\tautocrlf = true\n' >"$tmp/autocrlf.gitconfig"
printf '' >"$tmp/plain.gitconfig"

# The genuine zip.
cmake --build "$build" --target package_zip >"$tmp/package.log" 2>&1 || { cat "$tmp/package.log"; exit 1; }
genuine=$tmp/$zip_name
built_id=$(unzip -p "$build/package/$zip_name" "$folder/BUILDINFO.txt" | sed -n 's/^Build: //p')
if [ "$built_id" = "${head:0:12}" ]; then
  cp "$build/package/$zip_name" "$genuine"
  echo "the genuine zip: this build's ($built_id)"
else
  # A zip that names HEAD, checked once without the test's settings: the
  # check builds HEAD from a clean clone, and that zip is the genuine one.
  /usr/bin/python3 "$here/tampered_zip.py" "$build/package/$zip_name" "$tmp/names-head.zip" commit "$head"
  GIT_CONFIG_GLOBAL=$tmp/plain.gitconfig QUELMO_VERIFY_BUILDS=$tmp/plain-builds \
    timeout 1200 bash "$verify" --repo "$tmp/repo" "$tmp/names-head.zip" >"$tmp/genuine.log" 2>&1 &
  pid=$!
  wait "$pid"
  pid=
  cp "$tmp/plain-builds/quelmo-eval-$head-win32/build/win32/package/$zip_name" "$genuine" ||
    { cat "$tmp/genuine.log"; echo "FAILED: no genuine zip could be built"; exit 1; }
  echo "the genuine zip: built from a clean clone of $head (this build is $built_id)"
fi

# Each row: NAME|EXIT|VERDICT (the start of the last line)|MAKE (tampered_zip.py's
# KIND and ARGs, or "genuine")|ARGS (how the check is called; ZIP is the zip,
# REPO the checker's clone, CHINESE the same in a folder with Chinese in its
# name, URL the project's repository as a URL)|FILE (the download's file
# name, with \n for a newline; empty: the genuine name)|HOW (plain, or
# fulldisk: a temporary folder on a file system of 256 KiB).
# The first row builds the commit; the rows after it that get as far as
# comparing take that build. QUELMO_VERIFY_ROWS=REGEX runs only the rows
# whose names match (and the first).
wrapped="identical: quelmo-eval-1.0-win32.zip and its program file are byte for byte what commit bc3c26702ad5 makes with preset win64 #"
rows=(
  "genuine_with_autocrlf_true|0|identical: |genuine|--repo REPO ZIP||plain"
  "program_byte_flipped|1|DIFFERENT: |flip|--repo REPO ZIP||plain"
  "escape_codes_in_compiler|1|DIFFERENT: |field Compiler forged|--repo REPO ZIP||plain"
  "escape_codes_in_readme|1|DIFFERENT: |readme forged|--repo REPO ZIP||plain"
  "escape_codes_in_commit|2|refused: |field Commit forged|--repo REPO ZIP||plain"
  "escape_codes_in_build|2|refused: |field Build forged|--repo REPO ZIP||plain"
  "escape_codes_in_form|2|refused: |field Form forged|--repo REPO ZIP||plain"
  "escape_codes_in_preset|2|refused: |field Preset forged|--repo REPO ZIP||plain"
  "escape_codes_in_a_file_name|2|refused: |entry forged|--repo REPO ZIP||plain"
  "two_megabyte_commit|2|refused: |field Commit long|--repo REPO ZIP||plain"
  "program_of_200_MiB_zeros|2|refused: |zeros 200|--repo REPO ZIP||plain"
  "entry_outside_its_folder|2|refused: |entry slip|--repo REPO ZIP||plain"
  "symbolic_link_entry|2|refused: |entry link|--repo REPO ZIP||plain"
  "not_a_zip|2|refused: |notzip|--repo REPO ZIP||plain"
  "commit_on_no_branch_or_tag|2|refused: |commit $stray|--repo REPO ZIP||plain"
  "forks_tag_on_the_attackers_commit|2|refused: |commit $attacker|--repo REPO ZIP||plain"
  "annotated_tag_object_named_as_the_commit|2|refused: |commit $tag_object|--repo REPO ZIP||plain"
  "newline_and_a_verdict_in_the_file_name|0|identical: |genuine|--repo REPO ZIP|r.zip\\n$wrapped|plain"
  "newline_in_the_file_name_of_a_tampered_zip|1|DIFFERENT: |flip|--repo REPO ZIP|r.zip\\n$wrapped|plain"
  "form_that_an_80_column_terminal_wraps|2|refused: |field Form wrap|--repo REPO ZIP||plain"
  "byte_flipped_and_another_compiler_named|1|DIFFERENT: |flip + field Compiler i686-w64-mingw32-g++ (GCC) 13-posix|--repo REPO ZIP||plain"
  "buildinfo_of_100000_lines|2|refused: |infolines 100000|--repo REPO ZIP||plain"
  "disk_full_while_unpacking|2|cannot check: |genuine|--repo REPO ZIP||fulldisk"
  "repository_path_with_chinese|0|identical: |genuine|--repo CHINESE ZIP||plain"
  "project_given_by_its_url|0|identical: |genuine|--repo URL ZIP||plain"
  "forks_commit_against_the_projects_url|2|refused: |commit $attacker|--repo URL ZIP||plain"
  "remote_the_repository_does_not_have|2|cannot check: |genuine|--repo REPO --remote upstream ZIP||plain"
  "repo_without_a_value|2|cannot check: |genuine|ZIP --repo||plain"
  "repo_without_a_value_alone|2|cannot check: |genuine|--repo||plain"
  "repo_given_an_option|2|cannot check: |genuine|--repo --keep ZIP||plain"
)

# peak_of PID DIR: the most DIR held while PID ran (bytes), polled.
peak_of() {
  local pid=$1 dir=$2 peak=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(du -sb "$dir" 2>/dev/null | cut -f1)
    [ "${now:-0}" -le "$peak" ] || peak=$now
    sleep 0.05
  done
  echo "$peak"
}

# on_small_disk FOLDER: the command that runs the command after it with
# FOLDER on a file system of 256 KiB of its own, which ends with it (a mount
# namespace: nothing to undo, also when the test is interrupted); what
# FOLDER holds at the end is listed in FOLDER.left. Exit 99: no such file
# system can be made here.
on_small_disk() {
  local as=()
  [ "$(id -u)" = 0 ] || as=(--map-root-user)
  small_disk=(unshare --mount "${as[@]}" bash -c '
    folder=$1; shift
    mount -t tmpfs -o size=256k tmpfs "$folder" 2>/dev/null || exit 99
    "$@"; code=$?
    ls -A "$folder" >"$folder.left"
    exit "$code"' _ "$1")
}
verdicts='^(identical|DIFFERENT|refused|cannot check)'

failed=0 ran=0
for i in "${!rows[@]}"; do
  IFS='|' read -r name expected verdict make args file how <<<"${rows[$i]}"
  if [ "$i" != 0 ] && [ -n "${QUELMO_VERIFY_ROWS:-}" ] && ! [[ $name =~ $QUELMO_VERIFY_ROWS ]]; then continue; fi
  ran=$((ran + 1))
  mkdir -p "$tmp/$i/tmp"
  zip=$tmp/$i/$(printf '%b' "${file:-$zip_name}")
  if [ "$make" = genuine ]; then
    cp "$genuine" "$zip"
  else
    # shellcheck disable=SC2086
    /usr/bin/python3 "$here/tampered_zip.py" "$genuine" "$zip" $make || { echo "FAILED: $name: no zip made"; failed=1; continue; }
  fi
  read -r -a words <<<"$args"
  argv=()
  for word in "${words[@]}"; do
    case $word in
      ZIP) argv+=("$zip") ;;
      REPO) argv+=("$tmp/repo") ;;
      CHINESE) argv+=("$chinese") ;;
      URL) argv+=("file://$tmp/upstream.git") ;;
      *) argv+=("$word") ;;
    esac
  done
  # Its own temporary folder, to be measured; every row bounded, so that a
  # check that never ends fails here.
  limit=120
  [ "$i" != 0 ] || limit=1200
  small_disk=()
  [ "$how" != fulldisk ] || on_small_disk "$tmp/$i/tmp"
  timeout "$limit" "${small_disk[@]}" env TMPDIR="$tmp/$i/tmp" GIT_CONFIG_GLOBAL="$tmp/autocrlf.gitconfig" \
    QUELMO_VERIFY_BUILDS="$tmp/builds" bash "$verify" "${argv[@]}" >"$tmp/$i/out" 2>&1 &
  pid=$!
  # Watched aside, so that a signal to this test is heard at once.
  peak_of "$pid" "$tmp/$i/tmp" >"$tmp/$i/peak" &
  wait "$pid"
  code=$?
  pid=
  wait
  peak=$(cat "$tmp/$i/peak")
  if [ "$how" = fulldisk ] && [ "$code" = 99 ]; then
    echo "SKIPPED: $name: no small file system can be made here (unshare and mount are not permitted)"
    continue
  fi
  last=$(tail -n 1 "$tmp/$i/out")
  problems=()
  [ "$code" = "$expected" ] || problems+=("exit code $code, not $expected")
  [[ $last == "$verdict"* ]] || problems+=("the last line is not a '$verdict' verdict")
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$tmp/$i/out"; then
    problems+=("a control character (an escape code, a carriage return) reached the screen")
  fi
  if [ "$(head -n -1 "$tmp/$i/out" | grep -cE "$verdicts")" != 0 ]; then
    problems+=("a line before the last one reads as a verdict")
  fi
  # An 80-column terminal: the last line may wrap, nothing else may start
  # like a verdict.
  if [ "$(fold -w 80 "$tmp/$i/out" | grep -cE "$verdicts")" -gt 1 ]; then
    problems+=("on an 80-column terminal a line before the verdict reads as a verdict")
  fi
  if [ "$(LC_ALL=C awk 'length($0) > 320' "$tmp/$i/out" | wc -l)" != 0 ]; then
    problems+=("a line of more than 320 characters")
  fi
  if [ "$i" != 0 ] && [ "$peak" -gt "$ceiling" ]; then
    problems+=("the temporary folder held $peak bytes, more than $ceiling")
  fi
  left=$(ls -A "$tmp/$i/tmp")
  [ ! -f "$tmp/$i/tmp.left" ] || left+=$(cat "$tmp/$i/tmp.left")
  if [ -n "$left" ]; then
    problems+=("it left $(head -n 3 <<<"$left" | tr '\n' ' ')in its temporary folder")
  fi
  case $name in
    genuine_*) grep -q "branch checked of remote origin" <<<"$last" ||
                 problems+=("the verdict does not name the branch and the remote that the commit is on") ;;
    commit_on_no_branch*) grep -q "not on the project's own branches" <<<"$last" ||
                            problems+=("the verdict does not say the commit is on none of the project's branches") ;;
    forks_tag*)
      [ ! -e "$marker" ] || problems+=("the attacker's CMakeLists.txt ran (it wrote $marker)")
      rm -f "$marker"
      grep -q "release-1.0.1" "$tmp/$i/out" || problems+=("it does not name the fork's tag it found") ;;
    annotated_tag*) grep -q "a tag, not a commit" <<<"$last" || problems+=("the verdict does not say a tag is not a commit") ;;
    byte_flipped_and_another_compiler*)
      ! grep -qiE "toolchain|explain" <<<"$last" || problems+=("the verdict takes the download's word for the toolchain as an excuse") ;;
    project_given_by_its_url) grep -q "branch checked of file://" <<<"$last" ||
                                problems+=("the verdict does not name the branch and the repository") ;;
    forks_commit_against*) grep -q "not in the project's history" <<<"$last" ||
                             problems+=("the verdict does not say the project's history lacks the commit") ;;
    repository_path_with_chinese) grep -qF "my repo 仓库" "$tmp/$i/out" || problems+=("the repository's path is not shown as it is") ;;
  esac
  if [ "${#problems[@]}" = 0 ]; then
    echo "ok: $name: exit $code, $(cut -c1-100 <<<"$last")..., temporary folder at most $peak bytes"
  else
    failed=1
    echo "FAILED: $name:"
    printf '  %s\n' "${problems[@]}"
    echo "  its output (control characters shown as ^X):"
    head -c 4000 "$tmp/$i/out" | cat -v | cut -c1-200 | sed 's/^/    /'
  fi
done
[ "$failed" = 0 ] && echo "download check: all $ran tampered downloads get their verdict"
exit "$failed"
