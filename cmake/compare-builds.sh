#!/usr/bin/env bash
# Compares two builds of the program byte for byte: two program files, or two
# download zips. When they differ it says where:
# - in a program file, the PE part that holds each differing byte (a header
#   field such as TimeDateStamp or CheckSum, a data directory, the section
#   table, a section such as .text or .rsrc, the COFF symbol table), with the
#   number of bytes and their file offsets;
# - in a zip, the entries that are missing or out of order, that differ in
#   time, permissions or size, or in content (a program file inside is then
#   taken apart as above, a text shown as a diff).
# Usage: compare-builds.sh A B [NAME_A NAME_B]
# QUELMO_UNPACKED_A: a folder where the zip A has already been unpacked (by a
# caller that checked it), taken instead of unpacking it again.
# Prints "identical" or the differences; exits 0 when identical, 1 when they
# differ, 2 when a file is missing or unreadable.
set -uo pipefail
a=$1 b=$2 name_a=${3:-$1} name_b=${4:-$2}
for f in "$a" "$b"; do
  [ -f "$f" ] && [ -r "$f" ] || { echo "compare-builds: no file at $f" >&2; exit 2; }
done

u16() { od -An -tu2 --endian=little -j"$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 --endian=little -j"$2" -N4 "$1" | tr -d ' '; }
is_pe() { [ "$(head -c 2 "$1")" = MZ ]; }
is_zip() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" = 504b0304 ]; }

# pe_regions FILE: "START END NAME" (file offsets, END exclusive) for every
# part of a PE file: the DOS header, each field of the COFF and optional
# headers, each data directory, the section table, each section's raw data,
# the COFF symbol and string tables.
pe_regions() {
  local f=$1 pe coff opt magic optsize nsec symtab nsyms dirs ndirs i at name raw_size raw_ptr
  pe=$(u32 "$f" 60)
  echo "0 $pe DOS header and stub"
  echo "$pe $((pe + 4)) PE signature"
  coff=$((pe + 4))
  while read -r off size field; do
    echo "$((coff + off)) $((coff + off + size)) COFF header: $field"
  done <<'EOF'
0 2 Machine
2 2 NumberOfSections
4 4 TimeDateStamp (the time of linking)
8 4 PointerToSymbolTable
12 4 NumberOfSymbols
16 2 SizeOfOptionalHeader
18 2 Characteristics
EOF
  nsec=$(u16 "$f" $((coff + 2)))
  symtab=$(u32 "$f" $((coff + 8)))
  nsyms=$(u32 "$f" $((coff + 12)))
  optsize=$(u16 "$f" $((coff + 16)))
  opt=$((coff + 20))
  magic=$(u16 "$f" "$opt")
  if [ "$magic" = 523 ]; then  # 0x20b: PE32+
    fields='0 2 Magic|2 1 MajorLinkerVersion|3 1 MinorLinkerVersion|4 4 SizeOfCode|8 4 SizeOfInitializedData|12 4 SizeOfUninitializedData|16 4 AddressOfEntryPoint|20 4 BaseOfCode|24 8 ImageBase|32 4 SectionAlignment|36 4 FileAlignment|40 2 MajorOperatingSystemVersion|42 2 MinorOperatingSystemVersion|44 2 MajorImageVersion|46 2 MinorImageVersion|48 2 MajorSubsystemVersion|50 2 MinorSubsystemVersion|52 4 Win32VersionValue|56 4 SizeOfImage|60 4 SizeOfHeaders|64 4 CheckSum (follows from every other byte)|68 2 Subsystem|70 2 DllCharacteristics|72 8 SizeOfStackReserve|80 8 SizeOfStackCommit|88 8 SizeOfHeapReserve|96 8 SizeOfHeapCommit|104 4 LoaderFlags|108 4 NumberOfRvaAndSizes'
    dirs=$((opt + 112)) ndirs=$(u32 "$f" $((opt + 108)))
  else
    fields='0 2 Magic|2 1 MajorLinkerVersion|3 1 MinorLinkerVersion|4 4 SizeOfCode|8 4 SizeOfInitializedData|12 4 SizeOfUninitializedData|16 4 AddressOfEntryPoint|20 4 BaseOfCode|24 4 BaseOfData|28 4 ImageBase|32 4 SectionAlignment|36 4 FileAlignment|40 2 MajorOperatingSystemVersion|42 2 MinorOperatingSystemVersion|44 2 MajorImageVersion|46 2 MinorImageVersion|48 2 MajorSubsystemVersion|50 2 MinorSubsystemVersion|52 4 Win32VersionValue|56 4 SizeOfImage|60 4 SizeOfHeaders|64 4 CheckSum (follows from every other byte)|68 2 Subsystem|70 2 DllCharacteristics|72 4 SizeOfStackReserve|76 4 SizeOfStackCommit|80 4 SizeOfHeapReserve|84 4 SizeOfHeapCommit|88 4 LoaderFlags|92 4 NumberOfRvaAndSizes'
    dirs=$((opt + 96)) ndirs=$(u32 "$f" $((opt + 92)))
  fi
  while IFS=' ' read -r off size field; do
    echo "$((opt + off)) $((opt + off + size)) optional header: $field"
  done < <(tr '|' '\n' <<<"$fields")
  local dir_names=(Export Import Resource Exception Certificate "Base relocation" Debug Architecture
                   "Global pointer" TLS "Load config" "Bound import" "Import address table"
                   "Delay import" "CLR runtime" Reserved)
  for ((i = 0; i < ndirs && i < 16; i++)); do
    echo "$((dirs + 8 * i)) $((dirs + 8 * i + 8)) data directory: ${dir_names[$i]}"
  done
  local sections=$((opt + optsize)) strtab=$((symtab + 18 * nsyms))
  for ((i = 0; i < nsec; i++)); do
    at=$((sections + 40 * i))
    name=$(dd if="$f" bs=1 skip="$at" count=8 2>/dev/null | tr -d '\0')
    if [[ $name =~ ^/([0-9]+)$ ]] && [ "$symtab" -gt 0 ]; then
      name=$(tail -c +$((strtab + BASH_REMATCH[1] + 1)) "$f" | head -c 64 | tr '\0' '\n' | head -n 1)
    fi
    raw_size=$(u32 "$f" $((at + 16)))
    raw_ptr=$(u32 "$f" $((at + 20)))
    echo "$at $((at + 40)) section table: the entry of $name"
    [ "$raw_size" -gt 0 ] && echo "$raw_ptr $((raw_ptr + raw_size)) section $name"
  done
  if [ "$symtab" -gt 0 ]; then
    echo "$symtab $strtab COFF symbol table"
    echo "$strtab $((strtab + $(u32 "$f" "$strtab"))) COFF string table"
  fi
}

# explain_pe A B INDENT: where two program files differ, part by part.
explain_pe() {
  local a=$1 b=$2 indent=$3 size_a size_b regions
  size_a=$(stat -c %s "$a") size_b=$(stat -c %s "$b")
  [ "$size_a" = "$size_b" ] || echo "${indent}sizes differ: $size_a and $size_b bytes (the offsets below are compared up to the shorter)"
  if ! is_pe "$a" || ! is_pe "$b"; then
    cmp "$a" "$b" 2>&1 | sed "s/^/$indent/"
    return
  fi
  regions=$(pe_regions "$a" | sort -n -k1,1)
  cmp -l "$a" "$b" 2>/dev/null | awk -v indent="$indent" -v regions="$regions" '
    BEGIN {
      n = split(regions, lines, "\n")
      for (i = 1; i <= n; i++) {
        split(lines[i], f, " ")
        start[i] = f[1]; end[i] = f[2]
        name[i] = lines[i]; sub(/^[0-9]+ [0-9]+ /, "", name[i])
      }
      r = 1
    }
    {
      off = $1 - 1
      while (r <= n && end[r] <= off) r++
      if (r <= n && start[r] <= off) region = name[r]
      else region = "outside every header, table and section (padding)"
      if (!(region in count)) { seen[m++] = region; first[region] = off }
      count[region]++; last[region] = off; total++
    }
    END {
      if (total == 0) exit
      printf "%s%d byte%s differ%s:\n", indent, total, total == 1 ? "" : "s", total == 1 ? "s" : ""
      for (i = 0; i < m; i++) {
        g = seen[i]
        printf "%s  %s: %d byte%s at file offset 0x%x", indent, g, count[g], count[g] == 1 ? "" : "s", first[g]
        if (last[g] != first[g]) printf "..0x%x", last[g]
        printf "\n"
      }
    }'
}

# zip_listing ZIP: one line per entry, in the zip's order: its permissions,
# size, time (UTC as stored) and name.
zip_listing() {
  zipinfo -T -l "$1" 2>/dev/null | awk 'NF >= 9 && $1 ~ /^[-dl][-rwxsStT]+$/ { print $1, $4, $8, $9 }'
}

explain_zip() {
  local a=$1 b=$2 work listing_a listing_b names_a names_b entry la lb found=0
  work=$(mktemp -d); trap 'rm -rf "$work"' RETURN
  listing_a=$(zip_listing "$a") listing_b=$(zip_listing "$b")
  names_a=$(awk '{ print $4 }' <<<"$listing_a") names_b=$(awk '{ print $4 }' <<<"$listing_b")
  if [ "$names_a" != "$names_b" ]; then
    found=1
    echo "  the entries differ (names or order):"
    diff <(echo "$names_a") <(echo "$names_b") | sed -n 's/^</    only or earlier in A:/p; s/^>/    only or earlier in B:/p'
  fi
  local dir_a=${QUELMO_UNPACKED_A:-$work/a}
  mkdir -p "$work/a" "$work/b"
  [ -n "${QUELMO_UNPACKED_A:-}" ] || unzip -q -o "$a" -d "$work/a" >/dev/null 2>&1
  unzip -q -o "$b" -d "$work/b" >/dev/null 2>&1
  while read -r entry; do
    [ -n "$entry" ] || continue
    la=$(awk -v e="$entry" '$4 == e' <<<"$listing_a") lb=$(awk -v e="$entry" '$4 == e' <<<"$listing_b")
    [ -n "$lb" ] || continue
    if [ "$la" != "$lb" ]; then
      found=1
      echo "  entry $entry: permissions, size or time differ"
      echo "    A: $la"
      echo "    B: $lb"
    fi
    case $entry in */) continue ;; esac
    if ! cmp -s "$dir_a/$entry" "$work/b/$entry"; then
      found=1
      echo "  entry $entry: its content differs"
      if is_pe "$dir_a/$entry"; then
        explain_pe "$dir_a/$entry" "$work/b/$entry" "    "
      else
        diff -u --label "A/$entry" --label "B/$entry" "$dir_a/$entry" "$work/b/$entry" | head -n 40 | sed 's/^/    /'
      fi
    fi
  done <<<"$names_a"
  if [ "$found" = 0 ]; then
    echo "  every entry agrees in name, order, permissions, time and content; the zip's own bytes differ"
    echo "  (compression or zip's own fields; another zip program?): $(cmp "$a" "$b" 2>&1 | sed 's/^[^:]*: //')"
  fi
}

if cmp -s "$a" "$b"; then
  echo "identical: $name_a and $name_b ($(sha256sum <"$a" | cut -d' ' -f1))"
  exit 0
fi
echo "DIFFERENT: $name_a and $name_b"
if is_zip "$a" && is_zip "$b"; then
  explain_zip "$a" "$b"
elif is_pe "$a" && is_pe "$b"; then
  explain_pe "$a" "$b" "  "
else
  echo "  $(cmp "$a" "$b" 2>&1)"
fi
exit 1
