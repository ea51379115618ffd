#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Builds the Debian packages from a copy of the tree as a distribution
# does (dpkg-buildpackage -us -uc -b, debian/), checks their control
# fields, contents and the library's symbols file, runs lintian on them,
# then installs them with dpkg -i, uses them as a user would (the programs,
# a C program through pkg-config, the C++ example through find_package,
# the Python module from /, and dirwarp-map scan of every package built,
# the debug symbols' included, which must find the build directory in
# none) and purges them.  Installing needs root and a
# system without any of the four installed; otherwise the packages are
# only extracted and used from there.
#   package_test.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1 version=$2
scratch=$(mktemp -d)
packages=(dirwarp libdirwarp0 libdirwarp-dev python3-dirwarp)
installed=
cleanup() {
  if [ -n "$installed" ]; then dpkg --purge "${packages[@]}" >/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }

# The packages' version is that of the newest entry of CHANGELOG
# (debian/changelog): a release gets its entry there with its project().
changelog=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[ "$changelog" = "$version" ] ||
  fail "CHANGELOG's newest entry is $changelog, project() says $version: CHANGELOG needs an entry for $version"
mkdir "$scratch/src"
tar -C "$source" -c --exclude=./build --exclude=./.git --exclude='./obj-*' . | tar -x -C "$scratch/src"
# The suite itself is not run inside the package build: CI runs it.
(cd "$scratch/src" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b >"$scratch/build.log" 2>&1) ||
  { tail -n 40 "$scratch/build.log" >&2; fail "dpkg-buildpackage failed"; }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() { echo "$scratch/$1_${version}_$arch.deb"; }
runtime=$(deb dirwarp) lib=$(deb libdirwarp0) dev=$(deb libdirwarp-dev) python=$(deb python3-dirwarp)
debs=("$runtime" "$lib" "$dev" "$python")
for d in "${debs[@]}"; do
  [ -f "$d" ] || fail "not made: $(basename "$d"); made: $(cd "$scratch" && ls -- *.deb)"
done

check() { # check DEB FIELD PATTERN
  local value
  value=$(dpkg-deb -f "$1" "$2")
  [[ $value =~ $3 ]] || fail "$(basename "$1") $2: '$value' does not match '$3'"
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
check "$runtime" Multi-Arch '^foreign$'
# The libraries dirwarp-map's scan looks inside with, as the shared-library
# tools find them; the other two programs need the C library alone.
check "$runtime" Depends '^libarchive13 \(>= [0-9.]+\), libc6 \(>= [0-9.]+\), libdw1 \(>= [0-9.]+\), libelf1 \(>= [0-9.]+\), liblzma5 \(>= [0-9.]+\), libzstd1 \(>= [0-9.]+\), zlib1g \(>= [0-9.:]+\)$'
check "$runtime" Description 'scans files for'
check "$lib" Package '^libdirwarp0$'
check "$lib" Section '^libs$'
check "$lib" Multi-Arch '^same$'
check "$lib" Depends '^libc6 \(>= [0-9.]+\), libgcc-s1 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)$'
check "$dev" Package '^libdirwarp-dev$'
check "$dev" Section '^libdevel$'
check "$dev" Multi-Arch '^same$'
check "$dev" Depends "^libdirwarp0 \\(= $v\\)$"
check "$python" Package '^python3-dirwarp$'
check "$python" Section '^python$'
# From dh_python3 and, through the symbols file, dh_shlibdeps.
check "$python" Depends '(^|, )python3:any \(>= 3\.10~\)(,|$)'
check "$python" Depends '(^|, )libdirwarp0 \(>= [0-9.]+\)(,|$)'

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||' | grep -v -e '/$' -e '^$' | sort; }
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
expect_contents "$runtime" usr/bin/dirwarp-launch usr/bin/dirwarp-map usr/bin/dirwarp-paths usr/bin/dirwarp-strings \
  "$l/dirwarp/dirwarp-map-audit.so" \
  usr/share/man/man1/dirwarp-launch.1.gz usr/share/man/man1/dirwarp-map.1.gz usr/share/man/man1/dirwarp-paths.1.gz \
  usr/share/man/man1/dirwarp-strings.1.gz $(docs dirwarp)
# shellcheck disable=SC2046
expect_contents "$lib" "$l/libdirwarp.so.0" "$l/libdirwarp.so.$version" $(docs libdirwarp0)
# shellcheck disable=SC2046
expect_contents "$dev" usr/include/dirwarp.h usr/include/dirwarp/map.hpp \
  usr/include/dirwarp/block_io.hpp usr/include/dirwarp/prefix_index.hpp \
  usr/include/dirwarp/byte_mask.hpp usr/include/dirwarp/line_stream.hpp \
  usr/include/dirwarp/small_map.hpp usr/include/dirwarp/map_format.hpp \
  usr/include/dirwarp/window_map.hpp \
  usr/include/dirwarp/block_writer.hpp usr/include/dirwarp/compact_index.hpp \
  usr/include/dirwarp/prefix_map.hpp usr/include/dirwarp/prefix_map_list.hpp \
  "$l/libdirwarp.so" "$l/libdirwarp.a" \
  "$l/pkgconfig/dirwarp.pc" "$l/cmake/dirwarp/dirwarpConfig.cmake" \
  "$l/cmake/dirwarp/dirwarpConfigVersion.cmake" "$l/cmake/dirwarp/dirwarpTargets.cmake" \
  "$l/cmake/dirwarp/dirwarpTargets-release.cmake" usr/share/man/man3/libdirwarp.3.gz \
  $(docs libdirwarp-dev)
# shellcheck disable=SC2046
expect_contents "$python" usr/lib/python3/dist-packages/dirwarp.abi3.so \
  usr/lib/python3/dist-packages/dirwarp.pyi usr/lib/python3/dist-packages/dirwarp-stubs/__init__.pyi \
  $(docs python3-dirwarp)

# The library's control files: ldconfig by trigger, and a symbols file
# that lists exactly what the library exports.
dpkg-deb -R "$lib" "$scratch/lib"
[ "$(cd "$scratch/lib/DEBIAN" && ls | tr '\n' ' ')" = "control md5sums shlibs symbols triggers " ] ||
  fail "libdirwarp0's control files: $(ls "$scratch/lib/DEBIAN")"
grep -qx 'activate-noawait ldconfig' "$scratch/lib/DEBIAN/triggers"
grep -qx "libdirwarp 0 libdirwarp0 (>= $v)" "$scratch/lib/DEBIAN/shlibs"
exported=$(nm -D --defined-only "$scratch/lib/$l/libdirwarp.so.0" |
  awk '{n = $3; if (!sub("@@", "@", n) && index(n, "@") == 0) n = n "@" n; print n}' | sort)
listed=$(awk '/^ / {print $1}' "$scratch/lib/DEBIAN/symbols" | sort)
[ "$exported" = "$listed" ] ||
  { echo "exported and listed symbols differ:" >&2; diff <(echo "$listed") <(echo "$exported") >&2; exit 1; }

# No error and no warning, pedantic tags included; informational ones are
# shown.
if command -v lintian >/dev/null; then
  tags=$(lintian --no-cfg --pedantic -I --fail-on none "${debs[@]}" 2>/dev/null)
  if grep -q '^[EW]: ' <<<"$tags"; then fail "lintian:"$'\n'"$tags"; fi
  [ -z "$tags" ] || printf 'lintian, for information:\n%s\n' "$tags"
else
  echo "lintian not installed: not run"
fi

expect() { # expect WANT COMMAND...
  local want=$1 got
  shift
  got=$("$@") || fail "failed: $*"
  [ "$got" = "$want" ] || fail "$(printf 'from %s:\n%s\nwanted:\n%s' "$*" "$got" "$want")"
}

# Installed for real when this may and nothing is in the way; otherwise
# extracted into a root of its own, the tools then told where it is.
present=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 != "not-installed" {print $1}' || true)
root=
if [ "$(id -u)" = 0 ] && [ -z "$present" ]; then
  installed=yes
  dpkg -i "${debs[@]}" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; fail "dpkg -i failed"; }
  for p in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p")" = "install ok installed" ] || fail "$p is not installed"
  done
else
  echo "not root, or already on the system: ${present:-none}: using the packages extracted"
  root=$scratch/root
  for d in "${debs[@]}"; do dpkg-deb -x "$d" "$root"; done
  export LD_LIBRARY_PATH=$root/$l PYTHONPATH=$root/usr/lib/python3/dist-packages
  export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/$l/pkgconfig
fi

export BUILD_PATH_PREFIX_MAP=/x=/a
expect /x/b "$root/usr/bin/dirwarp-strings" /a/b
expect /y/c sh -c "printf '/y=/a\n/a/c\n' | '$root/usr/bin/dirwarp-strings' -"
expect /x/b "$root/usr/bin/dirwarp-paths" /a//b/
expect /x=/a:/y=/b "$root/usr/bin/dirwarp-map" add /y /b
# The packages' own scan, through the archives, the ELF files and their
# DWARF, finds the directory they were built in nowhere.
found=$("$root/usr/bin/dirwarp-map" scan -e "$scratch" "$scratch"/*.deb) ||
  fail "the build directory is in the packages:"$'\n'"$found"
if [ -z "$root" ] && command -v man >/dev/null; then
  expect /usr/share/man/man1/dirwarp-map.1.gz man -w dirwarp-map
fi

# C and C++ programs built on the packages as a user's would be: the
# headers and pkg-config's flags from libdirwarp-dev, the library from
# libdirwarp0, and the Depends that dpkg-shlibdeps gives the C one from the
# symbols file: the C example uses dirwarp_map_from_env_value, new in 0.2.0.
# shellcheck disable=SC2046 # the flags are words
cc -o "$scratch/rewrite-c" "$source/examples/rewrite.c" $(pkg-config --cflags --libs dirwarp)
expect "$(printf '/x//b\t/x/b')" "$scratch/rewrite-c" /a//b
# shellcheck disable=SC2046
c++ -std=c++20 -o "$scratch/rewrite-cpp" "$source/examples/rewrite.cpp" $(pkg-config --cflags --libs dirwarp)
expect "$(printf '/x//b\t/x/b')" "$scratch/rewrite-cpp" /a//b
mkdir -p "$scratch/user/debian"
: >"$scratch/user/debian/control"
if [ -z "$root" ]; then
  depends=$(cd "$scratch/user" && dpkg-shlibdeps -O "$scratch/rewrite-c" 2>/dev/null)
else
  depends=$(cd "$scratch/user" && dpkg-shlibdeps -O -S"$scratch/lib" -l"$scratch/lib/$l" "$scratch/rewrite-c" 2>/dev/null)
fi
[[ $depends =~ libdirwarp0\ \(\>=\ 0\.2\.0\) ]] || fail "a program on the library gets: $depends"

# The C++ examples through find_package(dirwarp), from the multiarch
# directory, on the shared library and on the archive.
cmake -S "$source/examples" -B "$scratch/example" -G Ninja ${root:+-DCMAKE_PREFIX_PATH="$root/usr"} >/dev/null
cmake --build "$scratch/example" >/dev/null
grep -q "dirwarp_DIR:PATH=$root/$l/cmake/dirwarp" "$scratch/example/CMakeCache.txt" ||
  fail "find_package(dirwarp) found $(grep dirwarp_DIR "$scratch/example/CMakeCache.txt")"
for program in rewrite-cpp rewrite-cpp-static; do
  expect "$(printf '/x//b\t/x/b')" "$scratch/example/$program" /a//b
done

got=$(cd / && /usr/bin/python3 -c '
import dirwarp
m = dirwarp.Map("/x=/a")
print(dirwarp.__file__, m.strings("/a//b"), m.paths(b"/a//b"))')
[ "$got" = "$root/usr/lib/python3/dist-packages/dirwarp.abi3.so /x//b b'/x/b'" ] ||
  fail "the Python module printed: $got"

how=
if [ -n "$installed" ]; then
  dpkg --purge "${packages[@]}" >/dev/null
  installed=
  how=" (installed and purged)"
  left=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
    awk '$2 != "not-installed"' || true)
  [ -z "$left" ] || fail "left after the purge: $left"
  if [ -e "/$l/libdirwarp.so.0" ] || [ -e /usr/bin/dirwarp-map ]; then fail "files left after the purge"; fi
fi
echo "packages $(cd "$scratch" && echo *.deb) ok$how"
