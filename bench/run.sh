#!/usr/bin/env bash
# Whole-process benchmarks of dirwarp-strings and dirwarp-paths beside cat,
# sed and /bin/true, and the micro-benchmarks.  Prints the figures as
# Markdown tables.
#
#   bench/run.sh            everything
#   ROUNDS=3 bench/run.sh   fewer rounds (default 9)
#   MICRO=0 bench/run.sh    without the micro-benchmarks
#
# Each figure is the median over ROUNDS rounds; a round runs every command
# of the figure once after the other, so slow phases of the machine fall on
# all of them alike.  Output goes to regular files.
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-9}
MICRO=${MICRO:-1}
NAMES=3000000

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'ok installed' || need+=(libbenchmark-dev)
if ((${#need[@]})); then
  echo "installing ${need[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake --workflow --preset bench >/dev/null
bin=$PWD/build/bench
strings=$bin/dirwarp-strings
paths=$bin/dirwarp-paths
workload=$bin/bench/workload

work=$(mktemp -d "${TMPDIR:-/tmp}/dirwarp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$workload" stdin "$NAMES" >in.txt
# sed reads the same input: its script drops the map line, then rewrites
# with the rightmost element first and stops after one substitution.
{ echo 1d; "$workload" sed 3; } >map.sed
"$workload" names 30000 >names30k.txt

# rounds NAME COMMAND [NAME COMMAND ...] -- runs every command once per
# round with hyperfine (plus HYPERFINE_ARGS) and prints "NAME median" lines,
# in seconds.
rounds() {
  local args=() names=() r
  while (($#)); do names+=("$1"); args+=(-n "$1" "$2"); shift 2; done
  : >all.csv
  for ((r = 0; r < ROUNDS; r++)); do
    hyperfine --style none ${HYPERFINE_ARGS:-} --export-csv round.csv "${args[@]}" >/dev/null 2>&1
    tail -n +2 round.csv >>all.csv
  done
  for n in "${names[@]}"; do
    awk -F, -v n="$n" '$1 == n {print $4}' all.csv | sort -g |
      awk -v n="$n" '{a[NR] = $1} END {m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print n, m}'
  done
}

# value NAME: the median of NAME from the last rounds output in $results.
value() { awk -v n="$1" '$1 == n {print $2}' <<<"$results"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ms() { awk -v s="$1" 'BEGIN {printf "%.1f ms", s * 1000}'; }

cat in.txt >/dev/null # into the page cache

echo "## Streaming: $NAMES names, map of 3 elements ($(wc -c <in.txt) bytes)"
echo
LC_ALL=C sed -E -f map.sed <in.txt >out.sed
"$strings" - <in.txt >out.strings
cmp -s out.sed out.strings || { echo "sed and dirwarp-strings disagree" >&2; exit 1; }
results=$(HYPERFINE_ARGS="-r 1" rounds \
  cat "cat <in.txt >out.cat" \
  dd "dd bs=128K status=none <in.txt >out.dd" \
  strings "$strings - <in.txt >out.strings" \
  sed "LC_ALL=C sed -E -f map.sed <in.txt >out.sed")
c=$(value cat) d=$(value dd) s=$(value strings) e=$(value sed)
echo "| command | median | ratio | target |"
echo "|---|---|---|---|"
echo "| cat (copies inside the kernel) | $(ms "$c") | 1.00 x cat | |"
echo "| dd bs=128K (reads and writes, no work) | $(ms "$d") | $(ratio "$d" "$c") x cat | |"
echo "| dirwarp-strings - | $(ms "$s") | $(ratio "$s" "$c") x cat | <= 1.5 x cat |"
echo "| sed -E (same rewriting) | $(ms "$e") | $(ratio "$e" "$s") x dirwarp-strings | >= 10 x |"
echo

echo "## Start-up: one name, a one-element map"
echo
export BUILD_PATH_PREFIX_MAP=/x=/a
results=$(HYPERFINE_ARGS="-N -w 20 -r 200 --output=$work/out.startup" rounds \
  true /bin/true \
  strings "$strings /a/b" \
  paths "$paths /a/b")
t=$(value true)
echo "| command | median | ratio | target |"
echo "|---|---|---|---|"
echo "| /bin/true | $(ms "$t") | 1.00 | |"
echo "| dirwarp-strings /a/b | $(ms "$(value strings)") | $(ratio "$(value strings)" "$t") | <= 1.2 |"
echo "| dirwarp-paths /a/b | $(ms "$(value paths)") | $(ratio "$(value paths)" "$t") | <= 1.2 |"
unset BUILD_PATH_PREFIX_MAP
echo

echo "## Peak memory of dirwarp-strings - (target <= 4 MiB, flat)"
echo
echo "| names | input | peak RSS |"
echo "|---|---|---|"
for n in 300000 3000000 9000000; do
  "$workload" stdin "$n" >mem.txt
  kib=$(/usr/bin/time -f %M "$strings" - <mem.txt 2>&1 >out.mem)
  echo "| $n | $(($(wc -c <mem.txt) / 1048576)) MiB | $kib KiB |"
done
rm -f mem.txt out.mem
echo

echo "## Time per name by map size (argument mode: 30000 names; stdin mode: 1000000)"
echo
echo "Argument mode: the names come through xargs; the time of xargs handing the"
echo "same names to /bin/true is taken off.  dirwarp-paths writes each line as it"
echo "is made (line-buffered output), one write per name."
echo
echo "| elements | dirwarp-strings NAME... | dirwarp-strings - | dirwarp-paths NAME... |"
echo "|---|---|---|---|"
per_name() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN {printf "%.0f ns", (a - b) / n * 1e9}'; }
for k in 1 10 100 1000; do
  export BUILD_PATH_PREFIX_MAP
  BUILD_PATH_PREFIX_MAP=$("$workload" map "$k")
  "$workload" stdin 1000000 "$k" >in_k.txt
  results=$(HYPERFINE_ARGS="-N -w 3 -r 5 --output=$work/out.k" rounds \
    true "xargs -d '\\n' -a names30k.txt /bin/true" \
    s "xargs -d '\\n' -a names30k.txt $strings" \
    p "xargs -d '\\n' -a names30k.txt $paths")
  args_results=$results
  results=$(HYPERFINE_ARGS="-r 1" rounds sin "$strings - <in_k.txt >out.k")
  sin=$(value sin)
  results=$args_results
  echo "| $k | $(per_name "$(value s)" "$(value true)" 30000) | $(per_name "$sin" 0 1000000) | $(per_name "$(value p)" "$(value true)" 30000) |"
done
unset BUILD_PATH_PREFIX_MAP
echo

if [ "$MICRO" = 1 ]; then
  echo "## Micro-benchmarks"
  echo
  echo '```'
  "$bin/bench/micro" --benchmark_min_time=0.2 2>/dev/null
  echo '```'
fi
