#!/usr/bin/env bash
# Installs a build tree into a DESTDIR, checks what lands where, runs the
# installed programs, and builds and runs the example on the installed
# package.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR=$scratch/root cmake --install "$build" --prefix /opt/dw >/dev/null
root=$scratch/root/opt/dw
for f in bin/dirwarp-strings bin/dirwarp-paths \
         share/man/man1/dirwarp-strings.1 share/man/man1/dirwarp-paths.1 \
         include/dirwarp/prefix_map.hpp lib/cmake/dirwarp/dirwarpConfig.cmake \
         lib/cmake/dirwarp/dirwarpConfigVersion.cmake; do
  [ -f "$root/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done

expect() { # expect WANT COMMAND...
  local want=$1 got
  shift
  got=$("$@")
  [ "$got" = "$want" ] || { printf 'from %s:\n%s\nwanted:\n%s\n' "$*" "$got" "$want" >&2; exit 1; }
}
export BUILD_PATH_PREFIX_MAP=/x=/a
expect /x/b "$root/bin/dirwarp-strings" /a/b
expect /x/b "$root/bin/dirwarp-paths" /a//b/

cmake -S "$source/examples" -B "$scratch/example" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root" >/dev/null
cmake --build "$scratch/example" >/dev/null
export BUILD_PATH_PREFIX_MAP='/home/u/proj>/src;/home/u/proj/gen>/g'
expect $'/src/a.c\n/g/x\n/other' "$scratch/example/semicolon-map" /home/u/proj/a.c /home/u/proj/gen/x /other
echo "install and example: ok"
