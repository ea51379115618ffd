#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Builds the Debian packages as they are shipped (the deb preset: under
# /usr, with Debian's build flags; packed under umask 077, which must not
# show), checks their control fields, control files and contents, runs
# lintian on them when it is installed, and runs the programs, a program
# built on the library and the Python module from the extracted packages.
#   package_test.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source" --preset deb -B "$scratch/build" >/dev/null
cmake --build "$scratch/build" >/dev/null
(umask 077 && cpack -G DEB --config "$scratch/build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() { echo "$scratch/out/$1_${version}_$arch.deb"; }
runtime=$(deb dirwarp) lib=$(deb libdirwarp0) dev=$(deb libdirwarp-dev) python=$(deb python3-dirwarp)
debs=("$runtime" "$lib" "$dev")
if [ -f "$python" ]; then
  debs+=("$python")
else
  echo "python3-dirwarp not made (the module is not built): its checks skipped"
fi
for d in "${debs[@]}"; do
  [ -f "$d" ] || { echo "not made: $(basename "$d"); made: $(ls "$scratch/out")" >&2; exit 1; }
done

check() { # check DEB FIELD PATTERN
  local value
  value=$(dpkg-deb -f "$1" "$2")
  [[ $value =~ $3 ]] || { echo "$(basename "$1") $2: '$value' does not match '$3'" >&2; exit 1; }
}
v=${version//./\\.}
for d in "${debs[@]}"; do
  check "$d" Version "^$v$"
  check "$d" Architecture "^$arch$"
  check "$d" Maintainer '.+<.+@.+>'
  check "$d" Description 'path-prefix map'
done
check "$runtime" Package '^dirwarp$'
check "$runtime" Section '^utils$'
# The libraries dirwarp-map's scan looks inside with, as the shared-library
# tools find them; the other two programs need the C library alone.
check "$runtime" Depends '^libarchive13 \(>= [0-9.]+\), libc6 \(>= [0-9.]+\), libdw1 \(>= [0-9.]+\), libelf1 \(>= [0-9.]+\), libzstd1 \(>= [0-9.]+\)$'
check "$lib" Package '^libdirwarp0$'
check "$lib" Section '^libs$'
check "$lib" Depends '^libc6 \(>= [0-9.]+\), libgcc-s1 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)$'
check "$dev" Package '^libdirwarp-dev$'
check "$dev" Section '^libdevel$'
check "$dev" Depends "^libdirwarp0 \\(= $v\\)$"
check "$dev" Suggests '^dirwarp$'
check "$dev" Conflicts '^dirwarp-dev$'
check "$dev" Replaces '^dirwarp-dev$'

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort; }
expect_contents() { # expect_contents DEB FILE...
  local deb=$1 want
  shift
  want=$(printf '%s\n' "$@" | sort)
  [ "$(contents "$deb")" = "$want" ] || {
    echo "$(basename "$deb") holds:" >&2
    diff <(echo "$want") <(contents "$deb") >&2
    exit 1
  }
}
docs() { echo "usr/share/doc/$1/changelog.gz usr/share/doc/$1/copyright"; }
l=usr/lib/$multiarch
# shellcheck disable=SC2046 # docs gives two words
expect_contents "$runtime" usr/bin/dirwarp-map usr/bin/dirwarp-paths usr/bin/dirwarp-strings \
  usr/share/man/man1/dirwarp-map.1.gz usr/share/man/man1/dirwarp-paths.1.gz \
  usr/share/man/man1/dirwarp-strings.1.gz $(docs dirwarp)
# shellcheck disable=SC2046
expect_contents "$lib" "$l/libdirwarp.so.0" "$l/libdirwarp.so.$version" $(docs libdirwarp0)
# shellcheck disable=SC2046
expect_contents "$dev" usr/include/dirwarp.h usr/include/dirwarp/map.hpp \
  usr/include/dirwarp/block_io.hpp usr/include/dirwarp/prefix_index.hpp \
  usr/include/dirwarp/byte_mask.hpp usr/include/dirwarp/line_stream.hpp \
  usr/include/dirwarp/small_map.hpp usr/include/dirwarp/map_format.hpp \
  usr/include/dirwarp/prefix_map.hpp "$l/libdirwarp.so" "$l/libdirwarp.a" \
  "$l/pkgconfig/dirwarp.pc" "$l/cmake/dirwarp/dirwarpConfig.cmake" \
  "$l/cmake/dirwarp/dirwarpConfigVersion.cmake" "$l/cmake/dirwarp/dirwarpTargets.cmake" \
  "$l/cmake/dirwarp/dirwarpTargets-release.cmake" usr/share/man/man3/libdirwarp.3.gz \
  $(docs libdirwarp-dev)
if [ -f "$python" ]; then
  check "$python" Package '^python3-dirwarp$'
  check "$python" Section '^python$'
  check "$python" Depends "libdirwarp0 \\(= $v\\)"
  check "$python" Depends 'python3'
  # shellcheck disable=SC2046
  expect_contents "$python" usr/lib/python3/dist-packages/dirwarp.abi3.so \
    usr/lib/python3/dist-packages/dirwarp.pyi $(docs python3-dirwarp)
fi
for d in "${debs[@]}"; do
  bad=$(dpkg-deb -c "$d" | awk '($1 ~ /^d/ && $1 != "drwxr-xr-x") || ($1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x") || $2 != "root/root"')
  [ -z "$bad" ] || { echo "$(basename "$d"): wrong modes or owners:" >&2; echo "$bad" >&2; exit 1; }
  bad=$(ar tv "$d" | awk '$1 != "rw-r--r--" || $2 != "0/0"')
  [ -z "$bad" ] || { echo "$(basename "$d"): wrong member modes:" >&2; echo "$bad" >&2; exit 1; }
done

# The library's control files: ldconfig by trigger rather than by script,
# and a symbols file that lists exactly what the library exports.
dpkg-deb -R "$lib" "$scratch/lib"
[ "$(cd "$scratch/lib/DEBIAN" && ls | tr '\n' ' ')" = "control md5sums shlibs symbols triggers " ] ||
  { echo "libdirwarp0's control files: $(ls "$scratch/lib/DEBIAN")" >&2; exit 1; }
grep -qx 'activate-noawait ldconfig' "$scratch/lib/DEBIAN/triggers"
grep -qx "libdirwarp 0 libdirwarp0 (>= [0-9.]*)" "$scratch/lib/DEBIAN/shlibs"
exported=$(nm -D --defined-only "$scratch/lib/$l/libdirwarp.so.0" | awk '{n = $3; if (!sub("@@", "@", n)) n = n "@" n; print n}' | sort)
listed=$(awk '/^ / {print $1}' "$scratch/lib/DEBIAN/symbols" | sort)
[ "$exported" = "$listed" ] || { echo "exported and listed symbols differ:" >&2; diff <(echo "$listed") <(echo "$exported") >&2; exit 1; }

if command -v lintian >/dev/null; then
  # Every tag but the purely informational ones fails the test, and of
  # those the ones that tell of missing hardening too.
  tags=$(lintian --no-cfg --fail-on none --display-level '>=warning' "${debs[@]}" 2>/dev/null)
  [ -z "$tags" ] || { echo "lintian:" >&2; echo "$tags" >&2; exit 1; }
  tags=$(lintian --no-cfg --fail-on none --display-level '>=info' \
    --tags hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie "${debs[@]}" 2>/dev/null)
  [ -z "$tags" ] || { echo "lintian, hardening:" >&2; echo "$tags" >&2; exit 1; }
else
  echo "lintian not installed: not run"
fi

root=$scratch/root
for d in "${debs[@]}"; do dpkg-deb -x "$d" "$root"; done
export BUILD_PATH_PREFIX_MAP=/x=/a
[ "$("$root/usr/bin/dirwarp-strings" /a/b)" = /x/b ]
[ "$(printf '/y=/a\n/a/c\n' | "$root/usr/bin/dirwarp-strings" -)" = /y/c ]
[ "$("$root/usr/bin/dirwarp-paths" /a//b/)" = /x/b ]
[ "$("$root/usr/bin/dirwarp-map" add /y /b)" = /x=/a:/y=/b ]

# A program built on the packages, as a user's would be: the header, the
# link and pkg-config's flags from libdirwarp-dev, the library from
# libdirwarp0; and the Depends that dpkg-shlibdeps gives it from the
# symbols file.
pc() { PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/$l/pkgconfig pkg-config "$@"; }
# shellcheck disable=SC2046 # the flags are words
cc -o "$scratch/rewrite-c" "$source/examples/rewrite.c" $(pc --cflags --libs dirwarp)
[ "$(LD_LIBRARY_PATH=$root/$l "$scratch/rewrite-c" /a//b)" = "$(printf '/x//b\t/x/b')" ]
mkdir -p "$scratch/user/debian"
: >"$scratch/user/debian/control"
depends=$(cd "$scratch/user" && dpkg-shlibdeps -O -S"$scratch/lib" -l"$scratch/lib/$l" "$scratch/rewrite-c" 2>/dev/null)
[[ $depends =~ libdirwarp0\ \(\>=\ 0\.1\.0\) ]] || { echo "a program on the library gets: $depends" >&2; exit 1; }

if [ -f "$python" ]; then
  got=$(LD_LIBRARY_PATH=$root/$l PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import dirwarp
m = dirwarp.Map("/x=/a")
print(m.strings("/a//b"), m.paths(b"/a//b"))')
  [ "$got" = "/x//b b'/x/b'" ] || { echo "the Python module printed: $got" >&2; exit 1; }
fi
echo "packages $(cd "$scratch/out" && printf '%s ' *.deb)ok"
