#!/usr/bin/env bash
# Makes a build's download zip with its package target and checks it as a
# user would: it unpacks to one folder holding the program, the README, the
# fleet page (the sources' own, byte for byte), BUILDINFO.txt and SHA256SUMS, which `sha256sum -c` accepts; BUILDINFO.txt
# names the commit the build was made from.
# Usage: check-package.sh BUILD_DIR ZIP_NAME
set -euo pipefail
build=$1 zip=$2
cmake --build "$build" --target package_zip >/dev/null
[ -f "$build/package/$zip" ] || { echo "FAILED: no $build/package/$zip"; exit 1; }
unpacked=$(mktemp -d); trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$build/package/$zip")
folder=$unpacked/${zip%.zip}
listing=$(cd "$folder" && ls | LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = "BUILDINFO.txt README.md SHA256SUMS quelmo-eval.exe quelmo-fleet.html " ] || { echo "FAILED: $zip holds: $listing"; exit 1; }
(cd "$folder" && sha256sum -c SHA256SUMS)
commit=$(sed -n 's/^Commit: //p' "$folder/BUILDINFO.txt")
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
cmp "$folder/quelmo-fleet.html" "$source/fleet/quelmo-fleet.html" || { echo "FAILED: $zip's quelmo-fleet.html is not the sources' fleet/quelmo-fleet.html"; exit 1; }
# The commit of the sources' own repository only (as cmake/source-state.cmake
# takes it): none for sources inside a folder of another one.
head=unknown
top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) || top=
if [ -n "$top" ] && [ "$(realpath "$top")" = "$(realpath "$source")" ]; then
  head=$(git -C "$source" rev-parse -q --verify HEAD 2>/dev/null || echo unknown)
fi
[ "$commit" = "$head" ] || { echo "FAILED: BUILDINFO.txt names commit '$commit', the sources are at $head"; exit 1; }
echo "BUILDINFO.txt names commit $commit and build $(sed -n 's/^Build: //p' "$folder/BUILDINFO.txt")"
echo "ok: $zip unpacks to ${zip%.zip}/ with $listing and its checksums hold"
