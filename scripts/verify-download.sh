#!/usr/bin/env bash
# Checks a download against its sources: reads the commit from the zip's
# BUILDINFO.txt, makes sure that the project's own history holds it, builds
# that commit in a fresh folder with the same preset, and compares the
# program file and the zip byte for byte. When the zip differs it says which
# bytes and where (the PE part, the zip entry).
#
# Usage: bash scripts/verify-download.sh [--repo REPOSITORY] [--remote NAME] [--keep] ZIP
#   --repo    where the commit is looked for, a folder or a URL (default: the
#             repository this script is in)
#   --remote  the remote of that folder's repository that is the project's
#             own (default: origin; a repository without remotes stands for
#             itself)
#   --keep    keep the fresh folder (its path is printed)
# Needs: git, cmake, make, the MinGW-w64 toolchain, zip, unzip and
# /usr/bin/python3 (on Debian 12 scripts/bootstrap.sh installs them), and a
# few minutes.
#
# The download is not trusted. It is unpacked within fixed ceilings, by this
# check itself. A commit is built only when a branch of the project's own
# remote leads to it (for a URL: a branch or tag of that repository); a
# remote-tracking branch or tag of any other remote counts for nothing, and
# nothing of the commit runs before that is settled. What is shown of the
# download is quoted, escaped and cut, and the last line alone is the
# verdict; the exit code says the same:
#   0 "identical: ..."      the download is what the commit makes
#   1 "DIFFERENT: ..."      it is not (the lines above say where)
#   2 "refused: ..."        the download cannot be checked (no or a bad
#                           BUILDINFO.txt, too large, a commit that the
#                           project's history does not hold, uncommitted
#                           changes, not a zip)
#     "cannot check: ..."   nor can it here (a bad command line, a tool
#                           missing, no room in the temporary folder, a
#                           clone or a build that fails)
#   130, 143 "cannot check: interrupted" (Ctrl-C, SIGTERM)
# QUELMO_VERIFY_BUILDS=DIR keeps each commit's build (per preset) in DIR and
# takes it from there the next time, for checking several downloads of one
# commit (whether the commit is trusted is still settled each time).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
helper=$here/download_check.py

# Everything this script and the tools it calls print goes through one
# filter (standard error joins standard output), which knows the verdict by
# a token that nothing else knows, and prints it last.
if [ -z "${QUELMO_VERIFY_TOKEN:-}" ]; then
  for arg in "$@"; do
    case $arg in
      --) break ;;
      -h|--help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    esac
  done
  if [ ! -x "$python" ]; then
    echo "cannot check: $python is needed (on Debian 12: bash scripts/bootstrap.sh)"
    exit 2
  fi
  exec "$python" "$helper" run "$0" "$@"
fi
token=$QUELMO_VERIFY_TOKEN
unset QUELMO_VERIFY_TOKEN
# The repositories are the ones named here, whatever the environment says.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY GIT_ALTERNATE_OBJECT_DIRECTORIES \
  GIT_COMMON_DIR GIT_NAMESPACE
export GIT_NO_REPLACE_OBJECTS=1 GIT_TERMINAL_PROMPT=0

# Far above anything a genuine download holds (one program file of a few MB,
# the README, two small texts), far below what fills a disk.
max_zip=$((64 << 20)) max_entry=$((32 << 20)) max_total=$((64 << 20)) max_entries=32
# A genuine BUILDINFO.txt has some twenty lines of about a kilobyte in all.
max_info_bytes=8192 max_info_lines=64

verdict() { printf '%s %s\n' "$token" "$1"; }
cannot() { verdict "cannot check: $*"; exit 2; }
refuse() { verdict "refused: $*"; exit 2; }
# shown TEXT [MAX]: TEXT quoted, escaped and cut (a value of the download,
# or a name, on one line).
shown() { "$python" "$helper" shown "${2:-60}" "$1"; }
# The rebuild and the comparison, as the reproducibility check makes them.
. "$here/../cmake/rebuild-and-compare.sh"
usage="usage: bash scripts/verify-download.sh [--repo REPOSITORY] [--remote NAME] [--keep] ZIP"
bad_usage() { echo "$usage"; cannot "$1"; }

repo= remote= keep=0 zip= have_zip=0
while [ $# -gt 0 ]; do
  case $1 in
    --repo|--remote)
      [ $# -ge 2 ] && [ -n "$2" ] || bad_usage "$1 needs a value"
      case $2 in -*) bad_usage "$1 needs a value, not the option $(shown "$2") (write ./NAME for a folder named so)" ;; esac
      if [ "$1" = --repo ]; then repo=$2; else remote=$2; fi
      shift 2 ;;
    --repo=*|--remote=*)
      [ -n "${1#*=}" ] || bad_usage "${1%%=*} needs a value"
      if [ "${1%%=*}" = --repo ]; then repo=${1#*=}; else remote=${1#*=}; fi
      shift ;;
    --keep) keep=1; shift ;;
    --) shift; [ $# -eq 1 ] && [ "$have_zip" = 0 ] || bad_usage "one ZIP only"; zip=$1 have_zip=1; shift ;;
    -*) bad_usage "unknown option $(shown "$1")" ;;
    *) [ "$have_zip" = 0 ] || bad_usage "one ZIP only"; zip=$1 have_zip=1; shift ;;
  esac
done
[ "$have_zip" = 1 ] && [ -n "$zip" ] || bad_usage "no ZIP named"
case $zip in /*) ;; *) zip=$PWD/$zip ;; esac
name=${zip##*/}
shown_name=$(shown "$name")
[ -f "$zip" ] || { echo "the download $(shown "$zip" 200)"; cannot "there is no file at that path"; }
for tool in git cmake unzip zip; do
  command -v "$tool" >/dev/null || cannot "$tool is needed (on Debian 12: bash scripts/bootstrap.sh)"
done
echo "the download: $shown_name"
size=$(stat -c %s -- "$zip") || cannot "the download cannot be read"
[ "$size" -le "$max_zip" ] || refuse "it is $size bytes, more than any download of this program ($max_zip)"

work=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-verify.XXXXXX" 2>/dev/null) ||
  cannot "no temporary folder could be made in $(shown "${TMPDIR:-/tmp}" 200) (TMPDIR)"
if [ "$keep" = 1 ]; then
  echo "the fresh folder is kept: $(shown "$work" 200)"
else
  trap 'rm -rf "$work"' EXIT
fi
# Ended by a signal: the trap above still removes the folder.
trap 'verdict "cannot check: interrupted"; exit 130' INT
trap 'verdict "cannot check: interrupted"; exit 143' TERM

# The download unpacked once, within the ceilings, each checked before a byte
# is written: plain files and folders only, with plain relative names, under
# one top folder, none twice; every entry's size as the zip declares it, and
# no more bytes than that.
unpacked=$work/download
reason=$("$python" "$helper" unpack "$zip" "$unpacked" "$max_entry" "$max_total" "$max_entries")
case $? in
  0) ;;
  3) rm -rf "$unpacked"; echo "  $reason"; cannot "the temporary folder (TMPDIR) takes no more: the fault is this machine's (see above)" ;;
  *) rm -rf "$unpacked"; echo "  ${reason:-it could not be unpacked}"; refuse "the download could not be unpacked as one (see above)" ;;
esac
folder=$(cd "$unpacked" && ls)
buildinfo_file=$unpacked/$folder/BUILDINFO.txt

# The commit file, bounded and every field checked before anything is done
# with it.
if [ ! -f "$buildinfo_file" ]; then
  echo "the download holds no BUILDINFO.txt, the file that names the commit a download was built from:"
  echo "nothing tells which sources to build (a download made before BUILDINFO.txt existed, or one that was altered)"
  refuse "the download holds no BUILDINFO.txt"
fi
info_bytes=$(stat -c %s "$buildinfo_file")
info_lines=$(wc -l <"$buildinfo_file")
if [ "$info_bytes" -gt "$max_info_bytes" ] || [ "$info_lines" -gt "$max_info_lines" ]; then
  echo "  BUILDINFO.txt: $info_lines lines, $info_bytes bytes"
  refuse "its BUILDINFO.txt is larger than any build writes ($max_info_lines lines, $max_info_bytes bytes)"
fi
twice=$(LC_ALL=C sed -n 's/^\([A-Za-z0-9-]*\): .*/\1/p' "$buildinfo_file" | sort | uniq -d | head -n 1)
[ -z "$twice" ] || refuse "its BUILDINFO.txt names the field $twice twice"
field() { LC_ALL=C sed -n "s/^$1: //p" "$buildinfo_file" | head -n 1; }
commit=$(field Commit) form=$(field Form) preset=$(field Preset) build_id=$(field Build)
bad_field() { echo "  BUILDINFO.txt's $1: $(shown "$2")"; refuse "its BUILDINFO.txt names no $3 (see above)"; }
[[ $commit =~ ^[0-9a-f]{40}$ ]] || bad_field Commit "$commit" "commit"
[[ $form =~ ^win(32|64)$ ]] || bad_field Form "$form" "form of this program"
preset=${preset:-$form}
[[ $preset =~ ^win(32|64)$ ]] || bad_field Preset "$preset" "preset of this program"
if [ "$build_id" = "${commit:0:12}-modified" ]; then
  echo "the download was built from commit $commit with uncommitted changes (build ${commit:0:12}-modified):"
  echo "no commit makes it, so it cannot be checked against its sources"
  refuse "it was built from uncommitted changes (build ${commit:0:12}-modified)"
fi
[ "$build_id" = "${commit:0:12}" ] || bad_field Build "$build_id" "build of commit ${commit:0:12}"
program=$(cd "$unpacked/$folder" && ls | grep -E '\.exe$')
[ "$(wc -l <<<"$program")" = 1 ] && [ -n "$program" ] || refuse "it holds no one program file in its folder $folder/"
echo "it names commit $commit, preset $preset"

# Whose history: a folder's repository and its remote, or a URL.
if [ -z "$repo" ]; then
  repo=$(git -C "$here/.." rev-parse --show-toplevel 2>/dev/null) || cannot "not in a repository: name one with --repo"
fi
shown_repo=$(shown "$repo" 200)
fresh=$work/quelmo-eval-${commit:0:12}
# describe_ref REF: a ref of the repository in words.
describe_ref() {
  local ref=$1 r url
  case $ref in
    refs/heads/*) echo "branch $(shown "${ref#refs/heads/}") of the repository itself" ;;
    refs/tags/*) echo "tag $(shown "${ref#refs/tags/}")" ;;
    refs/remotes/*)
      for r in $(git -C "$history" remote); do
        case $ref in refs/remotes/"$r"/*)
          url=$(git -C "$history" remote get-url "$r" 2>/dev/null)
          echo "branch $(shown "${ref#refs/remotes/"$r"/}") of remote $(shown "$r" 30) at $(shown "$url" 200)"
          return ;;
        esac
      done
      shown "$ref" ;;
    *) shown "$ref" ;;
  esac
}
# found_refs GIT_FOLDER: every ref that leads to the commit, in words (five
# at most), for a refusal.
found_refs() {
  local refs count
  refs=$(git -C "$1" for-each-ref --contains "$commit" --format='%(refname)' 2>/dev/null | grep -v '/HEAD$')
  if [ -z "$refs" ]; then
    echo "  no branch or tag of any remote leads to it (a fetch of a commit alone, a rebase leaves such commits)"
    return
  fi
  count=$(wc -l <<<"$refs")
  echo "  what leads to it there:"
  while IFS= read -r ref; do echo "    $(describe_ref "$ref")"; done < <(head -n 5 <<<"$refs")
  if grep -q '^refs/tags/' <<<"$refs"; then
    echo "  (a tag may come from any remote: it counts only on the project's branches)"
  fi
  [ "$count" -le 5 ] || echo "    and $((count - 5)) more"
}
if [ -d "$repo" ]; then
  git -C "$repo" rev-parse --git-dir >/dev/null 2>&1 || cannot "$shown_repo is not a repository"
  remotes=$(git -C "$repo" remote)
  if [ -n "$remote" ]; then
    grep -qxF -- "$remote" <<<"$remotes" || cannot "the repository $shown_repo has no remote $(shown "$remote")"
  elif grep -qxF origin <<<"$remotes"; then
    remote=origin
  elif [ -n "$remotes" ]; then
    cannot "the repository $shown_repo has remotes but none named origin: name the project's own with --remote"
  fi
  if [ -n "$remote" ]; then
    trusted=refs/remotes/$remote/
    url=$(git -C "$repo" remote get-url "$remote" 2>/dev/null)
    whose="remote $(shown "$remote" 30)"
    where="remote $remote, as last fetched"
    echo "the project's own history: the branches of remote $(shown "$remote" 30) of the repository"
    echo "  $shown_repo"
    echo "  (the remote is at $(shown "$url" 200))"
  else
    trusted=refs/heads/
    whose="the repository (it has no remotes)"
    where="those of the repository itself"
    echo "the project's own history: the branches of the repository (it has no remotes)"
    echo "  $shown_repo"
  fi
  history=$repo
else
  [ -z "$remote" ] || cannot "--remote names a remote of a repository in a folder; $shown_repo is not a folder"
  echo "cloning $shown_repo ..."
  quelmo_fresh_clone "$repo" "$fresh" >"$work/clone.log" 2>&1 || { sed 's/^/  /' "$work/clone.log" | tail -n 5; cannot "could not clone $shown_repo"; }
  # A clone made just now: its branches and tags are that repository's own.
  trusted="refs/remotes/origin/ refs/tags/"
  whose="that repository"
  where="nor on its tags"
  echo "the project's own history: the branches and tags of the repository"
  echo "  $shown_repo"
  history=$fresh
fi

# Trust, before anything of the commit runs: a commit (not a tag or any
# other object) that a branch of the project's own remote leads to. A tag
# is not recorded with the remote it came from, so in a folder's repository
# a tag counts only through such a branch.
kind=$(git -C "$history" cat-file -t "$commit" 2>/dev/null)
if [ -z "$kind" ]; then
  echo "  $commit is not in that repository"
  refuse "commit ${commit:0:12} is not in the project's history (fetch it there, or name a repository that has it with --repo)"
fi
if [ "$kind" != commit ]; then
  echo "  $commit is a $kind object there, not a commit"
  refuse "BUILDINFO.txt names a $kind, not a commit: no build writes that"
fi
# shellcheck disable=SC2086
on=$(git -C "$history" for-each-ref --contains "$commit" --format='%(refname)' $trusted | grep -v '^refs/remotes/[^/]*/HEAD$')
if [ -z "$on" ]; then
  echo "commit ${commit:0:12} is in the repository, but on no branch of $whose:"
  echo "whoever made the download may have made the commit too, and put it there"
  echo "(a fetch from another repository is enough)"
  found_refs "$history"
  refuse "commit ${commit:0:12} is not on the project's own branches ($where)"
fi
# The ref named in the verdict: a tag on the commit itself, else the first
# branch that leads to it.
first=$(head -n 1 <<<"$on")
exact=$(git -C "$history" tag --points-at "$commit" 2>/dev/null | head -n 1)
case $first in
  refs/remotes/*) ref_words="branch ${first#refs/remotes/*/}" ;;
  refs/heads/*) ref_words="branch ${first#refs/heads/}" ;;
  refs/tags/*) ref_words="tag ${first#refs/tags/}" ;;
esac
if [ -n "$remote" ]; then
  ref_words="$ref_words of remote $remote"
elif [ "$history" = "$fresh" ]; then
  ref_words="$ref_words of $repo"
else
  ref_words="$ref_words of the repository itself"
fi
ref_words=$("$python" "$helper" shown 40 "$ref_words")
ref_words=${ref_words:1:-1}
count=$(wc -l <<<"$on")
echo "the commit is on $(describe_ref "$first")"
[ "$count" = 1 ] || echo "  and $((count - 1)) more of the project's own branches and tags"
[ -z "$exact" ] || echo "  the tag $(shown "$exact") points at the commit itself"

if [ ! -d "$fresh" ]; then
  quelmo_fresh_clone "$repo" "$fresh" >"$work/clone.log" 2>&1 || { sed 's/^/  /' "$work/clone.log" | tail -n 5; cannot "could not clone $shown_repo"; }
fi
built=
if [ -n "${QUELMO_VERIFY_BUILDS:-}" ]; then
  built=$QUELMO_VERIFY_BUILDS/quelmo-eval-$commit-$preset
  [ -f "$built.built" ] || built=
fi
if [ -n "$built" ]; then
  echo "that commit's build with preset $preset is taken from $(shown "$built" 200)"
else
  echo "building that commit with preset $preset in $(shown "$fresh" 200) ..."
  quelmo_rebuild "$fresh" "$commit" "$preset" "$work" || cannot "the commit: $QUELMO_REBUILD_FAILED"
  built=$fresh
  if [ -n "${QUELMO_VERIFY_BUILDS:-}" ]; then
    mkdir -p "$QUELMO_VERIFY_BUILDS"
    built=$QUELMO_VERIFY_BUILDS/quelmo-eval-$commit-$preset
    rm -rf "$built" "$built.built"
    mv "$fresh" "$built" && touch "$built.built"
  fi
fi
rebuilt_zip=$built/build/$preset/package/$folder.zip
rebuilt_program=$built/build/$preset/$program
[ -f "$rebuilt_zip" ] || refuse "the commit makes no $folder.zip: the download's folder is not its own"
[ -f "$rebuilt_program" ] || refuse "the commit makes no $program: the download's program file is not its own"

# Both comparisons, indented: a line that starts at the margin is this
# script's own.
verdict=0
QUELMO_UNPACKED_A=$unpacked quelmo_compare_builds "  " "$unpacked/$folder/$program" "$rebuilt_program" \
  "the download's $program" "the one built here" "$zip" "$rebuilt_zip" "the download's zip" "the zip built here" ||
  verdict=1
if [ "$verdict" = 0 ]; then
  verdict "identical: the download is byte for byte what commit ${commit:0:12} makes with preset $preset ($ref_words)"
  exit 0
fi

# The toolchain here, as its own build wrote it down from its own compiler,
# and what the download says of the one that made it: its word, which no
# byte here confirms, so it excuses nothing.
rebuilt_info=$(unzip -p "$rebuilt_zip" "$folder/BUILDINFO.txt")
differs=()
for key in Compiler Compiler-Package Compiler-Runtime-Package Binutils Binutils-Package MinGW-w64-Runtime \
           MinGW-w64-Headers-Package MinGW-w64-CRT-Package Zip Zip-Package; do
  ours=$(sed -n "s/^$key: //p" <<<"$rebuilt_info" | head -n 1)
  theirs=$(field "$key")
  [ "$ours" = "$theirs" ] || differs+=("$key")
done
if [ "${#differs[@]}" -gt 0 ]; then
  echo "the toolchain here (read from its compiler and tools) is not the one the download's BUILDINFO.txt names:"
  for key in "${differs[@]}"; do
    echo "  $key: here $(shown "$(sed -n "s/^$key: //p" <<<"$rebuilt_info" | head -n 1)")"
    echo "  $key: the download says $(shown "$(field "$key")")"
  done
  echo "that is the download's own word; a build made with the toolchain it names would tell"
fi
verdict "DIFFERENT: the download is not what commit ${commit:0:12} makes here with preset $preset (see above)"
exit 1
