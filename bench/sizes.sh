#!/usr/bin/env bash
# Prints the stripped size of the velunor executable and the bundle's compressed bytes.
#   bench/sizes.sh PATH_TO_VELUNOR PATH_TO_BUNDLE_SIZE
set -euo pipefail
copy=$(mktemp)
trap 'rm -f "$copy"' EXIT
strip -o "$copy" "$1"
bytes=$(stat -c %s "$copy")
printf '%-24s %8s bytes stripped (%s KiB)\n' velunor "$bytes" "$(awk "BEGIN{printf \"%.1f\", $bytes/1024}")"
"$2"
