#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Whole-process benchmarks of dirwarp-map apply, scan and rewrite: apply
# beside dirwarp-strings' stdin mode, scan -r beside grep -rFc and ripgrep
# over a copy of /usr/include and a generated build log, peak memory, and
# scan's hits beside a plain model of its rule.  Prints Markdown tables.
#
#   bench/map.sh                 everything
#   ROUNDS=3 bench/map.sh        fewer rounds (default 5)
#   LOG_BYTES=100000000 bench/map.sh   a smaller build log (default 1 GB)
#
# Each figure is the median over ROUNDS rounds; a round runs every command
# of the figure once after the other.  Output goes to regular files.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench

ROUNDS=${ROUNDS:-5}
NAMES=3000000
LOG_BYTES=${LOG_BYTES:-1000000000}

. "$bench/common.sh"
install hyperfine ripgrep time python3

cmake --workflow --preset bench >/dev/null
bin=$PWD/build/bench
strings=$bin/dirwarp-strings
map=$bin/dirwarp-map
workload=$bin/bench/workload
build_log=$bin/bench/build_log

work=$(mktemp -d "${TMPDIR:-/tmp}/dirwarp-map-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# peak COMMAND...: the peak resident memory of COMMAND in KiB, whatever its
# status (scan's 1 says it found something).
peak() { { /usr/bin/time -f %M "$@" 2>&1 >out.mem || true; } | tail -n 1; }

# A command that fails (scan's status 1 says it found something) counts.
HYPERFINE_ARGS="-i -r 1"
per_name() { awk -v a="$1" -v b="$2" -v n="$NAMES" 'BEGIN {printf "%.0f ns", (a - b) / n * 1e9}'; }

"$workload" stdin "$NAMES" >in.txt
tail -n +2 in.txt >names.txt
export BUILD_PATH_PREFIX_MAP
BUILD_PATH_PREFIX_MAP=$(head -n 1 in.txt)
"$strings" - <in.txt >out.strings
"$map" apply <names.txt >out.apply
cmp -s out.strings out.apply || { echo "apply and dirwarp-strings disagree" >&2; exit 1; }

echo "## apply: $NAMES names, map of 3 elements ($(wc -c <names.txt) bytes)"
echo
results=$(rounds \
  cat "cat <names.txt >out.cat" \
  strings "$strings - <in.txt >out.strings" \
  apply "$map apply <names.txt >out.apply" \
  paths "$map apply --paths <names.txt >out.paths")
c=$(value cat) s=$(value strings) a=$(value apply) p=$(value paths)
echo "| command | median | per name, less cat | ratio | target |"
echo "|---|---|---|---|---|"
echo "| cat | $(ms "$c") | | | |"
echo "| dirwarp-strings - | $(ms "$s") | $(per_name "$s" "$c") | 1.00 | |"
echo "| dirwarp-map apply | $(ms "$a") | $(per_name "$a" "$c") | $(ratio "$a" "$s") x dirwarp-strings | <= 1.2 x |"
echo "| dirwarp-map apply --paths | $(ms "$p") | $(per_name "$p" "$c") | $(awk -v p="$p" -v a="$a" -v c="$c" 'BEGIN {printf "%.2f", (p - c) / (a - c)}') x apply, per name | <= 2 x |"
echo

# The tree: the system's headers and one large build log.
mkdir tree
cp -r /usr/include tree/include
"$build_log" log "$LOG_BYTES" >tree/build.log
cat tree/build.log >/dev/null # into the page cache
files=$(find tree -type f | wc -l)
bytes=$(du -sb tree | cut -f1)
echo "## scan -r: $files files, $((bytes / 1000000)) MB (/usr/include and a build log of $((LOG_BYTES / 1000000)) MB), $(nproc) cores"
echo
echo "grep and rg take the same source prefixes as fixed strings (-f), which"
echo "finds more than the occurrence rule (no boundaries); grep -c and rg -c"
echo "count lines, rg -F prints each matching line, scan prints each hit."
echo
echo "| elements | hits | scan -r | grep -rFc | rg -Fc | rg -F | scan / grep | scan / rg -F |"
echo "|---|---|---|---|---|---|---|---|"
for k in 3 1000; do
  BUILD_PATH_PREFIX_MAP=$("$build_log" map "$k")
  "$build_log" keys "$k" >keys.txt
  results=$(rounds \
    scan "$map scan -r tree >out.scan" \
    grep "grep -rFc -f keys.txt tree >out.grep" \
    rgc "rg -Fc -f keys.txt tree >out.rgc" \
    rg "rg -F -f keys.txt tree >out.rg")
  s=$(value scan) g=$(value grep) rc=$(value rgc) r=$(value rg)
  echo "| $k | $(wc -l <out.scan) | $(ms "$s") | $(ms "$g") | $(ms "$rc") | $(ms "$r") | $(ratio "$s" "$g") | $(ratio "$s" "$r") |"
done
echo

echo "## Peak memory (target <= 64 MiB whatever the file size)"
echo
BUILD_PATH_PREFIX_MAP=$("$build_log" map 3)
echo "| command | input | peak RSS |"
echo "|---|---|---|"
for b in 10000000 "$LOG_BYTES"; do
  "$build_log" log "$b" >mem.log
  echo "| scan | $((b / 1000000)) MB log | $(peak "$map" scan mem.log) KiB |"
  echo "| rewrite FILE | $((b / 1000000)) MB log | $(peak "$map" rewrite mem.log) KiB |"
  "$build_log" log "$b" >mem.log
  echo "| rewrite <stdin | $((b / 1000000)) MB log | $(peak "$map" rewrite <mem.log) KiB |"
done
echo "| scan -r | the tree above | $(peak "$map" scan -r tree) KiB |"
rm -f mem.log out.mem
echo

# A model of the rule written apart from the tool, on the first 20 MB of
# the log, must find the same hits.
head -c 20000000 tree/build.log >sample.log
printf 'x /home/ci/work/srcx /home/ci/work/src/ "/home/ci/.cache/deps"\nrebuild /home/ci/work/src.o\n' >>sample.log
"$map" scan sample.log >out.scan || true
/usr/bin/python3 - sample.log "$BUILD_PATH_PREFIX_MAP" >out.model <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
keys = {}
for i, element in enumerate(sys.argv[2].split(':'), 1):
    source = element.split('=')[1].rstrip('/')
    if source:
        keys[source.encode()] = i
name = set(b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+~')
def name_byte(c): return c in name or c > 0x7f
def occurs(k, at):
    end = at + len(k)
    return data.startswith(k, at) and (end == len(data) or not name_byte(data[end])) \
        and (k[:1] == b'/' or at == 0 or (data[at - 1] != 0x2f and not name_byte(data[at - 1])))
# Every position where some key's bytes stand, then the rule at each.
where = re.compile(b'(?=' + b'|'.join(re.escape(k) for k in keys) + b')')
out, done, line, start, counted = [], 0, 1, 0, 0
for m in where.finditer(data):
    at = m.start()
    if at < done:
        continue
    found = [(e, k) for k, e in keys.items() if occurs(k, at)]
    if not found:
        continue
    e, k = max(found)
    line += data.count(b'\n', counted, at)
    counted = at
    nl = data.rfind(b'\n', 0, at)
    out.append('%s:%d:%d: element %d "%s"' % (sys.argv[1], line, at - nl, e, k.decode()))
    done = at + len(k)
print('\n'.join(out))
PY
if cmp -s out.scan out.model; then
  echo "Plain model of the rule on a 20 MB sample of the log: the same $(wc -l <out.scan) hits."
else
  echo "Plain model of the rule on a 20 MB sample of the log: **different hits**."
fi
