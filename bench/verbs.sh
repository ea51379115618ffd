#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# dirwarp-map's verbs that work on the map alone: gdb and lldb with maps of
# 1,000 to 12,000 elements (12,000 is a value of about 120 KB, which the
# environment still carries), and the start-up of flags beside list.
# Prints Markdown tables.  (The loops do not use "n", which rounds sets.)
#
#   bench/verbs.sh               everything
#   ROUNDS=3 bench/verbs.sh      fewer rounds (default 5)
#   BEFORE=/path/to/dirwarp-map bench/verbs.sh   another build beside it
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench

ROUNDS=${ROUNDS:-5}

. "$bench/common.sh"
install hyperfine python3

cmake --preset bench >/dev/null
cmake --build build/bench --target dirwarp-map >/dev/null
map=$PWD/build/bench/dirwarp-map

work=$(mktemp -d "${TMPDIR:-/tmp}/dirwarp-verbs-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# value N KIND: a map of N elements with names of a few letters, so that
# 12,000 of them fit the environment.  flat: /Xyz=/abc, sources side by
# side; nested: /Ab=/ab, then nine elements /Zb/k=/ab/k with sources inside
# it and replacements elsewhere, so that the rules for taken-over parts
# come in.
value() {
  python3 - "$1" "$2" <<'PY'
import string, sys
n, kind = int(sys.argv[1]), sys.argv[2]
letters = string.ascii_letters
def name(i, width):
    out = ""
    for _ in range(width):
        out, i = letters[i % 52] + out, i // 52
    return out
out = []
for i in range(n):
    if kind == "flat":
        out.append("/%s=/%s" % (name((i * 7 + 12345) % 52**3, 3), name(i, 3)))
    elif i % 10 == 0:
        g = name(i // 10, 2)
        out.append("/X%s=/%s" % (g, g))
    else:
        g = name(i // 10, 2)
        out.append("/Z%s/%d=/%s/%d" % (g, i % 10, g, i % 10))
print(":".join(out))
PY
}

echo "### gdb and lldb by map size (seconds, median of $ROUNDS)"
echo
echo "| elements | map | gdb | lldb | rules |"
echo "|---:|---|---:|---:|---:|"
for size in 1000 4000 12000; do
  for kind in flat nested; do
    [ "$kind$size" = nested12000 ] && size=10000
    value "$size" "$kind" >map.txt
    export BUILD_PATH_PREFIX_MAP
    BUILD_PATH_PREFIX_MAP=$(cat map.txt)
    rules=$(("$($map gdb | wc -l)" - 1))
    rounds gdb "$map gdb" lldb "$map lldb" >times
    echo "| $size | $kind | $(awk '$1 == "gdb" {printf "%.3f", $2}' times) |" \
      "$(awk '$1 == "lldb" {printf "%.3f", $2}' times) | $rules |"
  done
done
unset BUILD_PATH_PREFIX_MAP

if [ -n "${BEFORE:-}" ]; then
  echo
  echo "### gdb before (\`$BEFORE\`), flat maps"
  echo
  echo "| elements | seconds |"
  echo "|---:|---:|"
  for size in 500 1000 2000; do
    value "$size" flat >map.txt
    BUILD_PATH_PREFIX_MAP=$(cat map.txt) rounds before "$BEFORE gdb" >times
    echo "| $size | $(awk '{printf "%.3f", $2}' times) |"
  done
fi

echo
echo "### flags start-up beside list: a map of 3 elements (milliseconds)"
echo
# One run of each command after the other, 1,000 times over, and the median
# of each: start-up is a millisecond, and the load of a shared machine moves
# more than that from second to second, so runs of one command in a row
# would each meet another load.
export BUILD_PATH_PREFIX_MAP=/usr/src/app=/build/app:/opt/lib=/build/app/vendor:/usr/src/app/gen=/build/app/out
python3 - "$map" <<'PY'
import statistics, subprocess, sys, time
tool = sys.argv[1]
commands = [["list"], ["flags", "gcc"], ["flags", "clang"], ["flags", "rustc"]]
times = [[] for _ in commands]
for _ in range(1000):
    for i, c in enumerate(commands):
        start = time.perf_counter()
        subprocess.run([tool, *c], stdout=subprocess.DEVNULL, check=True)
        times[i].append(time.perf_counter() - start)
base = statistics.median(times[0])
print("| verb | ms | x list |")
print("|---|---:|---:|")
for c, t in zip(commands, times):
    m = statistics.median(t)
    print("| %s | %.2f | %.2f |" % (" ".join(c), m * 1000, m / base))
PY
