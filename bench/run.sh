#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Whole-process benchmarks of dirwarp-strings and dirwarp-paths beside cat,
# sed and /bin/true, and the micro-benchmarks.  Prints the figures as
# Markdown tables.
#
#   bench/run.sh            everything
#   ROUNDS=3 bench/run.sh   fewer rounds (default 9)
#   MICRO=0 bench/run.sh    without the micro-benchmarks
#   BASELINE=OTHER/dirwarp-strings bench/run.sh
#                           another build beside this one in the streaming
#                           figure, such as one of an earlier commit
#   CACHEGRIND=0 bench/run.sh
#                           without the instruction and misprediction counts
#                           (valgrind's cachegrind, deterministic where the
#                           machine has no hardware counters)
#
# Each figure is the median over ROUNDS rounds; a round runs every command
# of the figure once after the other, so slow phases of the machine fall on
# all of them alike.  Output goes to regular files.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench

ROUNDS=${ROUNDS:-9}
MICRO=${MICRO:-1}
CACHEGRIND=${CACHEGRIND:-1}
CG_NAMES=300000
NAMES=3000000
STDIN_NAMES=${STDIN_NAMES:-1000000}
ARG_NAMES=${ARG_NAMES:-30000}

. "$bench/common.sh"
if [ "$CACHEGRIND" = 0 ]; then
  install hyperfine time libbenchmark-dev
else
  install hyperfine time libbenchmark-dev valgrind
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

# counts PROGRAM INPUT NAMES: instructions and mispredicted conditional
# branches per name of PROGRAM - <INPUT, as "I M".
counts() {
  valgrind --tool=cachegrind --branch-sim=yes --cache-sim=no --cachegrind-out-file=/dev/null \
    "$1" - <"$2" 2>&1 >/dev/null |
    awk -v n="$3" '/I *refs/ {gsub(",", "", $4); i = $4} /Mispredicts:/ {gsub(",", "", $3); m = $3}
      END {printf "%.0f %.2f", i / n, m / n}'
}


cat in.txt >/dev/null # into the page cache

echo "## Streaming: $NAMES names, map of 3 elements ($(wc -c <in.txt) bytes)"
echo
LC_ALL=C sed -E -f map.sed <in.txt >out.sed
"$strings" - <in.txt >out.strings
cmp -s out.sed out.strings || { echo "sed and dirwarp-strings disagree" >&2; exit 1; }
baseline=()
[ -z "${BASELINE:-}" ] || baseline=(baseline "$BASELINE - <in.txt >out.baseline")
results=$(HYPERFINE_ARGS="-r 1" rounds \
  cat "cat <in.txt >out.cat" \
  dd "dd bs=128K status=none <in.txt >out.dd" \
  strings "$strings - <in.txt >out.strings" \
  sed "LC_ALL=C sed -E -f map.sed <in.txt >out.sed" "${baseline[@]}")
c=$(value cat) d=$(value dd) s=$(value strings) e=$(value sed)
echo "| command | median | ratio | target |"
echo "|---|---|---|---|"
echo "| cat (copies inside the kernel) | $(ms "$c") | 1.00 x cat | |"
echo "| dd bs=128K (reads and writes, no work) | $(ms "$d") | $(ratio "$d" "$c") x cat | |"
echo "| dirwarp-strings - | $(ms "$s") | $(ratio "$s" "$c") x cat | <= 1.5 x cat |"
echo "| sed -E (same rewriting) | $(ms "$e") | $(ratio "$e" "$s") x dirwarp-strings | >= 10 x |"
if [ -n "${BASELINE:-}" ]; then
  b=$(value baseline)
  echo "| $BASELINE - | $(ms "$b") | $(ratio "$b" "$c") x cat | |"
fi
echo
if [ "$CACHEGRIND" = 1 ]; then
  head -n $((CG_NAMES + 1)) in.txt >cg.txt
  echo "Per name, cachegrind, first $CG_NAMES names:"
  echo
  echo "| build | instructions | mispredicted branches |"
  echo "|---|---|---|"
  read -r i m <<<"$(counts "$strings" cg.txt "$CG_NAMES")"
  echo "| dirwarp-strings - | $i | $m |"
  if [ -n "${BASELINE:-}" ]; then
    read -r i m <<<"$(counts "$BASELINE" cg.txt "$CG_NAMES")"
    echo "| $BASELINE - | $i | $m |"
  fi
  echo
fi

echo "## Matching by map size: the streaming names, maps of N elements"
echo
echo "The three elements of the stream and N - 3 more that no name falls under."
echo "Whole run of stdin mode on $STDIN_NAMES names divided by the names; counts"
echo "per name from cachegrind on $CG_NAMES names."
echo
echo "| elements | strings - | instructions | mispredicted branches |"
echo "|---|---|---|---|"
for k in 1 3 8 16 64 1000 10000; do
  "$workload" stdin "$STDIN_NAMES" "$k" >size_in.txt
  results=$(HYPERFINE_ARGS="-r 1" rounds sin "$strings - <size_in.txt >out.k")
  line="| $k | $(awk -v a="$(value sin)" -v n="$STDIN_NAMES" 'BEGIN {printf "%.0f ns", a / n * 1e9}')"
  if [ "$CACHEGRIND" = 1 ]; then
    head -n $((CG_NAMES + 1)) size_in.txt >cg.txt
    read -r i m <<<"$(counts "$strings" cg.txt "$CG_NAMES")"
    line="$line | $i | $m |"
  else
    line="$line | | |"
  fi
  echo "$line"
done
rm -f size_in.txt cg.txt
echo

echo "## Nested source prefixes: 5000 of them, names 4000 levels deep"
echo
NESTED_NAMES=${NESTED_NAMES:-30000}
"$workload" nested-stdin "$NESTED_NAMES" 5000 4000 >nest.txt
"$workload" nested-stdin 0 5000 4000 >nest_map.txt
"$workload" nested-stdin "$NESTED_NAMES" 1 4000 >nest1.txt
"$workload" nested-stdin 0 1 4000 >nest1_map.txt
name_bytes=$(($(wc -c <nest1.txt) - $(wc -c <nest1_map.txt)))
# The large output of one run is removed before the next, outside the
# timing: truncating it would fall on the run after, which may be another.
printf '#!/bin/sh\nrm -f "%s/out.k"\n' "$work" >clean && chmod +x clean
results=$(HYPERFINE_ARGS="-r 1 --prepare $work/clean" rounds \
  nest "$strings - <nest.txt >out.k" nest_map "$strings - <nest_map.txt >out.k" \
  nest1 "$strings - <nest1.txt >out.k" nest1_map "$strings - <nest1_map.txt >out.k")
per_byte() { awk -v a="$1" -v b="$2" -v n="$name_bytes" 'BEGIN {printf "%.2f", (a - b) / n * 1e9}'; }
deep=$(per_byte "$(value nest)" "$(value nest_map)")
flat=$(per_byte "$(value nest1)" "$(value nest1_map)")
echo "$NESTED_NAMES names, $name_bytes bytes; cost per byte of name: the whole run"
echo "less the run with the map line alone, divided by the bytes of the names."
echo
echo "| map | whole run | map line alone | per byte of name | ratio | target |"
echo "|---|---|---|---|---|---|"
echo "| 1 element (/a) | $(ms "$(value nest1)") | $(ms "$(value nest1_map)") | $flat ns | 1.00 x | |"
echo "| 5000 nested | $(ms "$(value nest)") | $(ms "$(value nest_map)") | $deep ns | $(ratio "$deep" "$flat") x | <= 3 x |"
rm -f nest.txt nest_map.txt nest1.txt nest1_map.txt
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

echo "## Cost per name by map size"
echo
echo "Elements /build/depN-1.0=/home/user/.cache/deps/depN-1.0; the same names in"
echo "every row, 70% of them under dep0.  Stdin mode: $STDIN_NAMES names, whole run."
echo "Argument mode: $ARG_NAMES names through one xargs, whole run divided by the"
echo "names (xargs and process starts included).  \"long\": one element more, with the"
echo "highest priority, whose"
echo "source prefix of 1 MB (stdin) or 120 kB (in the variable, which holds at most"
echo "128 KiB) no name falls under though every name shares its first 23 bytes."
echo "Maps over 128 KiB cannot be passed in the variable (n/a)."
echo
echo "| elements | strings - | ratio | peak RSS | strings NAME... | ratio | paths NAME... | ratio |"
echo "|---|---|---|---|---|---|---|---|"
per_name() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN {printf "%.0f", (a - b) / n * 1e9}'; }
x() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f x", a / b}'; }
"$workload" deps-names "$STDIN_NAMES" 1 >deps_names.txt
"$workload" deps-names "$ARG_NAMES" 1 >deps_args.txt
base_sin="" base_s="" base_p=""
for row in 1 3 8 16 64 1000 10000 long; do
  case $row in
    long) k=1 stdin_long=1000000 env_long=120000 ;;
    *) k=$row stdin_long=0 env_long=0 ;;
  esac
  { "$workload" deps-map "$k" "$stdin_long"; echo; cat deps_names.txt; } >deps_in.txt
  results=$(HYPERFINE_ARGS="-r 1" rounds sin "$strings - <deps_in.txt >out.k")
  sin=$(per_name "$(value sin)" 0 "$STDIN_NAMES")
  rss=$(/usr/bin/time -f %M "$strings" - <deps_in.txt 2>&1 >out.k)
  export BUILD_PATH_PREFIX_MAP
  BUILD_PATH_PREFIX_MAP=$("$workload" deps-map "$k" "$env_long")
  if ((${#BUILD_PATH_PREFIX_MAP} < 131000)); then
    results=$(HYPERFINE_ARGS="-N -w 2 -r 3 --output=$work/out.k" rounds \
      s "xargs -s 1000000 -d '\\n' -a deps_args.txt $strings" \
      p "xargs -s 1000000 -d '\\n' -a deps_args.txt $paths")
    s_ns=$(per_name "$(value s)" 0 "$ARG_NAMES")
    p_ns=$(per_name "$(value p)" 0 "$ARG_NAMES")
  else
    s_ns=n/a p_ns=n/a
  fi
  unset BUILD_PATH_PREFIX_MAP
  if [ "$row" = 1 ]; then base_sin=$sin base_s=$s_ns base_p=$p_ns; fi
  rs=n/a rp=n/a
  [ "$s_ns" = n/a ] || rs=$(x "$s_ns" "$base_s")
  [ "$p_ns" = n/a ] || rp=$(x "$p_ns" "$base_p")
  echo "| $row | $sin ns | $(x "$sin" "$base_sin") | $rss KiB | $s_ns ns | $rs | $p_ns ns | $rp |"
done
echo

if [ "$MICRO" = 1 ]; then
  echo "## Micro-benchmarks"
  echo
  echo '```'
  "$bin/bench/micro" --benchmark_min_time=0.2 2>/dev/null
  echo '```'
fi
