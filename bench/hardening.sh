#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# What Debian's build flags cost: dirwarp-strings of the release preset
# (the project's own flags) beside that of the deb preset (the same and the
# flags of dpkg-buildflags: stack protector, _FORTIFY_SOURCE, relro, -g),
# on the 3,000,000-name stream and at start-up.  Each round runs both, in
# turn first, pinned to one core, each writing a file of its own; a figure
# is the median of the per-round ratios, with the quartiles, beside the
# same for two copies of one program, which shows what the method cannot
# tell apart.  Prints a Markdown table.
#   bench/hardening.sh            21 rounds
#   ROUNDS=9 CORE=3 bench/hardening.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-21}
CORE=${CORE:-1}

command -v hyperfine >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine >/dev/null
cmake --preset release >/dev/null
cmake --build build/release --target dirwarp-strings >/dev/null
# The deb preset with the flags debian/rules builds with, which CMake
# takes from the environment when it first configures a tree.
rm -rf build/deb
(
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS" cmake --preset deb >/dev/null
)
cmake --build build/deb --target dirwarp-strings >/dev/null
cmake --preset bench >/dev/null
cmake --build build/bench --target workload >/dev/null
plain=$PWD/build/release/dirwarp-strings
hardened=$PWD/build/deb/dirwarp-strings
workload=$PWD/build/bench/bench/workload

work=$(mktemp -d "${TMPDIR:-/tmp}/dirwarp-hardening.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$plain" copy
"$workload" stdin 3000000 >in.txt
cat in.txt >/dev/null # into the page cache
"$plain" - <in.txt >out.a
"$hardened" - <in.txt >out.b
cmp -s out.a out.b || { echo "the two builds disagree" >&2; exit 1; }

# ratio A B ARGS: "median (q1 to q3)" of the per-round time of B over A,
# each run as "PROGRAM ARGS", with {} in ARGS standing for a or b.
ratio() {
  local a=$1 b=$2 args=$3 r
  : >ratios
  for ((r = 0; r < ROUNDS; r++)); do
    local one=(-n a "taskset -c $CORE $a ${args//\{\}/a}") two=(-n b "taskset -c $CORE $b ${args//\{\}/b}")
    if ((r % 2)); then set -- "${two[@]}" "${one[@]}"; else set -- "${one[@]}" "${two[@]}"; fi
    hyperfine --style none $HYPERFINE_ARGS --export-csv round.csv "$@" >/dev/null 2>&1
    awk -F, '$1 == "a" {a = $4} $1 == "b" {b = $4} END {print b / a}' round.csv >>ratios
  done
  sort -g ratios | awk '{v[NR] = $1}
    END {printf "%.2f (%.2f to %.2f)", v[int((NR + 1) / 2)], v[int((NR + 3) / 4)], v[int((3 * NR + 1) / 4)]}'
}
echo "| figure | Debian flags / release flags | a copy / the same program |"
echo "|---|---|---|"
export HYPERFINE_ARGS="-r 1"
echo "| 3,000,000 names, stdin mode | $(ratio "$plain" "$hardened" "- <in.txt >out.{}") | $(ratio "$plain" ./copy "- <in.txt >out.{}") |"
export BUILD_PATH_PREFIX_MAP=/x=/a HYPERFINE_ARGS="-N -w 20 -r 200"
echo "| start-up, one name | $(ratio "$plain" "$hardened" /a/b) | $(ratio "$plain" ./copy /a/b) |"
