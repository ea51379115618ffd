#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Installs a build tree into a DESTDIR, checks what lands where, runs the
# installed programs, and builds programs of one's own on the install: the
# examples through find_package(dirwarp), on dirwarp::dirwarp,
# dirwarp::dirwarp_static and dirwarp::prefix_map, and the C example
# through pkg-config dirwarp, shared and --static.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

root=$scratch/root/opt/dw
DESTDIR=$scratch/root cmake --install "$build" --prefix /opt/dw >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
expected=(bin/dirwarp-strings bin/dirwarp-paths bin/dirwarp-map bin/dirwarp-launch
  share/man/man1/dirwarp-strings.1 share/man/man1/dirwarp-paths.1
  share/man/man1/dirwarp-map.1 share/man/man1/dirwarp-launch.1 share/man/man3/libdirwarp.3
  include/dirwarp.h include/dirwarp/map.hpp include/dirwarp/prefix_map.hpp include/dirwarp/prefix_map_list.hpp
  include/dirwarp/block_io.hpp include/dirwarp/prefix_index.hpp
  include/dirwarp/line_stream.hpp include/dirwarp/small_map.hpp include/dirwarp/byte_mask.hpp
  include/dirwarp/window_map.hpp include/dirwarp/block_writer.hpp include/dirwarp/compact_index.hpp
  include/dirwarp/map_format.hpp
  "$libdir/libdirwarp.so.$version" "$libdir/libdirwarp.a" "$libdir/pkgconfig/dirwarp.pc"
  "$libdir/dirwarp/dirwarp-map-audit.so"
  "$libdir/cmake/dirwarp/dirwarpConfig.cmake" "$libdir/cmake/dirwarp/dirwarpConfigVersion.cmake"
  "$libdir/cmake/dirwarp/dirwarpTargets.cmake"
  "$libdir/cmake/dirwarp/dirwarpTargets-${build_type,,}.cmake")
if grep -q '^DIRWARP_PYTHON:BOOL=ON$' "$build/CMakeCache.txt"; then
  # Where the interpreter looks under the prefix the build was configured
  # with, whatever the prefix given here.
  python_dir=$(sed -n 's/^DIRWARP_PYTHON_INSTALL_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  expected+=("$python_dir/dirwarp.abi3.so" "$python_dir/dirwarp.pyi" "$python_dir/dirwarp-stubs/__init__.pyi")
fi
got=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$got" = "$want" ] || { echo "installed files differ:" >&2; diff <(echo "$want") <(echo "$got") >&2; exit 1; }
# The names the loader and the linker look for.
[ "$(readlink "$root/$libdir/libdirwarp.so.0")" = "libdirwarp.so.$version" ]
[ "$(readlink "$root/$libdir/libdirwarp.so")" = libdirwarp.so.0 ]
bad=$(find "$root" \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 ! -perm 0755 \))
[ -z "$bad" ] || { echo "wrong permissions:" >&2; ls -ld $bad >&2; exit 1; }

expect() { # expect WANT COMMAND...
  local want=$1 got
  shift
  got=$("$@")
  [ "$got" = "$want" ] || { printf 'from %s:\n%s\nwanted:\n%s\n' "$*" "$got" "$want" >&2; exit 1; }
}
export BUILD_PATH_PREFIX_MAP=/x=/a
expect /x/b "$root/bin/dirwarp-strings" /a/b
expect /x/b "$root/bin/dirwarp-paths" /a//b/
expect '/x=/a:/y=/b%.c' "$root/bin/dirwarp-map" add /y /b:c
# scan runs in the module, found below the prefix the program runs from
# (not the one configured); the program itself loads none of its
# libraries.
printf 'built in /a/src\n' >"$scratch/leak.txt"
status=0
got=$("$root/bin/dirwarp-map" scan -l -e /a/src "$scratch/leak.txt" 2>&1) || status=$?
[ "$status:$got" = "1:$scratch/leak.txt" ] || { printf 'installed scan: status %s:\n%s\n' "$status" "$got" >&2; exit 1; }
if readelf -d "$root/bin/dirwarp-map" | grep -q 'NEEDED.*lib\(archive\|elf\|dw\|zstd\|z\|lzma\)\.'; then
  echo "dirwarp-map loads scan's libraries at its start" >&2
  exit 1
fi

cmake -S "$source/examples" -B "$scratch/example" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root" >/dev/null
cmake --build "$scratch/example" >/dev/null

# Each rewrite program both ways, each on the shared library (found by the
# run path the build gave it) or on the archive, which leaves no trace.
export BUILD_PATH_PREFIX_MAP='/src=/home/u/proj:/g=/home/u/proj/gen'
rewritten=$'/src//a.c/\t/src/a.c\n/g/x\t/g/x\n/other\t/other'
for program in rewrite-c rewrite-cpp rewrite-c-static rewrite-cpp-static; do
  expect "$rewritten" "$scratch/example/$program" /home/u/proj//a.c/ /home/u/proj/gen/x /other
done
for program in rewrite-c-static rewrite-cpp-static; do
  if readelf -d "$scratch/example/$program" | grep -q 'NEEDED.*libdirwarp'; then
    echo "$program loads libdirwarp" >&2
    exit 1
  fi
done
export BUILD_PATH_PREFIX_MAP='/home/u/proj>/src;/home/u/proj/gen>/g'
expect $'/src/a.c\n/g/x\n/other' "$scratch/example/semicolon-map" /home/u/proj/a.c /home/u/proj/gen/x /other

# pkg-config reads the file as it is installed; the DESTDIR stands in for
# the root.
pc() { PKG_CONFIG_SYSROOT_DIR=$scratch/root PKG_CONFIG_LIBDIR=$root/$libdir/pkgconfig pkg-config "$@"; }
[ "$(pc --modversion dirwarp)" = "$version" ]
# shellcheck disable=SC2046 # the flags are words
cc -o "$scratch/pc-shared" "$source/examples/rewrite.c" $(pc --cflags --libs dirwarp)
# shellcheck disable=SC2046
cc -static -o "$scratch/pc-static" "$source/examples/rewrite.c" $(pc --static --cflags --libs dirwarp)
expect "$(printf '/y/b\t/y/b')" env LD_LIBRARY_PATH="$root/$libdir" "$scratch/pc-shared" -m /y=/a /a/b
expect "$(printf '/y/b\t/y/b')" "$scratch/pc-static" -m /y=/a /a/b
echo "install, find_package and pkg-config: ok"
