#!/usr/bin/env bash
# Checks a built program file from outside, without running it: the PE type
# and machine, that it imports only Windows' own DLLs, that it carries the
# version information, the icon and a manifest for its own architecture that
# declares per-monitor DPI awareness, and that it is hardened as well-kept
# Windows programs are: ASLR (DYNAMIC_BASE, relocations kept so the loader
# can really move it, HIGH_ENTROPY_VA in the 64-bit form), DEP (NX_COMPAT),
# the stack protector linked in, no time stamp of the build.
# Usage: check-program-file.sh PROGRAM.exe win32|win64
# Prints one line per check; exits non-zero when any fails.
set -uo pipefail
exe=$1 form=$2
case $form in
  win32) triple=i686-w64-mingw32 file_type='PE32 executable (GUI) Intel 80386' arch=x86 ;;
  win64) triple=x86_64-w64-mingw32 file_type='PE32+ executable (GUI) x86-64' arch=amd64 ;;
  *) echo "usage: check-program-file.sh PROGRAM.exe win32|win64" >&2; exit 2 ;;
esac
failed=0
check() {  # check WHAT OK(0/1) [DETAIL]
  if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1${3:+ ($3)}"; failed=1; fi
}
if [ ! -f "$exe" ]; then echo "FAILED: no program at $exe"; exit 1; fi

described=$(file -b "$exe")
[[ $described == "$file_type"* ]]; check "file type: $file_type" $? "$described"

objdump=$(command -v "$triple-objdump" || command -v objdump)
headers=$("$objdump" -p "$exe" 2>&1)

# Windows' own DLLs only: no runtime DLL of the compiler (libgcc, libstdc++,
# winpthread) may be needed beside the program.
system_dlls=' advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll version.dll ws2_32.dll '
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
# Every imported name, of every DLL.
imports_all=$(awk '/DLL Name:/ { in_dll = 1; next } in_dll && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $NF }' <<<"$headers")
foreign=
for dll in $imports; do
  case $system_dlls in *" $dll "*) ;; *) foreign="$foreign $dll" ;; esac
done
[ -n "$imports" ] && [ -z "$foreign" ]; check "imports only system DLLs: ${imports% }" $? "not Windows' own:${foreign:- none found}"

# The logarithm stage calls the C runtime's own `log`: msvcrt.dll's export,
# bound through the import table (not a copy linked into the program).
msvcrt_imports=$(awk '/DLL Name:/ { in_msvcrt = (tolower($3) == "msvcrt.dll"); next }
                      in_msvcrt && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $NF }' <<<"$headers")
grep -qx 'log' <<<"$msvcrt_imports"; check "imports log from msvcrt.dll" $? "msvcrt.dll imports no log"

# Hardening. DllCharacteristics: DYNAMIC_BASE 0x40 (ASLR), NX_COMPAT 0x100
# (DEP), HIGH_ENTROPY_VA 0x20 (64-bit ASLR). ASLR moves only an image that
# keeps its base relocations: no RELOCS_STRIPPED (0x1) in the COFF
# characteristics and a base relocation directory that is not empty (the
# 32-bit linker used to leave it out of programs).
hex_field() { sed -nE "s/^$1[[:space:]]+(0x)?([0-9a-fA-F]+)\$/\2/p" <<<"$headers" | head -n 1; }
dll_characteristics=$((16#$(hex_field DllCharacteristics)))
coff_characteristics=$((16#$(hex_field Characteristics)))
flag() { [ $((dll_characteristics & $1)) -ne 0 ]; }
flag 0x40; check "ASLR: DYNAMIC_BASE" $? "DllCharacteristics $(printf 0x%04x $dll_characteristics)"
flag 0x100; check "DEP: NX_COMPAT" $? "DllCharacteristics $(printf 0x%04x $dll_characteristics)"
if [ "$form" = win64 ]; then
  flag 0x20; check "64-bit ASLR: HIGH_ENTROPY_VA" $? "DllCharacteristics $(printf 0x%04x $dll_characteristics)"
fi
relocation_size=$(awk '/Base Relocation Directory/ && $1 == "Entry" { print $4; exit }' <<<"$headers")
[ $((coff_characteristics & 0x1)) -eq 0 ] && [ -n "$relocation_size" ] && [ $((16#$relocation_size)) -gt 0 ]
check "relocations kept for ASLR: $((16#${relocation_size:-0})) bytes of base relocations" $? \
  "characteristics $(printf 0x%04x $coff_characteristics), base relocation directory size ${relocation_size:-none}"
# -fstack-protector-strong's check, from libssp linked statically: the
# program contains __stack_chk_fail (the static linker pulls it in only for
# code that calls it) or imports it.
symbols=$("$objdump" -t "$exe" 2>/dev/null | awk '{ print $NF }')
grep -qE '^_{2,3}stack_chk_fail$' <<<"$symbols$(printf '\n%s' "$imports_all")"
check "stack protector: __stack_chk_fail linked in" $? "neither contained nor imported"
# Reproducible: the COFF header's time stamp (4 bytes, 8 bytes after the PE
# signature, whose offset the DOS header holds at 60) is left 0.
pe_offset=$(od -An -tu4 --endian=little -j60 -N4 "$exe" | tr -d ' ')
stamp=$(od -An -tu4 --endian=little -j$((pe_offset + 8)) -N4 "$exe" | tr -d ' ')
[ "$stamp" = 0 ]
check "no time stamp of the build in the PE header" $? "Time/Date $(sed -nE 's/^Time\/Date[[:space:]]+//p' <<<"$headers")"

# The top level of the resource directory lists the resource types.
types=$(sed -nE 's/^[0-9a-f]{3}   Entry: ID: 0x0*([0-9a-f]+),.*/\1/p' <<<"$headers" | tr '\n' ' ')
has_type() { case " $types" in *" $1 "*) return 0 ;; esac; return 1; }
has_type 10; check "version information (resource type 16)" $? "types: $types"
has_type 3 && has_type e; check "icon (resource types 3 and 14)" $? "types: $types"
has_type 18; check "manifest (resource type 24)" $? "types: $types"
manifest_arch=$(grep -a -o 'assemblyIdentity type="win32" name="Quelmo.QuelmoEval" version="[0-9.]*" processorArchitecture="[a-z0-9]*"' "$exe" | sed -E 's/.*processorArchitecture="([a-z0-9]*)"/\1/' | head -n 1)
[ "$manifest_arch" = "$arch" ]; check "manifest for $arch" $? "manifest says '${manifest_arch:-nothing}'"
# Per-monitor DPI awareness, in the form Windows 10 and later read and in the
# one Windows 7 to 8.1 read, each in its own namespace.
dpi_awareness='<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>'
dpi_aware='<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>'
grep -a -q -F "$dpi_awareness" "$exe"; check "manifest: dpiAwareness PerMonitorV2, PerMonitor (Windows 10 and later)" $? "not found"
grep -a -q -F "$dpi_aware" "$exe"; check "manifest: dpiAware true/pm (Windows 7 to 8.1)" $? "not found"
# No test seam can be switched on in the shipped program: it holds no
# QUELMO_SEAM text, neither as bytes nor as UTF-16.
narrow_seams=$(grep -a -c 'QUELMO_SEAM' "$exe" || true)
wide_seams=$(LC_ALL=C grep -a -c -P 'Q\x00U\x00E\x00L\x00M\x00O\x00_\x00S\x00E\x00A\x00M' "$exe" || true)
seam_text=$((narrow_seams + wide_seams))
[ "$seam_text" -eq 0 ]; check "no QUELMO_SEAM text in the program" $? "found $seam_text times"
exit $failed
