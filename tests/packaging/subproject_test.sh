#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# The project as packagers and parent projects use it: a plain configure
# and build with nothing asked for needs no GoogleTest; added to an outer
# project with add_subdirectory, it gives the outer project's programs
# dirwarp::dirwarp (from C and C++), dirwarp::dirwarp_static and
# dirwarp::prefix_map, names every target of its own dirwarp..., so that
# the outer project's own prefix_map does not clash, builds no tests,
# fuzzers or benchmarks even when asked, needs no gzip, leaves the outer
# project's tests, packaging and warnings alone, and has the outer
# project's cmake --install install nothing of it.
#   subproject_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# GoogleTest made unfindable: a configure that asked for it would fail.
cmake -S "$source" -B "$scratch/plain" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
cmake --build "$scratch/plain" >/dev/null
[ -x "$scratch/plain/dirwarp-strings" ] && [ -x "$scratch/plain/dirwarp-paths" ]
[ ! -e "$scratch/plain/tests" ] || { echo "a plain configure built the tests" >&2; exit 1; }

mkdir "$scratch/outer"
cat >"$scratch/outer/prefix_map.c" <<'C'
/* The outer project's own library of the same name as a target of old. */
int outer_prefix_map(void) { return 42; }
C
cat >"$scratch/outer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(outer LANGUAGES C CXX)
add_subdirectory("$source" dirwarp)
add_library(prefix_map STATIC prefix_map.c)
add_executable(rewrite-c "$source/examples/rewrite.c")
target_link_libraries(rewrite-c PRIVATE dirwarp::dirwarp prefix_map)
add_executable(rewrite-cpp "$source/examples/rewrite.cpp")
target_link_libraries(rewrite-cpp PRIVATE dirwarp::dirwarp)
add_executable(rewrite-c-static "$source/examples/rewrite.c")
target_link_libraries(rewrite-c-static PRIVATE dirwarp::dirwarp_static)
add_executable(semicolon-map "$source/examples/semicolon_map.cpp")
target_link_libraries(semicolon-map PRIVATE dirwarp::prefix_map)
install(TARGETS rewrite-c prefix_map)

# Every target the subproject made, in all its directories.
function(check_targets dir)
  get_property(targets DIRECTORY "\${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(NOT target MATCHES "^dirwarp[_-]")
      message(FATAL_ERROR "the subproject made the target \${target}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "\${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    check_targets("\${subdir}")
  endforeach()
endfunction()
check_targets("$source")
CMAKE
# CMake looks for programs only where the compilers are (as it does for
# ar, nm and the like) and in no system directory: gzip is not found.
cmake -S "$scratch/outer" -B "$scratch/outer/build" -G Ninja \
  -DCMAKE_MAKE_PROGRAM="$(command -v ninja)" -DCMAKE_C_COMPILER="$(command -v cc)" \
  -DCMAKE_CXX_COMPILER="$(command -v c++)" -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF \
  -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_INSTALL_PREFIX=OFF \
  -DDIRWARP_BUILD_TESTS=ON -DDIRWARP_FUZZ=ON -DDIRWARP_BENCH=ON >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; exit 1; }
if grep -q '^GZIP:' "$scratch/outer/build/CMakeCache.txt"; then
  echo "the subproject looked for gzip" >&2
  exit 1
fi
cmake --build "$scratch/outer/build" >/dev/null

b=$scratch/outer/build
want=$'/src//a.c\t/src/a.c\n/other\t/other'
for program in rewrite-c rewrite-cpp rewrite-c-static; do
  out=$(BUILD_PATH_PREFIX_MAP='/src=/home/u/proj' "$b/$program" /home/u/proj//a.c /other)
  [ "$out" = "$want" ] || { echo "$program printed: $out" >&2; exit 1; }
done
out=$(BUILD_PATH_PREFIX_MAP='/home/u/proj>/src' "$b/semicolon-map" /home/u/proj/a.c /other)
[ "$out" = $'/src/a.c\n/other' ] || { echo "semicolon-map printed: $out" >&2; exit 1; }

# Neither CTest nor CPack was set up for the outer project, nor were the
# warning flags put on its targets.
for f in CPackConfig.cmake DartConfiguration.tcl CTestTestfile.cmake; do
  [ ! -e "$b/$f" ] || { echo "the subproject made the outer $f" >&2; exit 1; }
done
if grep -q -e '-Wpedantic' "$b/build.ninja"; then
  echo "the subproject's warning flags reached the outer build" >&2
  exit 1
fi

# The outer project installs its own files and none of the subproject's.
DESTDIR=$scratch/installed cmake --install "$b" --prefix /usr >/dev/null
got=$(cd "$scratch/installed" && find . ! -type d | sed 's|^\./||' | sort)
want=$(printf '%s\n' usr/bin/rewrite-c usr/lib/libprefix_map.a)
[ "$got" = "$want" ] || { echo "the outer install holds:" >&2; echo "$got" >&2; exit 1; }
echo "plain configure and subproject: ok"
