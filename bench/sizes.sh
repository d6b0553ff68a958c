#!/usr/bin/env bash
# Prints the stripped sizes of velunor and velunor.exe against their goals, and the bundle's compressed bytes.
#   bench/sizes.sh PATH_TO_VELUNOR PATH_TO_BUNDLE_SIZE [PATH_TO_VELUNOR_EXE]
# velunor.exe is the one scripts/build-windows made; without it its line says so.
set -euo pipefail
copy=$(mktemp)
trap 'rm -f "$copy"' EXIT

# NAME STRIP FILE GOAL_KIB: strips a copy of FILE and prints its size against the goal.
report() {
  "$2" -o "$copy" "$3"
  local bytes kib verdict
  bytes=$(stat -c %s "$copy")
  kib=$(awk "BEGIN{printf \"%.1f\", $bytes/1024}")
  verdict=$(awk "BEGIN{print ($bytes <= $4 * 1024) ? \"meets\" : \"misses\"}")
  printf '%-24s %8s bytes stripped (%s KiB): %s the goal of at most %s KiB\n' "$1" "$bytes" "$kib" "$verdict" "$4"
}

report velunor strip "$1" 256
if [ -n "${3:-}" ] && [ -f "$3" ]; then
  report velunor.exe x86_64-w64-mingw32-strip "$3" 768
else
  printf '%-24s not built (scripts/build-windows makes it)\n' velunor.exe
fi
"$2"
