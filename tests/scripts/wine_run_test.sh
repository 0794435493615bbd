#!/usr/bin/env bash
# cmake/wine-run.sh, the runner of every Windows test, when the run ends
# badly: a crash of Wine itself (its loader killed by a signal) is said and
# the test run once more, once; a program's own crash (its exception code),
# a failing test and a run that is not a test's are never run again. One row
# per case, with a stand-in for Wine's loader and server, so that it needs no
# Wine and shows the moment the loader dies.
# Usage: tests/scripts/wine_run_test.sh  (the test command runs it)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-wine-run-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The stand-in loader: each start takes the next of the row's endings
# (ok, fail, exception, segv, abrt, bus) and says which start it was.
mkdir -p "$tmp/bin"
cat >"$tmp/bin/loader" <<'EOF'
#!/usr/bin/env bash
case ${1:-} in *.exe) ;; *) exit 0 ;; esac  # --version, reg import, taskkill
n=$(($(cat "$QUELMO_TEST_STARTS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$QUELMO_TEST_STARTS"
read -r -a endings <<<"$QUELMO_TEST_ENDINGS"
echo "start $n"
case ${endings[$((n - 1))]:-ok} in
  ok) exit 0 ;;
  fail) exit 1 ;;
  exception) exit 5 ;;  # an access violation, 0xC0000005, as Wine ends it
  segv) kill -SEGV $$ ;;
  abrt) kill -ABRT $$ ;;
  bus) kill -BUS $$ ;;
esac
EOF
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/wineserver"
chmod +x "$tmp/bin/loader" "$tmp/bin/wineserver"
# A file that reads as a 64-bit PE program (the machine field at the offset
# that byte 60 gives, plus 4).
head -c 128 /dev/zero >"$tmp/test.exe"
printf '\x40' | dd of="$tmp/test.exe" bs=1 seek=60 conv=notrunc status=none
printf '\x64\x86' | dd of="$tmp/test.exe" bs=1 seek=68 conv=notrunc status=none
mkdir -p "$tmp/prefix" && : >"$tmp/prefix/system.reg"

failed=0
# row NAME ENDINGS AGAIN CODE STARTS SAID: ENDINGS the loader's, one per
# start; AGAIN the value of QUELMO_WINE_AGAIN_ON_CRASH; CODE the runner's exit
# code; STARTS how many times it started the program; SAID 1 when it says
# that Wine crashed.
row() {
  local name=$1 endings=$2 again=$3 code=$4 starts=$5 said=$6 out rc got_starts got_said=0
  rm -f "$tmp/starts"
  out=$(env -u QUELMO_DISPLAY -u QUELMO_PRIVATE_DISPLAY -u QUELMO_NICE PATH="$tmp/bin:$PATH" DISPLAY=:quelmo-test \
    WINEPREFIX="$tmp/prefix" QUELMO_BUILD_DIR="$tmp" QUELMO_WINE64_LOADER="$tmp/bin/loader" \
    QUELMO_WINE_AGAIN_ON_CRASH="$again" QUELMO_TEST_ENDINGS="$endings" QUELMO_TEST_STARTS="$tmp/starts" \
    bash "$root/cmake/wine-run.sh" "$tmp/test.exe" 2>&1 </dev/null)
  rc=$?
  got_starts=$(cat "$tmp/starts" 2>/dev/null || echo 0)
  grep -q '^wine-run: Wine crashed' <<<"$out" && got_said=1
  # Every start's output is passed on.
  local n shown=1
  for ((n = 1; n <= got_starts; n++)); do grep -qx "start $n" <<<"$out" || shown=0; done
  if [ "$rc" = "$code" ] && [ "$got_starts" = "$starts" ] && [ "$got_said" = "$said" ] && [ "$shown" = 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: exit code $rc (want $code), $got_starts starts (want $starts), said $got_said (want $said)," \
      "every start's output shown $shown; its output:"
    sed 's/^/     /' <<<"$out"
    failed=$((failed + 1))
  fi
}
row "a passing test" "ok" 1 0 1 0
row "a failing test" "fail" 1 1 1 0
row "the program's own crash (exception code 5) is its failure" "exception" 1 5 1 0
row "Wine's loader killed by SIGSEGV, then a passing run" "segv ok" 1 0 2 1
row "by SIGABRT, then a failing run: the failure stands" "abrt fail" 1 1 2 1
row "by SIGBUS, then a passing run" "bus ok" 1 0 2 1
row "Wine crashed twice: the second crash fails" "segv segv" 1 139 2 1
row "a crash where the setting is off (the run command)" "segv ok" "" 139 1 0

if [ "$failed" -ne 0 ]; then
  echo "wine-run: $failed rows failed"
  exit 1
fi
echo "wine-run: all 8 rows end as they should"
