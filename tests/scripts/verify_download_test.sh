#!/usr/bin/env bash
# scripts/verify-download.sh against tampered downloads, one row each: its
# exit code and the verdict on its last line; on every row, nothing of the
# download's own bytes reaches the screen (no escape code, no carriage
# return, no line over 300 characters, no verdict but the last line), and
# the temporary folder never holds more than the ceiling on what a download
# may unpack to (a row that builds aside).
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
head=$(git -C "$root" rev-parse --verify -q HEAD) || { echo "SKIPPED: $root is not a repository"; exit 0; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-verify-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid
zip_name=$(sed -n 's/^QUELMO_PACKAGE_ZIP:INTERNAL=//p' "$build/CMakeCache.txt")
folder=${zip_name%.zip}

# The repository the downloads are checked against: a clone of this one with
# HEAD on a branch ("checked"), whatever this checkout is on.
git clone -q --shared --no-checkout "$root" "$tmp/repo" || exit 1
git -C "$tmp/repo" update-ref refs/heads/checked "$head"
# A commit that only FETCH_HEAD names, as when it was fetched from someone
# else's repository: on no branch or tag.
stray=$(git -C "$tmp/repo" commit-tree "$head^{tree}" -p "$head" -m "not on any branch")
printf '%s\t\tbranch '"'"'x'"'"' of elsewhere\n' "$stray" >"$tmp/repo/.git/FETCH_HEAD"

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
    bash "$verify" --repo "$tmp/repo" "$tmp/names-head.zip" >"$tmp/genuine.log" 2>&1
  cp "$tmp/plain-builds/quelmo-eval-$head-win32/build/win32/package/$zip_name" "$genuine" ||
    { cat "$tmp/genuine.log"; echo "FAILED: no genuine zip could be built"; exit 1; }
  echo "the genuine zip: built from a clean clone of $head (this build is $built_id)"
fi

# Each row: NAME|EXIT|VERDICT (the start of the last line)|MAKE (tampered_zip.py's
# KIND and ARGs, or "genuine")|ARGS (how the check is called; ZIP is the zip).
# The first row builds the commit; the rows after it that get as far as
# comparing take that build.
rows=(
  "genuine_with_autocrlf_true|0|identical: |genuine|--repo REPO ZIP"
  "program_byte_flipped|1|DIFFERENT: |flip|--repo REPO ZIP"
  "escape_codes_in_compiler|1|DIFFERENT: |field Compiler forged|--repo REPO ZIP"
  "escape_codes_in_readme|1|DIFFERENT: |readme forged|--repo REPO ZIP"
  "escape_codes_in_commit|2|refused: |field Commit forged|--repo REPO ZIP"
  "escape_codes_in_build|2|refused: |field Build forged|--repo REPO ZIP"
  "escape_codes_in_form|2|refused: |field Form forged|--repo REPO ZIP"
  "escape_codes_in_preset|2|refused: |field Preset forged|--repo REPO ZIP"
  "escape_codes_in_a_file_name|2|refused: |entry forged|--repo REPO ZIP"
  "two_megabyte_commit|2|refused: |field Commit long|--repo REPO ZIP"
  "program_of_200_MiB_zeros|2|refused: |zeros 200|--repo REPO ZIP"
  "entry_outside_its_folder|2|refused: |entry slip|--repo REPO ZIP"
  "symbolic_link_entry|2|refused: |entry link|--repo REPO ZIP"
  "not_a_zip|2|refused: |notzip|--repo REPO ZIP"
  "commit_on_no_branch_or_tag|2|refused: |commit $stray|--repo REPO ZIP"
  "repo_without_a_value|2|cannot check: |genuine|ZIP --repo"
  "repo_without_a_value_alone|2|cannot check: |genuine|--repo"
  "repo_given_an_option|2|cannot check: |genuine|--repo --keep ZIP"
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

failed=0
for i in "${!rows[@]}"; do
  IFS='|' read -r name expected verdict make args <<<"${rows[$i]}"
  zip=$tmp/$i/$zip_name
  mkdir -p "$tmp/$i/tmp"
  if [ "$make" = genuine ]; then
    cp "$genuine" "$zip"
  else
    # shellcheck disable=SC2086
    /usr/bin/python3 "$here/tampered_zip.py" "$genuine" "$zip" $make || { echo "FAILED: $name: no zip made"; failed=1; continue; }
  fi
  read -r -a argv <<<"${args//ZIP/$zip}"
  argv=("${argv[@]//REPO/$tmp/repo}")
  # Its own temporary folder, to be measured; every row bounded, so that a
  # check that never ends fails here.
  limit=120
  [ "$i" != 0 ] || limit=1200
  TMPDIR=$tmp/$i/tmp GIT_CONFIG_GLOBAL=$tmp/autocrlf.gitconfig QUELMO_VERIFY_BUILDS=$tmp/builds \
    timeout "$limit" bash "$verify" "${argv[@]}" >"$tmp/$i/out" 2>&1 &
  pid=$!
  peak=$(peak_of "$pid" "$tmp/$i/tmp")
  wait "$pid"
  code=$?
  last=$(tail -n 1 "$tmp/$i/out")
  problems=()
  [ "$code" = "$expected" ] || problems+=("exit code $code, not $expected")
  [[ $last == "$verdict"* ]] || problems+=("the last line is not a '$verdict' verdict")
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$tmp/$i/out"; then
    problems+=("a control character (an escape code, a carriage return) reached the screen")
  fi
  if [ "$(head -n -1 "$tmp/$i/out" | grep -cE '^(identical|DIFFERENT|refused|cannot check)')" != 0 ]; then
    problems+=("a line before the last one reads as a verdict")
  fi
  if [ "$(LC_ALL=C awk 'length($0) > 320' "$tmp/$i/out" | wc -l)" != 0 ]; then
    problems+=("a line of more than 320 characters")
  fi
  if [ "$i" != 0 ] && [ "$peak" -gt "$ceiling" ]; then
    problems+=("the temporary folder held $peak bytes, more than $ceiling")
  fi
  if [ -n "$(ls -A "$tmp/$i/tmp")" ]; then
    problems+=("it left $(ls -A "$tmp/$i/tmp" | head -n 3 | tr '\n' ' ')in its temporary folder")
  fi
  case $name in
    genuine_*) grep -q "branch checked" <<<"$last" || problems+=("the verdict does not name the branch the commit is on") ;;
    commit_on_no_branch*) grep -q "on no branch or tag" <<<"$last" || problems+=("the verdict does not say the commit is on no branch or tag") ;;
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
[ "$failed" = 0 ] && echo "download check: all ${#rows[@]} tampered downloads get their verdict"
exit "$failed"
