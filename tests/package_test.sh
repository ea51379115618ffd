#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Makes the Debian packages of a build tree (under umask 077, which must not
# show), checks their control fields and contents, runs lintian on them when
# it is installed, and runs the programs from the extracted package.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(umask 077 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
arch=$(dpkg --print-architecture)
runtime=$scratch/out/dirwarp_${version}_$arch.deb
dev=$scratch/out/dirwarp-dev_${version}_all.deb
for deb in "$runtime" "$dev"; do
  [ -f "$deb" ] || { echo "not made: $(basename "$deb"); made: $(ls "$scratch/out")" >&2; exit 1; }
done

check() { # check DEB FIELD PATTERN
  local value
  value=$(dpkg-deb -f "$1" "$2")
  [[ $value =~ $3 ]] || { echo "$(basename "$1") $2: '$value' does not match '$3'" >&2; exit 1; }
}
for deb in "$runtime" "$dev"; do
  check "$deb" Version "^${version//./\\.}$"
  check "$deb" Maintainer '.+<.+@.+>'
  check "$deb" Description 'path-prefix map'
done
check "$runtime" Package '^dirwarp$'
check "$runtime" Architecture "^$arch$"
check "$runtime" Depends 'libc6'
check "$dev" Package '^dirwarp-dev$'
check "$dev" Architecture '^all$'
check "$dev" Suggests '^dirwarp$'
[ -z "$(dpkg-deb -f "$dev" Depends)" ] || { echo "dirwarp-dev depends on something" >&2; exit 1; }

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort; }
want_runtime=$(printf '%s\n' usr/bin/dirwarp-map usr/bin/dirwarp-paths usr/bin/dirwarp-strings \
  usr/share/doc/dirwarp/changelog.gz usr/share/doc/dirwarp/copyright \
  usr/share/man/man1/dirwarp-map.1.gz usr/share/man/man1/dirwarp-paths.1.gz \
  usr/share/man/man1/dirwarp-strings.1.gz)
want_dev=$(printf '%s\n' usr/include/dirwarp/block_io.hpp usr/include/dirwarp/byte_mask.hpp usr/include/dirwarp/line_stream.hpp \
  usr/include/dirwarp/prefix_index.hpp usr/include/dirwarp/prefix_map.hpp \
  usr/include/dirwarp/small_map.hpp usr/share/cmake/dirwarp/dirwarpConfig.cmake \
  usr/share/cmake/dirwarp/dirwarpConfigVersion.cmake usr/share/cmake/dirwarp/dirwarpTargets.cmake \
  usr/share/doc/dirwarp-dev/changelog.gz usr/share/doc/dirwarp-dev/copyright)
[ "$(contents "$runtime")" = "$want_runtime" ] || { echo "dirwarp holds:" >&2; contents "$runtime" >&2; exit 1; }
[ "$(contents "$dev")" = "$want_dev" ] || { echo "dirwarp-dev holds:" >&2; contents "$dev" >&2; exit 1; }
for deb in "$runtime" "$dev"; do
  bad=$(dpkg-deb -c "$deb" | awk '($1 ~ /^d/ && $1 != "drwxr-xr-x") || ($1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x") || $2 != "root/root"')
  [ -z "$bad" ] || { echo "$(basename "$deb"): wrong modes or owners:" >&2; echo "$bad" >&2; exit 1; }
  bad=$(ar tv "$deb" | awk '$1 != "rw-r--r--" || $2 != "0/0"')
  [ -z "$bad" ] || { echo "$(basename "$deb"): wrong member modes:" >&2; echo "$bad" >&2; exit 1; }
done

if command -v lintian >/dev/null; then
  # Every tag but the purely informational ones fails the test.
  tags=$(lintian --no-cfg --fail-on none --display-level '>=warning' "$runtime" "$dev" 2>/dev/null)
  [ -z "$tags" ] || { echo "lintian:" >&2; echo "$tags" >&2; exit 1; }
else
  echo "lintian not installed: not run"
fi

dpkg-deb -x "$runtime" "$scratch/root"
export BUILD_PATH_PREFIX_MAP=/x=/a
[ "$("$scratch/root/usr/bin/dirwarp-strings" /a/b)" = /x/b ]
[ "$(printf '/y=/a\n/a/c\n' | "$scratch/root/usr/bin/dirwarp-strings" -)" = /y/c ]
[ "$("$scratch/root/usr/bin/dirwarp-paths" /a//b/)" = /x/b ]
[ "$("$scratch/root/usr/bin/dirwarp-map" add /y /b)" = /x=/a:/y=/b ]
echo "packages $(basename "$runtime") $(basename "$dev"): ok"
