#!/usr/bin/env bash
# A Windows build of the plugin loads on any Windows and offers the engine and the editor
# exactly their entry points: windows_dll_test.sh DLL OBJDUMP EXPORTS_MAP. It imports only
# DLLs that every Windows has (the C++ runtime, libpng, zlib and Allegro are inside it), and
# exports the entry points of the Linux library's version script (EXPORTS_MAP) under their
# plain names (no "_" in front, no "@N" after).
set -euo pipefail
dll=$1
objdump=$2
map=$3
headers=$("$objdump" -p "$dll") || { echo "$objdump -p $dll failed"; exit 1; }
status=0

system='kernel32|user32|gdi32|advapi32|comdlg32|ole32|shell32|msvcrt|winmm|ddraw|dsound|dinput|dinput8'
imported=$(awk '/DLL Name:/ {print $3}' <<<"$headers")
echo "imports:" $imported
others=$(tr 'A-Z' 'a-z' <<<"$imported" | grep -Evx "($system)\.dll" || true)
if [ -n "$others" ]; then
  echo "imports DLLs that Windows does not have: $others"
  status=1
fi

expected=$(sed -n 's/^ *\(AGS_[A-Za-z0-9]*\);$/\1/p' "$map" | sort)
[ -n "$expected" ] || { echo "no entry points in $map"; exit 1; }
# The name table of the export directory: "[   0] AGS_EditorLoadGame".
exported=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
  awk '/^\t\[/ {print $NF}' | sort)
if [ "$exported" != "$expected" ]; then
  echo "exports other than the entry points, or decorated names:"
  diff <(echo "$expected") <(echo "$exported") || true
  status=1
fi
exit $status
