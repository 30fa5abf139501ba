#!/usr/bin/env bash
# Configuring stops, naming the character and saying why, where the build
# folder's path holds what CMake's Makefiles cannot build with: each of
# ? : | " ; and a [ or a ] without its pair; and goes on where the brackets
# pair up, among blanks, $, quotes and letters beyond ASCII.
# Usage: path_check.sh TREE
set -euo pipefail
tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

for character in '?' ':' '|' '"' ';' '[' ']'; do
  words="'$character'"
  if [[ "$character" == [][] ]]; then words="a '[' or ']' without its pair"; fi
  folder="$work/build $character x"
  status=0
  cmake -S "$tree" -B "$folder" >"$work/out" 2>&1 || status=$?
  if ((status == 0)); then
    echo "configuring in a folder with $character went on"
    failed=$((failed + 1))
  elif ! tr -s '\n ' '  ' <"$work/out" | grep -q -F "holds $words, which make or CMake itself takes"; then
    echo "configuring in a folder with $character stopped, but not saying that it holds $words:"
    cat "$work/out"
    failed=$((failed + 1))
  fi
done

folder="$work/c++ [1] \$x 'é"
if ! cmake -S "$tree" -B "$folder" >"$work/out" 2>&1; then
  echo "configuring in $folder stopped:"
  cat "$work/out"
  failed=$((failed + 1))
fi
((failed == 0))
