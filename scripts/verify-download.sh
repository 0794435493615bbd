#!/usr/bin/env bash
# Checks a download against its sources: reads the commit from the zip's
# BUILDINFO.txt, builds that commit in a fresh folder with the same preset,
# and compares the program file and the zip byte for byte. Prints
# "identical", or which bytes differ and where (the PE part, the zip entry);
# when the toolchain that made the download is not the one here, it names
# both versions.
#
# Usage: bash scripts/verify-download.sh [--repo REPOSITORY] [--keep] ZIP
#   --repo  where to take the commit from, a path or a URL (default: the
#           repository this script is in)
#   --keep  keep the fresh folder (its path is printed)
# Needs: git, cmake, make, the MinGW-w64 toolchain, zip and unzip (on Debian 12
# scripts/bootstrap.sh installs them), and a few minutes.
# Exit code: 0 identical, 1 different, 2 nothing to compare (no BUILDINFO.txt,
# an unknown commit, a build that fails, a bad command line).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo= keep=0 zip=
while [ $# -gt 0 ]; do
  case $1 in
    --repo) repo=${2:-}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "verify-download: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) [ -z "$zip" ] || { echo "verify-download: one ZIP only" >&2; exit 2; }; zip=$1; shift ;;
  esac
done
[ -n "$zip" ] || { echo "usage: bash scripts/verify-download.sh [--repo REPOSITORY] [--keep] ZIP" >&2; exit 2; }
fail() { echo "verify-download: $*" >&2; exit 2; }
[ -f "$zip" ] || fail "no file at $zip"
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
for tool in git cmake unzip zip; do
  command -v "$tool" >/dev/null || fail "$tool is needed (on Debian 12: bash scripts/bootstrap.sh)"
done
entries=$(unzip -Z1 "$zip" 2>/dev/null) || fail "$zip is not a zip file"

# The commit file.
buildinfo_entry=$(grep -m1 -E '^[^/]+/BUILDINFO\.txt$' <<<"$entries")
if [ -z "$buildinfo_entry" ]; then
  fail "$(basename "$zip") holds no BUILDINFO.txt, the file that names the commit a download was built from:
nothing tells which sources to build, so it cannot be checked (a download made before BUILDINFO.txt
existed, or one that was altered)"
fi
folder=${buildinfo_entry%%/*}
buildinfo=$(unzip -p "$zip" "$buildinfo_entry")
field() { sed -n "s/^$1: //p" <<<"$buildinfo" | head -n 1; }
commit=$(field Commit) form=$(field Form) preset=$(field Preset) build_id=$(field Build)
[[ $commit =~ ^[0-9a-f]{40}$ ]] || fail "BUILDINFO.txt names no commit (Commit: '${commit}')"
case $form in win32|win64) ;; *) fail "BUILDINFO.txt names no form of the program (Form: '$form')" ;; esac
preset=${preset:-$form}
case $build_id in
  *-modified) fail "the download was built from commit $commit with uncommitted changes (build $build_id):
no commit makes it, so it cannot be checked against its sources" ;;
esac
program=$(grep -m1 -E "^$folder/[^/]+\\.exe\$" <<<"$entries")
[ -n "$program" ] || fail "$(basename "$zip") holds no program file in $folder/"

# A fresh folder with that commit.
if [ -z "$repo" ]; then
  repo=$(git -C "$here/.." rev-parse --show-toplevel 2>/dev/null) || fail "not in a repository: name one with --repo"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-verify.XXXXXX")
if [ "$keep" = 1 ]; then
  trap 'echo "the fresh folder is kept: $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
fresh=$work/quelmo-eval-${commit:0:12}
if [ -d "$repo" ]; then clone_args=(--shared); else clone_args=(); fi
git clone -q --no-checkout "${clone_args[@]}" "$repo" "$fresh" || fail "could not clone $repo"
if ! git -C "$fresh" checkout -q --detach "$commit" 2>/dev/null; then
  git -C "$fresh" fetch -q origin "$commit" 2>/dev/null && git -C "$fresh" checkout -q --detach "$commit" 2>/dev/null ||
    fail "commit $commit is not in $repo (fetch it there, or name a repository that has it with --repo)"
fi

echo "$(basename "$zip"): commit $commit, build $build_id, preset $preset"
echo "building that commit in $fresh ..."
jobs=$(nproc 2>/dev/null || echo 2)
if ! (cd "$fresh" && cmake --preset "$preset" >"$work/configure.log" 2>&1); then
  tail -n 30 "$work/configure.log"; fail "the commit could not be configured with preset $preset (see above)"
fi
if ! (cd "$fresh" && cmake --build --preset "$preset" --target package_zip -j "$jobs" >"$work/build.log" 2>&1); then
  tail -n 30 "$work/build.log"; fail "the commit could not be built with preset $preset (see above)"
fi
rebuilt_zip=$fresh/build/$preset/package/$folder.zip
rebuilt_program=$fresh/build/$preset/$(basename "$program")
[ -f "$rebuilt_zip" ] || fail "the build made no $folder.zip"

# The toolchain: another version of a tool may legitimately make other bytes.
rebuilt_info=$(unzip -p "$rebuilt_zip" "$folder/BUILDINFO.txt")
toolchain_differs=0
while IFS= read -r line; do
  key=${line%%: *}
  case $key in Compiler*|Binutils*|MinGW-w64*|Zip*) ;; *) continue ;; esac
  here_line=$(grep -m1 "^$key: " <<<"$rebuilt_info")
  if [ "$line" != "$here_line" ]; then
    [ "$toolchain_differs" = 1 ] || echo "the toolchain here is not the one that made the download:"
    toolchain_differs=1
    echo "  $key: the download's ${line#*: }; here ${here_line#*: }"
  fi
done <<<"$buildinfo"

unzip -p "$zip" "$program" >"$work/downloaded.exe"
verdict=0
bash "$here/../cmake/compare-builds.sh" "$work/downloaded.exe" "$rebuilt_program" \
  "the download's $(basename "$program")" "the one built here" || verdict=1
bash "$here/../cmake/compare-builds.sh" "$zip" "$rebuilt_zip" "$(basename "$zip")" "the zip built here" || verdict=1
if [ "$verdict" = 0 ]; then
  echo "identical: $(basename "$zip") and its program file are byte for byte what commit ${commit:0:12} makes with preset $preset"
  exit 0
fi
if [ "$toolchain_differs" = 1 ]; then
  echo "DIFFERENT: the download is not what commit ${commit:0:12} makes here with preset $preset; the toolchains differ (see above), which may explain it"
else
  echo "DIFFERENT: the download is not what commit ${commit:0:12} makes with preset $preset and the same toolchain (see above)"
fi
exit 1
