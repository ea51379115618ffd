#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# run_each.sh - runs every program after "--" with the arguments before
# it, in turn; fails when one of them does, after running them all.
set -u
args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  args+=("$1")
  shift
done
[ $# -gt 0 ] || { echo "usage: run_each.sh [ARG]... -- PROGRAM..." >&2; exit 2; }
shift
status=0
for program in "$@"; do
  "$program" "${args[@]}" || status=1
done
exit "$status"
