#!/usr/bin/env bash
# Fails when a tracked C or C++ source or header departs from .clang-format, naming each place.
#   format_test.sh SOURCE_DIR CLANG_FORMAT
# Debian's clang-format 14 formats the tree: another version lays out some constructs differently, so it is
# refused rather than trusted. Generated tables are checked too; their data lies between clang-format off and on.
set -euo pipefail
root=$1
clang_format=$2

if ! command -v "$clang_format" >/dev/null; then
  echo "format_test: clang-format not found ($clang_format): Debian's clang-format package brings it" >&2
  exit 1
fi
version=$("$clang_format" --version)
case "$version" in
  *" version 14."*) ;;
  *) echo "format_test: $clang_format is '$version'; the tree is formatted by clang-format 14" >&2; exit 1 ;;
esac

cd "$root"
# The tracked files; where there is no git or no work tree (a copy of the sources), every source outside the
# build folders and the npm packages.
list_sources() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.c'
  else
    find . \( -name .git -o -name node_modules -o -path './build*' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0
  fi
}
# A tracked file deleted in the work tree and not yet committed is left out: there is nothing to check.
files=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && files+=("$file")
done < <(list_sources)
if [ ${#files[@]} -eq 0 ]; then
  echo "format_test: no tracked C or C++ file under $root" >&2
  exit 1
fi

if ! "$clang_format" --dry-run -Werror --style=file "${files[@]}"; then
  echo "format_test: the places above depart from .clang-format; clang-format -i FILE mends them" >&2
  exit 1
fi
echo "format_test: ${#files[@]} files as .clang-format has them"
