#!/usr/bin/env bash
# A second configure and build of the whole project with nothing changed does no work, with the contact handle
# empty and set; a changed handle restages the page and relinks the programs.
# rebuild_test.sh <source folder> <build folder of its own> <cmake>
set -euo pipefail
source_dir=$1 build_dir=$2 cmake=$3
rm -rf "$build_dir"

# Configures with the handle $1 and builds; prints the steps that did work (the Makefile generator prints
# "[ NN%] Built target X" for a target with nothing to do, and a line of its own for each step that runs).
build() {
  "$cmake" -S "$source_dir" -B "$build_dir" -G "Unix Makefiles" -DBUILD_TESTING=OFF "-DVELUNOR_CONTACT_HANDLE=$1" \
    >"$build_dir.log" || { cat "$build_dir.log"; exit 1; }
  "$cmake" --build "$build_dir" -j"$(nproc)" >"$build_dir.log" 2>&1 || { cat "$build_dir.log"; exit 1; }
  grep -E '^\[ *[0-9]+%\] ' "$build_dir.log" | grep -v '%\] Built target ' || true
}

failed=0
# handle | what the build must do: nothing, or stage the page and link velunor
cases=(
  "|work"
  "|nothing"
  "wx_id-7|work"
  "wx_id-7|nothing"
  "|work"
  "|nothing"
)
for entry in "${cases[@]}"; do
  handle=${entry%%|*} expect=${entry#*|}
  steps=$(build "$handle")
  if [ "$expect" = nothing ] && [ -n "$steps" ]; then
    echo "FAIL: an unchanged handle \"$handle\" rebuilt:"; echo "$steps"; failed=1
  elif [ "$expect" = work ] && ! { grep -q 'Staging the page' <<<"$steps" && grep -q 'Linking CXX executable ../../velunor$' <<<"$steps"; }; then
    echo "FAIL: the handle \"$handle\" did not restage the page and relink velunor:"; echo "$steps"; failed=1
  else
    echo "ok: handle \"$handle\": $expect"
  fi
done
exit $failed
