#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# The project as packagers and parent projects use it: a plain configure
# and build with nothing asked for needs no GoogleTest; added to an outer
# project with add_subdirectory, it builds the example against
# dirwarp::prefix_map and leaves the outer project's tests, packaging and
# warnings alone.
#   subproject_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# GoogleTest made unfindable: a configure that asked for it would fail.
cmake -S "$source" -B "$scratch/plain" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
cmake --build "$scratch/plain" >/dev/null
[ -x "$scratch/plain/dirwarp-strings" ] && [ -x "$scratch/plain/dirwarp-paths" ]
[ ! -e "$scratch/plain/tests" ] || { echo "a plain configure built the tests" >&2; exit 1; }

mkdir "$scratch/outer"
cat >"$scratch/outer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(outer LANGUAGES CXX)
add_subdirectory("$source" dirwarp)
add_executable(semicolon-map "$source/examples/semicolon_map.cpp")
target_link_libraries(semicolon-map PRIVATE dirwarp::prefix_map)
CMAKE
cmake -S "$scratch/outer" -B "$scratch/outer/build" -G Ninja >/dev/null
cmake --build "$scratch/outer/build" >/dev/null
out=$(BUILD_PATH_PREFIX_MAP='/home/u/proj>/src' "$scratch/outer/build/semicolon-map" /home/u/proj/a.c /other)
[ "$out" = $'/src/a.c\n/other' ] || { echo "semicolon-map printed: $out" >&2; exit 1; }
# Neither CTest nor CPack was set up for the outer project, nor were the
# warning flags put on its targets.
for f in CPackConfig.cmake DartConfiguration.tcl CTestTestfile.cmake; do
  [ ! -e "$scratch/outer/build/$f" ] || { echo "the subproject made the outer $f" >&2; exit 1; }
done
if grep -q -e '-Wpedantic' "$scratch/outer/build/build.ninja"; then
  echo "the subproject's warning flags reached the outer build" >&2
  exit 1
fi
echo "plain configure and subproject: ok"
