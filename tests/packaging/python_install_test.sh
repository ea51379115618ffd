#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# The Python module installed the two ways a Python user does it, then
# imported from / with no PYTHONPATH and no LD_LIBRARY_PATH:
# - cmake --install of the build tree, at the prefix it was configured
#   with (by default /usr/local): the module must land in a directory the
#   interpreter looks in, and find libdirwarp.so.0 without ldconfig.  It
#   is installed there for real when this runs as root and none of the
#   files is there yet, and removed again; otherwise into a DESTDIR, where
#   only the directory is checked;
# - pip install --no-build-isolation of the source tree into a virtual
#   environment, with setuptools from the system (python3-setuptools): the
#   wheel pip builds, built twice from copies of the tree in two
#   directories of different depths, must be the same to the byte and
#   hold neither directory (dirwarp-map scan, when given).
#   python_install_test.sh BUILD_DIR SOURCE_DIR PYTHON [DIRWARP_MAP]
set -euo pipefail
build=$1 source=$2 python=$3 map_tool=${4:-}
scratch=$(mktemp -d)
manifests=()
made_dirs=()
# The files the install put under the prefix, then the directories it
# made there (the deepest first), which are empty again.
cleanup() {
  local manifest dir
  for manifest in "${manifests[@]}"; do
    [ -f "$manifest" ] && xargs -d '\n' rm -f <"$manifest"
  done
  for dir in "${made_dirs[@]}"; do rmdir "$dir" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
prefix=$(cache CMAKE_INSTALL_PREFIX)
unset PYTHONPATH LD_LIBRARY_PATH
# pip needs nothing from an index, and must not wait for one.
export PIP_DISABLE_PIP_VERSION_CHECK=1
use='import dirwarp; print(dirwarp.__file__, dirwarp.Map("/x=/a").paths("/a//b/"))'

# Where the interpreter looks, against where the module goes.
DESTDIR=$scratch/root cmake --install "$build" --component python >/dev/null
module=$(cd "$scratch/root" && find . -name 'dirwarp*.so' | sed 's|^\.||')
[ -n "$module" ] || fail "no module installed"
dir=$(dirname "$module")
path=$("$python" -c 'import sys; print("\n".join(sys.path))')
grep -qx "$dir" <<<"$path" || fail "$module is not where $python looks:"$'\n'"$path"
[ -f "$scratch/root$dir/dirwarp.pyi" ] || fail "no stub beside $module"

DESTDIR=$scratch/root cmake --install "$build" --component lib >/dev/null
in_the_way=$(cd "$scratch/root" && find . ! -type d | sed 's|^\.||' | while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then echo "$f"; fi
done)
if [ "$(id -u)" != 0 ]; then
  echo "not root: the install under $prefix not tried"
elif [ -n "$in_the_way" ]; then
  echo "already there: $in_the_way: the install under $prefix not tried"
else
  mapfile -t made_dirs < <(cd "$scratch/root" && find . -mindepth 1 -type d | sed 's|^\.||' |
    while read -r d; do [ -e "$d" ] || echo "$d"; done | sort -r)
  for component in lib python; do
    manifests+=("$build/install_manifest_$component.txt")
    cmake --install "$build" --component "$component" >/dev/null
  done
  got=$(cd / && "$python" -c "$use") || fail "the module installed under $prefix does not import"
  [ "$got" = "$module /x/b" ] || fail "the module installed under $prefix printed: $got"
  echo "installed under $prefix, imported from /: ok"
fi

# pip, from copies of the tree (pip builds in place), the second deeper and
# with a blank in its name; the wheel of the first is installed.
"$python" -m venv --system-site-packages "$scratch/venv"
unset SOURCE_DATE_EPOCH
wheels=()
for tree in "$scratch/src" "$scratch/other place/deeper/src"; do
  mkdir -p "$tree"
  tar -C "$source" -c --exclude=./build --exclude=./.git --exclude='./obj-*' . | tar -x -C "$tree"
  (cd "$tree" && "$scratch/venv/bin/python" -m pip wheel -q --no-build-isolation --no-index --no-deps \
    -w "$tree.wheel" . >"$scratch/pip.log" 2>&1) || { tail -n 40 "$scratch/pip.log" >&2; fail "pip wheel failed"; }
  wheels+=("$tree.wheel/$(ls "$tree.wheel")")
done
cmp "${wheels[@]}" || fail "the wheels built in two directories differ"
if [ -n "$map_tool" ]; then
  found=$("$map_tool" scan -e "$scratch" "${wheels[@]}") ||
    fail "the build directory is in the wheel:"$'\n'"$found"
fi
"$scratch/venv/bin/python" -m pip install -q --no-index "${wheels[0]}" >"$scratch/pip.log" 2>&1 ||
  { tail -n 40 "$scratch/pip.log" >&2; fail "pip install of the wheel failed"; }
site=$("$scratch/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
got=$(cd / && "$scratch/venv/bin/python" -c "$use") || fail "the module pip installed does not import"
[ "$got" = "$site/dirwarp.abi3.so /x/b" ] || fail "the module pip installed printed: $got"
for stub in dirwarp.pyi dirwarp-stubs/__init__.pyi; do
  cmp "$source/python/dirwarp.pyi" "$site/$stub" || fail "pip installed no $stub, or another"
done
# A type checker finds the stubs of the installed module.
if command -v mypy >/dev/null; then
  printf 'import dirwarp\nname: str = dirwarp.Map("/x=/a").paths("/a/b")\nwrong: int = dirwarp.Map("").strings("/a")\n' \
    >"$scratch/typed.py"
  got=$(cd "$scratch" && mypy --strict --no-incremental --python-executable "$scratch/venv/bin/python" typed.py 2>&1 || true)
  [[ $got == *'typed.py:3: error: Incompatible types in assignment (expression has type "str", variable has type "int")'* &&
    $got == *'Found 1 error'* ]] || fail "mypy on the installed module:"$'\n'"$got"
else
  echo "mypy not installed: the stubs not checked"
fi
# On the library's archive: nothing to load but libc and the C++ run-time.
if readelf -d "$site/dirwarp.abi3.so" | grep -q 'NEEDED.*libdirwarp'; then
  fail "the module pip built loads libdirwarp"
fi
echo "pip wheel, the same from two directories${map_tool:+, the build directory nowhere in it}; pip install into a virtual environment: ok"
