#!/usr/bin/env bash
# Makes the Debian package of a build tree, checks its control fields,
# extracts it and runs both programs from it.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/dirwarp_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
check() { # check FIELD PATTERN
  local value
  value=$(field "$1")
  [[ $value =~ $2 ]] || { echo "$1: '$value' does not match '$2'" >&2; exit 1; }
}
check Package '^dirwarp$'
check Version "^${version//./\\.}$"
check Maintainer '.+<.+@.+>'
check Description 'path'
check Depends 'libc6'
check Architecture '.+'

dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/dirwarp-strings usr/bin/dirwarp-paths \
         usr/share/man/man1/dirwarp-strings.1 usr/share/man/man1/dirwarp-paths.1; do
  [ -f "$scratch/root/$f" ] || { echo "missing in package: $f" >&2; exit 1; }
done
export BUILD_PATH_PREFIX_MAP=/x=/a
[ "$("$scratch/root/usr/bin/dirwarp-strings" /a/b)" = /x/b ]
[ "$(printf '/y=/a\n/a/c\n' | "$scratch/root/usr/bin/dirwarp-strings" -)" = /y/c ]
[ "$("$scratch/root/usr/bin/dirwarp-paths" /a//b/)" = /x/b ]
echo "package $(basename "$deb"): ok"
