#!/usr/bin/env bash
# Checks a download against its sources: reads the commit from the zip's
# BUILDINFO.txt, builds that commit in a fresh folder with the same preset,
# and compares the program file and the zip byte for byte. When the zip
# differs it says which bytes and where (the PE part, the zip entry); when the
# toolchain that made the download is not the one here, it names both
# versions.
#
# Usage: bash scripts/verify-download.sh [--repo REPOSITORY] [--keep] ZIP
#   --repo  where to take the commit from, a path or a URL (default: the
#           repository this script is in)
#   --keep  keep the fresh folder (its path is printed)
# Needs: git, cmake, make, the MinGW-w64 toolchain, zip, unzip and python3 (on
# Debian 12 scripts/bootstrap.sh installs them), and a few minutes.
#
# The download is not trusted: nothing of it reaches the screen as it is
# (every character that is not printable shows as "?", every line is cut to
# 300 characters), it is unpacked within fixed ceilings, and only a commit on
# a branch or tag of the repository is built. The last line is the verdict
# and the exit code says the same:
#   0 "identical: ..."      the download is what the commit makes
#   1 "DIFFERENT: ..."      it is not (the lines above say where)
#   2 "refused: ..."        the download cannot be checked (no or a bad
#                           BUILDINFO.txt, too large, a commit on no branch or
#                           tag, uncommitted changes, not a zip)
#     "cannot check: ..."   nor can it here (a bad command line, a tool
#                           missing, a clone or a build that fails)
# QUELMO_VERIFY_BUILDS=DIR keeps each commit's build (per preset) in DIR and
# takes it from there the next time, for checking several downloads of one
# commit (the repository is still asked whether it has the commit).
set -uo pipefail

# Everything this script and the tools it calls print goes through one filter
# (standard error joins standard output so that the verdict stays last).
if [ -z "${QUELMO_VERIFY_FILTERED:-}" ]; then
  QUELMO_VERIFY_FILTERED=1 bash "$0" "$@" 2>&1 </dev/null |
    LC_ALL=C awk '{
      gsub(/[^[:print:]\t]/, "?")
      if (length($0) > 300) $0 = substr($0, 1, 300) "...(cut)"
      print; fflush()
    }'
  exit "${PIPESTATUS[0]}"
fi

here=$(cd "$(dirname "$0")" && pwd)
# Far above anything a genuine download holds (one program file of a few MB,
# the README, two small texts), far below what fills a disk.
max_zip=$((64 << 20)) max_entry=$((32 << 20)) max_total=$((64 << 20)) max_entries=32

cannot() { echo "cannot check: $*"; exit 2; }
refuse() { echo "refused: $*"; exit 2; }
usage="usage: bash scripts/verify-download.sh [--repo REPOSITORY] [--keep] ZIP"

repo= keep=0 zip=
while [ $# -gt 0 ]; do
  case $1 in
    --repo)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "$usage"; cannot "--repo needs a repository (a path or a URL)"; }
      case $2 in -*) echo "$usage"; cannot "--repo needs a repository, not the option '$2' (write ./$2 for a folder of that name)" ;; esac
      repo=$2; shift 2 ;;
    --repo=*) repo=${1#--repo=}; [ -n "$repo" ] || cannot "--repo needs a repository (a path or a URL)"; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --) shift; [ $# -eq 1 ] && [ -z "$zip" ] || { echo "$usage"; cannot "one ZIP only"; }; zip=$1; shift ;;
    -*) echo "$usage"; cannot "unknown option $1" ;;
    *) [ -z "$zip" ] || { echo "$usage"; cannot "one ZIP only"; }; zip=$1; shift ;;
  esac
done
[ -n "$zip" ] || { echo "$usage"; cannot "no ZIP named"; }
[ -f "$zip" ] || cannot "no file at $zip"
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
name=$(basename "$zip")
for tool in git cmake unzip zip /usr/bin/python3; do
  command -v "$tool" >/dev/null || cannot "$tool is needed (on Debian 12: bash scripts/bootstrap.sh)"
done
size=$(stat -c %s "$zip")
[ "$size" -le "$max_zip" ] || refuse "$name is $size bytes, more than any download of this program ($max_zip)"

work=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-verify.XXXXXX") || cannot "no temporary folder"
if [ "$keep" = 1 ]; then
  echo "the fresh folder is kept: $work"
else
  trap 'rm -rf "$work"' EXIT
fi
# Ended by a signal: the trap above still removes the folder.
trap 'exit 130' INT
trap 'exit 143' TERM

# The download unpacked once, within the ceilings, each checked before a byte
# is written: plain files and folders only, with plain relative names, under
# one top folder, none twice; every entry's size as the zip declares it, and
# no more bytes than that.
unpacked=$work/download
if ! reason=$(/usr/bin/python3 - "$zip" "$unpacked" "$max_entry" "$max_total" "$max_entries" <<'EOF'
import os, re, stat, sys, zipfile, zlib
path, dest, max_entry, max_total, max_entries = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
def shown(text):
    text = "".join(c if " " <= c <= "~" else "?" for c in text)
    return text if len(text) <= 80 else text[:80] + "..."
def refuse(why):
    print(why)
    sys.exit(1)
try:
    archive = zipfile.ZipFile(path)
except (zipfile.BadZipFile, OSError, ValueError) as e:
    refuse("it is not a zip file (%s)" % shown(str(e)))
with archive:
    entries = archive.infolist()
    if len(entries) > max_entries:
        refuse("it holds %d entries, more than any download of this program (%d)" % (len(entries), max_entries))
    seen, tops, total = set(), set(), 0
    plain = re.compile(r"[A-Za-z0-9_][A-Za-z0-9._+-]*(/[A-Za-z0-9_][A-Za-z0-9._+-]*)*/?")
    for e in entries:
        if not plain.fullmatch(e.filename) or ".." in e.filename.split("/"):
            refuse("it holds an entry whose name is not a plain relative path: '%s'" % shown(e.filename))
        if e.filename.rstrip("/") in seen:
            refuse("it holds the entry '%s' twice" % shown(e.filename))
        seen.add(e.filename.rstrip("/"))
        tops.add(e.filename.split("/")[0])
        kind = stat.S_IFMT(e.external_attr >> 16)
        if kind not in (0, stat.S_IFREG, stat.S_IFDIR):
            refuse("its entry '%s' is not a plain file or folder (a link?)" % shown(e.filename))
        if e.flag_bits & 1:
            refuse("its entry '%s' is encrypted" % shown(e.filename))
        if e.file_size > max_entry:
            refuse("its entry '%s' unpacks to %d bytes, more than any file of a download of this program (%d)"
                   % (shown(e.filename), e.file_size, max_entry))
        total += e.file_size
        if total > max_total:
            refuse("its entries unpack to more than %d bytes, more than any download of this program" % max_total)
    if len(tops) != 1:
        refuse("it holds %d top folders, not one" % len(tops))
    os.makedirs(dest)
    written = 0
    for e in entries:
        target = os.path.join(dest, e.filename)
        if e.is_dir():
            os.makedirs(target, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        try:
            with archive.open(e) as source, open(target, "xb") as out:
                left = e.file_size
                while True:
                    chunk = source.read(min(1 << 20, left + 1))
                    if not chunk:
                        break
                    if len(chunk) > left:
                        refuse("its entry '%s' holds more bytes than it declares" % shown(e.filename))
                    left -= len(chunk)
                    written += len(chunk)
                    out.write(chunk)
                if left:
                    refuse("its entry '%s' holds fewer bytes than it declares" % shown(e.filename))
        except (zipfile.BadZipFile, zlib.error, OSError, EOFError, NotImplementedError, RuntimeError, ValueError) as x:
            refuse("its entry '%s' cannot be unpacked (%s)" % (shown(e.filename), shown(str(x))))
EOF
); then
  rm -rf "$unpacked"
  refuse "$name: ${reason:-it could not be unpacked}"
fi
folder=$(cd "$unpacked" && ls)
buildinfo_file=$unpacked/$folder/BUILDINFO.txt

# The commit file, every field checked before anything is done with it.
if [ ! -f "$buildinfo_file" ]; then
  echo "$name holds no BUILDINFO.txt, the file that names the commit a download was built from:"
  echo "nothing tells which sources to build (a download made before BUILDINFO.txt existed, or one that was altered)"
  refuse "$name holds no BUILDINFO.txt"
fi
fields=$(LC_ALL=C sed -n 's/^\([A-Za-z0-9-]*\): .*/\1/p' "$buildinfo_file" | sort | uniq -d | head -n 1)
[ -z "$fields" ] || refuse "BUILDINFO.txt names $fields twice"
field() { LC_ALL=C sed -n "s/^$1: //p" "$buildinfo_file" | head -n 1; }
commit=$(field Commit) form=$(field Form) preset=$(field Preset) build_id=$(field Build)
[[ $commit =~ ^[0-9a-f]{40}$ ]] || refuse "BUILDINFO.txt names no commit (Commit: '$commit')"
[[ $form =~ ^win(32|64)$ ]] || refuse "BUILDINFO.txt names no form of the program (Form: '$form')"
preset=${preset:-$form}
[[ $preset =~ ^win(32|64)$ ]] || refuse "BUILDINFO.txt names no preset of this program (Preset: '$preset')"
if [ "$build_id" = "${commit:0:12}-modified" ]; then
  echo "the download was built from commit $commit with uncommitted changes (build $build_id):"
  echo "no commit makes it, so it cannot be checked against its sources"
  refuse "built from uncommitted changes (build $build_id)"
fi
[ "$build_id" = "${commit:0:12}" ] || refuse "BUILDINFO.txt names build '$build_id', which is not commit ${commit:0:12}"
program=$(cd "$unpacked/$folder" && ls | grep -E '\.exe$')
[ "$(wc -l <<<"$program")" = 1 ] && [ -n "$program" ] || refuse "$name holds no one program file in $folder/"

# A fresh folder with that commit, on a branch or tag of the repository.
if [ -z "$repo" ]; then
  repo=$(git -C "$here/.." rev-parse --show-toplevel 2>/dev/null) || cannot "not in a repository: name one with --repo"
fi
fresh=$work/quelmo-eval-${commit:0:12}
if [ -d "$repo" ]; then clone_args=(--shared); else clone_args=(); fi
git clone -q --no-checkout "${clone_args[@]}" -- "$repo" "$fresh" </dev/null || cannot "could not clone $repo"
if ! git -C "$fresh" cat-file -e "$commit^{commit}" 2>/dev/null; then
  git -C "$fresh" fetch -q origin "$commit" </dev/null 2>/dev/null
  git -C "$fresh" cat-file -e "$commit^{commit}" 2>/dev/null ||
    refuse "commit $commit is not in $repo (fetch it there, or name a repository that has it with --repo)"
fi
# A commit that the repository holds but no branch or tag leads to (fetched
# from someone else's repository, left behind by a rebase) is anybody's.
on=$(git -C "$fresh" for-each-ref --contains "$commit" --format='%(refname)' refs/remotes/origin refs/tags |
  sed -n 's|^refs/remotes/origin/HEAD$||; s|^refs/remotes/origin/\(.*\)|branch \1|p; s|^refs/tags/\(.*\)|tag \1|p')
if [ -z "$on" ]; then
  echo "commit $commit is in $repo, but on no branch or tag of it: whoever made the download may have"
  echo "made the commit too, and put it there (a fetch from another repository is enough)"
  refuse "commit ${commit:0:12} is on no branch or tag of $repo; push it to a branch first, or name the repository that has it on one with --repo"
fi
count=$(wc -l <<<"$on")
on=$(head -n 3 <<<"$on" | paste -sd, - | sed 's/,/, /g')
[ "$count" -le 3 ] || on="$on and $((count - 3)) more"
echo "$name: commit $commit, build $build_id, preset $preset"
echo "the commit is on $on of $repo"

jobs=$(nproc 2>/dev/null || echo 2)
built=
if [ -n "${QUELMO_VERIFY_BUILDS:-}" ]; then
  built=$QUELMO_VERIFY_BUILDS/quelmo-eval-$commit-$preset
  [ -f "$built.built" ] || built=
fi
if [ -n "$built" ]; then
  echo "that commit's build with preset $preset is taken from $built"
else
  git -C "$fresh" checkout -q --detach "$commit" </dev/null || cannot "could not check out $commit"
  echo "building that commit in $fresh ..."
  if ! (cd "$fresh" && cmake --preset "$preset" >"$work/configure.log" 2>&1); then
    tail -n 30 "$work/configure.log"; cannot "the commit could not be configured with preset $preset (see above)"
  fi
  if ! (cd "$fresh" && cmake --build --preset "$preset" --target package_zip -j "$jobs" >"$work/build.log" 2>&1); then
    tail -n 30 "$work/build.log"; cannot "the commit could not be built with preset $preset (see above)"
  fi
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

# The toolchain: another version of a tool may legitimately make other bytes.
rebuilt_info=$(unzip -p "$rebuilt_zip" "$folder/BUILDINFO.txt")
toolchain_differs=0
while IFS= read -r line; do
  key=${line%%: *}
  case $key in Compiler*|Binutils*|MinGW-w64*|Zip*) ;; *) continue ;; esac
  here_line=
  while IFS= read -r l; do [[ $l == "$key: "* ]] && { here_line=$l; break; }; done <<<"$rebuilt_info"
  if [ "$line" != "$here_line" ]; then
    [ "$toolchain_differs" = 1 ] || echo "the toolchain here is not the one that made the download:"
    toolchain_differs=1
    echo "  $key: the download's ${line#*: }; here ${here_line#*: }"
  fi
done <"$buildinfo_file"

# Both comparisons indented: a line that starts at the margin is this
# script's own.
verdict=0
bash "$here/../cmake/compare-builds.sh" "$unpacked/$folder/$program" "$rebuilt_program" \
  "the download's $program" "the one built here" | sed 's/^/  /'
[ "${PIPESTATUS[0]}" = 0 ] || verdict=1
QUELMO_UNPACKED_A=$unpacked bash "$here/../cmake/compare-builds.sh" "$zip" "$rebuilt_zip" "$name" "the zip built here" |
  sed 's/^/  /'
[ "${PIPESTATUS[0]}" = 0 ] || verdict=1
if [ "$verdict" = 0 ]; then
  echo "identical: $name and its program file are byte for byte what commit ${commit:0:12} ($on) makes with preset $preset"
  exit 0
fi
if [ "$toolchain_differs" = 1 ]; then
  echo "DIFFERENT: the download is not what commit ${commit:0:12} makes here with preset $preset; the toolchains differ (see above), which may explain it"
else
  echo "DIFFERENT: the download is not what commit ${commit:0:12} makes with preset $preset and the same toolchain (see above)"
fi
exit 1
