#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# abi_test.sh ABIDIFF SOURCE_DIR LIBRARY: the ABI of LIBRARY against that of
# libdirwarp 0.1.0 (lib/abi, written by abidw from its debug build) shows
# additions alone: no function removed or changed, no type changed.
set -euo pipefail
abidiff=$1 source=$2 library=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
gzip -dc "$source/lib/abi/libdirwarp-0.1.0.abi.gz" >"$scratch/old.abi"
status=0
"$abidiff" --headers-dir2 "$source/lib/include" "$scratch/old.abi" "$library" >"$scratch/report" || status=$?
# abidiff's status is a bit field: 4 for a change, 8 for an incompatible
# one; 1 and 2 for its own failures.
if ((status & 11)); then
  echo "abidiff: status $status" >&2
  cat "$scratch/report" >&2
  exit 1
fi
grep -q '^Functions changes summary: 0 Removed, 0 Changed' "$scratch/report" || {
  cat "$scratch/report" >&2
  exit 1
}
grep -q '^Variables changes summary: 0 Removed, 0 Changed' "$scratch/report" || {
  cat "$scratch/report" >&2
  exit 1
}
echo "libdirwarp against 0.1.0:"
cat "$scratch/report"
