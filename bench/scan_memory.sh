#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# dirwarp-map scan's peak memory and wall time over many packages in one
# run: the COUNT largest .deb files of the apt cache (120 by default) in
# one `scan -c`, pinned to one processor and on all of them, then each of
# a few large packages alone on one processor.  From /usr/bin/time; the
# output goes to /dev/null.  Prints a Markdown table.
#
#   bench/scan_memory.sh [COUNT]    (DEBS=DIR for another cache)
#
# The bound: 64 MiB whatever the operands, but for the blocks of liblzma's
# threaded xz decoder on more than one processor (its budget of 160 MiB is
# told in bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench
DEBS=${DEBS:-/var/cache/apt/archives}
COUNT=${1:-120}

. "$bench/common.sh"
install time

cmake --workflow --preset bench >/dev/null
map=$PWD/build/bench/dirwarp-map
export BUILD_PATH_PREFIX_MAP=/usr/src/x=/build/reproducible-path
mapfile -t debs < <(ls -S "$DEBS"/*.deb | head -n "$COUNT")
((${#debs[@]})) || { echo "no .deb in $DEBS" >&2; exit 1; }
one=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')

# row LABEL COMMAND...: LABEL, the peak RSS in KiB, the wall time, the
# status.
row() {
  local label=$1 status=0
  shift
  /usr/bin/time -f '%M %e' -o time.txt "$@" >/dev/null 2>&1 || status=$?
  # time says first how a command that failed exited.
  read -r rss wall < <(tail -n 1 time.txt)
  printf '| %s | %s | %s | %s |\n' "$label" "$rss" "$wall" "$status"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
echo '| run | peak RSS (KiB) | wall (s) | status |'
echo '|---|---|---|---|'
row "${#debs[@]} debs, one processor" taskset -c "$one" "$map" scan -c "${debs[@]}"
row "${#debs[@]} debs, all processors" "$map" scan -c "${debs[@]}"
for p in locales-all libmlir-19-dev libmlir-16-dev gcc-mingw-w64-x86-64-win32 \
  golang-1.19-go qemu-system-misc; do
  for f in "$DEBS/${p}"_*.deb; do
    [ -e "$f" ] && row "$p alone, one processor" taskset -c "$one" "$map" scan -c "$f"
  done
done
