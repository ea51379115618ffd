#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# The README shows each examples/rewrite.* program whole: a code block
# right after a line that links to the file and ends with a colon, as in
#
#   The whole of [examples/rewrite.c](examples/rewrite.c):
#
# must hold the file's text to the byte, and every examples/rewrite.* file
# must have such a block.
#   readme_examples_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

: >"$scratch/named"
# Writes each named block to $scratch/<its file name>, and the names, one a
# line, to $scratch/named.
awk -v dir="$scratch" '
  /^```/ && !open {
    open = 1
    name = ""
    if (last ~ /\]\(examples\/rewrite\.[A-Za-z0-9]+\)[^(]*:$/) {
      name = last
      sub(/.*\]\(examples\//, "", name)
      sub(/\).*/, "", name)
      print name >> (dir "/named")
      printf "" > (dir "/" name)
    }
    next
  }
  /^```/ { open = 0; next }
  open && name != "" { print >> (dir "/" name) }
  !open && /[^ ]/ { last = $0 }
' "$source/README.md"

failed=0
for file in "$source"/examples/rewrite.*; do
  name=$(basename "$file")
  if ! grep -qx "$name" "$scratch/named" 2>/dev/null; then
    echo "README.md shows no block of examples/$name" >&2
    failed=1
  elif ! cmp -s "$file" "$scratch/$name"; then
    echo "README.md's block of examples/$name differs from the file:" >&2
    diff "$file" "$scratch/$name" >&2 || true
    failed=1
  fi
done
while read -r name; do
  [ -f "$source/examples/$name" ] || { echo "README.md shows examples/$name, which is not there" >&2; failed=1; }
done <"$scratch/named"
[ "$(sort "$scratch/named" | uniq -d)" = "" ] || { echo "README.md shows a file twice" >&2; failed=1; }
((failed == 0)) || exit 1
echo "README examples: $(tr '\n' ' ' <"$scratch/named")ok"
