#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# lifetime_test.sh CXX INCLUDE_DIR: cpp_lifetime.cpp compiles with CASE 0,
# and each other case fails to, on a deleted function: the reason the
# header gives, not some other fault.
set -uo pipefail
cxx=$1 include=$2
source=$(dirname "$0")/cpp_lifetime.cpp
compile() { "$cxx" -std=c++20 -fsyntax-only -DCASE="$1" -I"$include" "$source" 2>&1; }
failed=0
out=$(compile 0) || { echo "case 0 does not compile:" >&2; echo "$out" >&2; failed=1; }
for case in 1 2 3 4 5 6; do
  if out=$(compile "$case"); then
    echo "case $case compiles: a view outlives its owner" >&2
    failed=1
  elif ! grep -q deleted <<<"$out"; then
    echo "case $case fails for another reason:" >&2
    echo "$out" >&2
    failed=1
  fi
done
((failed == 0)) && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$failed"
