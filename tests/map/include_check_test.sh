#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# include_check_test.sh - include_check.py passes map/ as it is and fails,
# saying why, on copies of it with one fault each: an include of a part
# not allowed, one not written from map/'s root, links not allowed (for
# the part of any of a target's sources), a header cycle and a row no
# longer needed.
#
# usage: include_check_test.sh PYTHON CHECK MAP_DIR
set -u
python=$1 check=$2 map=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Runs the check on a fresh copy changed by the command in $2; it must
# fail with a line holding $1.
expect_fault() {
  local fault=$1 change=$2
  rm -rf "$work/map"
  cp -r "$map" "$work/map"
  (cd "$work/map" && eval "$change")
  local err status
  err=$("$python" "$check" "$work/map" 2>&1)
  status=$?
  if [ "$status" != 1 ] || ! grep -qF -- "$fault" <<<"$err"; then
    echo "FAIL: after '$change': status $status, expected a line with '$fault':" >&2
    echo "$err" >&2
    failures=$((failures + 1))
  fi
}

if ! "$python" "$check" "$map"; then
  echo "FAIL: map/ as it is" >&2
  failures=$((failures + 1))
fi
expect_fault 'common/messages.cpp: includes "search/search.hpp" of part search, which common may not use' \
  "sed -i '0,/^#include/s||#include \"search/search.hpp\"\n&|' common/messages.cpp"
expect_fault 'search/walk/walk.cpp: includes "rewrite/verbs.hpp" of part rewrite, which search may not use' \
  "sed -i '0,/^#include/s||#include \"rewrite/verbs.hpp\"\n&|' search/walk/walk.cpp"
expect_fault 'edit/add.cpp: includes "output.hpp", not a file named from map/'"'"'s root' \
  "sed -i '0,/^#include/s||#include \"output.hpp\"\n&|' edit/add.cpp"
expect_fault 'edit/add.cpp: includes "path.hpp", not a file named from map/'"'"'s root' \
  "sed -i '0,/^#include/s||#include \"path.hpp\"\n&|' edit/add.cpp"
expect_fault "the target of search links dirwarp_tool_rewrite (part rewrite), which search may not use" \
  "sed -i 's/USES dirwarp_tool_common/USES dirwarp_tool_common dirwarp_tool_rewrite/' search/CMakeLists.txt"
expect_fault "the target of scan/report links dirwarp_tool_scan (part scan), which scan/report may not use" \
  "echo 'target_link_libraries(dirwarp_tool_report PRIVATE dirwarp_tool_scan)' >>scan/report/CMakeLists.txt"
expect_fault "the target of scan/examine links dirwarp_tool_report (part scan/report), which scan/examine may not use" \
  "sed -i 's/USES dirwarp_tool_search/USES dirwarp_tool_search dirwarp_tool_report/' scan/examine/CMakeLists.txt"
expect_fault "a cycle of includes: search/search.hpp -> search/source.hpp -> search/search.hpp" \
  "sed -i '0,/^#include/s||#include \"search/search.hpp\"\n&|' search/source.hpp"
expect_fault "parts.txt: the row of edit/add.cpp is no longer needed" \
  "echo 'edit/add.cpp common' >>parts.txt"
expect_fault "scan/examine/examine.cpp: includes \"scan/unpack/unpackers.hpp\" of part scan/unpack, which scan/examine may not use" \
  "sed -i '0,/^#include/s||#include \"scan/unpack/unpackers.hpp\"\n&|' scan/examine/examine.cpp"
[ "$failures" = 0 ]
