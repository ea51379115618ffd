#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Installs a build tree into a DESTDIR, checks what lands where, runs the
# installed programs, and builds and runs the example on the installed
# package.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

root=$scratch/root/opt/dw
DESTDIR=$scratch/root cmake --install "$build" --prefix /opt/dw >/dev/null
expected=(bin/dirwarp-strings bin/dirwarp-paths bin/dirwarp-map
  share/man/man1/dirwarp-strings.1.gz share/man/man1/dirwarp-paths.1.gz
  share/man/man1/dirwarp-map.1.gz
  share/doc/dirwarp/copyright share/doc/dirwarp/changelog.gz
  share/doc/dirwarp-dev/copyright share/doc/dirwarp-dev/changelog.gz
  include/dirwarp/prefix_map.hpp include/dirwarp/block_io.hpp
  include/dirwarp/prefix_index.hpp include/dirwarp/line_stream.hpp
  include/dirwarp/small_map.hpp include/dirwarp/byte_mask.hpp
  share/cmake/dirwarp/dirwarpConfig.cmake share/cmake/dirwarp/dirwarpConfigVersion.cmake
  share/cmake/dirwarp/dirwarpTargets.cmake)
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
# Nothing more than that.
got=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$got" = "$want" ] || { echo "installed files differ:" >&2; diff <(echo "$want") <(echo "$got") >&2; exit 1; }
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

cmake -S "$source/examples" -B "$scratch/example" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root" >/dev/null
cmake --build "$scratch/example" >/dev/null
export BUILD_PATH_PREFIX_MAP='/home/u/proj>/src;/home/u/proj/gen>/g'
expect $'/src/a.c\n/g/x\n/other' "$scratch/example/semicolon-map" /home/u/proj/a.c /home/u/proj/gen/x /other
echo "install and example: ok"
