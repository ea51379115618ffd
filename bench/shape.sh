#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# How the cost of the stream grows with the shape of its input: the size of
# the map, the depth of nested source prefixes, the length of a line read
# from a file or a pipe; and the peak memory of a line of 1 GB.  Draws the
# pictures bench/plots/*.svg (gnuplot, bench/shape.gp) and prints the
# figures as Markdown.
#
#   bench/shape.sh              everything, about 15 minutes
#   ROUNDS=3 bench/shape.sh     fewer rounds (default 7)
#   LONGEST=80000000 bench/shape.sh
#                               lines up to 80 MB (default 800 MB)
#
# A point is the median over ROUNDS rounds, and a round runs every command
# of a picture once after the other, pinned to one core (CORE, default 1),
# so that slow phases of the machine fall on all of them.  Each output is
# removed before the next run, outside the timing.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench

ROUNDS=${ROUNDS:-7}
CORE=${CORE:-1}
LONGEST=${LONGEST:-800000000}
NAMES=${NAMES:-1000000}

. "$bench/common.sh"
install gnuplot-nox time

cmake --workflow --preset bench >/dev/null
bin=$PWD/build/bench
strings=$bin/dirwarp-strings
map=$bin/dirwarp-map
workload=$bin/bench/workload
plots=$bench/plots
mkdir -p "$plots"

work=$(mktemp -d "${TMPDIR:-/tmp}/dirwarp-shape.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# micros INPUT HOW COMMAND...: microseconds of one run of COMMAND with INPUT
# as a file (HOW file) or through a pipe from cat (HOW pipe).
micros() {
  local input=$1 how=$2 start end
  shift 2
  rm -f out
  start=$(date +%s%N)
  if [ "$how" = pipe ]; then
    cat "$input" | taskset -c "$CORE" "$@" >out
  else
    taskset -c "$CORE" "$@" <"$input" >out
  fi
  end=$(date +%s%N)
  rm -f out
  echo $(((end - start) / 1000))
}

# median: of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# quartiles: "median (lower to upper)" of the numbers on standard input.
quartiles() {
  sort -g | awk '{v[NR] = $1} END {
    q = int((NR + 2) / 4); if (q < 1) q = 1
    printf "%.2f (%.2f to %.2f)", v[int((NR + 1) / 2)], v[q], v[NR + 1 - q]}'
}

# ---- Map size: names of the stream, maps of 3 elements and more that no
# name falls under; the run with the map line alone is subtracted.
sizes=(1 3 10 30 100 300 1000 3000 10000 30000 100000)
for k in "${sizes[@]}"; do
  "$workload" stdin "$NAMES" "$k" >size_$k.txt
  "$workload" stdin 0 "$k" >size_map_$k.txt
done
for ((r = 0; r < ROUNDS; r++)); do
  for k in "${sizes[@]}"; do
    echo "$k $(micros size_$k.txt file "$strings" -) $(micros size_map_$k.txt file "$strings" -)"
  done
done >size.times
for k in "${sizes[@]}"; do
  awk -v k="$k" -v n="$NAMES" '$1 == k {print ($2 - $3) * 1000 / n}' size.times |
    median | awk -v k="$k" '{print k, $1}'
done >"$plots/map_size.dat"

# ---- Nesting: D source prefixes /a, /a/a, ... and names D levels deep,
# against one element /a and the same names; cost per byte of the names.
depths=(1 10 100 1000 5000)
for d in "${depths[@]}"; do
  n=$((100000000 / (2 * d + 8)))
  "$workload" nested-stdin "$n" "$d" "$d" >nest_$d.txt
  "$workload" nested-stdin 0 "$d" "$d" >nest_map_$d.txt
  "$workload" nested-stdin "$n" 1 "$d" >nest1_$d.txt
  "$workload" nested-stdin 0 1 "$d" >nest1_map_$d.txt
done
for ((r = 0; r < ROUNDS; r++)); do
  for d in "${depths[@]}"; do
    echo "$d $(micros nest_$d.txt file "$strings" -) $(micros nest_map_$d.txt file "$strings" -)" \
      "$(micros nest1_$d.txt file "$strings" -) $(micros nest1_map_$d.txt file "$strings" -)" \
      "$(($(stat -c %s nest_$d.txt) - $(stat -c %s nest_map_$d.txt)))"
  done
done >nest.times
for d in "${depths[@]}"; do
  echo "$d $(awk -v d="$d" '$1 == d {print ($2 - $3) * 1000 / $6}' nest.times | median)" \
    "$(awk -v d="$d" '$1 == d {print ($4 - $5) * 1000 / $6}' nest.times | median)"
done >"$plots/nesting.dat"

# ---- Line length: lines of L bytes under the first element, as many as
# make 80 MB (one line when longer), read from a file or through a pipe;
# stdin mode, and apply with the map in the variable.
lengths=(1000 10000 100000 1000000 10000000 80000000)
((LONGEST > 80000000)) && lengths+=("$LONGEST")
export BUILD_PATH_PREFIX_MAP=/x=/a:/y=/a/b
for l in "${lengths[@]}"; do
  lines=$((80000000 / l))
  ((lines > 0)) || lines=1
  { echo "$BUILD_PATH_PREFIX_MAP"
    if ((lines == 1)); then
      printf /a/b/
      head -c $((l - 5)) /dev/zero | tr '\0' z
      echo
    else
      head -c $(((l - 5) * lines)) /dev/zero | tr '\0' z | fold -w $((l - 5)) | sed 's|^|/a/b/|'
    fi
  } >line_$l.txt
  tail -n +2 line_$l.txt >names_$l.txt
done
for ((r = 0; r < ROUNDS; r++)); do
  for l in "${lengths[@]}"; do
    echo "$l $(micros line_$l.txt file "$strings" -) $(micros line_$l.txt pipe "$strings" -)" \
      "$(micros names_$l.txt file "$map" apply) $(micros names_$l.txt pipe "$map" apply)" \
      "$(stat -c %s line_$l.txt)" \
      "$(micros line_$l.txt file dd bs=128K status=none) $(micros line_$l.txt pipe dd bs=128K status=none)"
  done
done >line.times
for l in "${lengths[@]}"; do
  echo "$l" "$(for c in 2 3 4 5 7 8; do
    awk -v l="$l" -v c="$c" '$1 == l {print $c * 1000 / $6}' line.times | median
  done | tr '\n' ' ')"
done >"$plots/line_length.dat"
rm -f line_*.txt names_*.txt

# ---- The pictures.
gnuplot -e "plots='$plots'" "$bench/shape.gp"

# ---- The figures.
echo "### Cost per name by map size ($NAMES names, medians of $ROUNDS rounds)"
echo
echo "| elements | ns per name | ratio to 1 element |"
echo "|---|---|---|"
one=$(awk '$1 == 1 {print $2}' "$plots/map_size.dat")
awk -v one="$one" '{printf "| %d | %.1f | %.2f x |\n", $1, $2, $2 / one}' "$plots/map_size.dat"
echo
echo "### Nesting (ns per byte of name)"
echo
echo "| depth | nested elements | one element |"
echo "|---|---|---|"
awk '{printf "| %d | %.2f | %.2f |\n", $1, $2, $3}' "$plots/nesting.dat"
echo
echo "### Line length (ns per byte; pipe / file: median of the per-round ratios)"
echo
echo "| bytes a line | strings - file | pipe | pipe / file | apply file | pipe | pipe / file | dd file | pipe | pipe / file |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for l in "${lengths[@]}"; do
  read -r _ sf sp af ap df dp < <(grep "^$l " "$plots/line_length.dat")
  printf '| %s | %.2f | %.2f | %s | %.2f | %.2f | %s | %.2f | %.2f | %s |\n' "$l" "$sf" "$sp" \
    "$(awk -v l="$l" '$1 == l {print $3 / $2}' line.times | quartiles)" "$af" "$ap" \
    "$(awk -v l="$l" '$1 == l {print $5 / $4}' line.times | quartiles)" "$df" "$dp" \
    "$(awk -v l="$l" '$1 == l {print $8 / $7}' line.times | quartiles)"
done
echo
echo "### Peak memory for one line of 1 GB, from a pipe"
echo
echo "| command | peak RSS |"
echo "|---|---|"
gb() { head -c 1000000000 /dev/zero | tr '\0' z; }
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "| dirwarp-strings - | $( { echo "$BUILD_PATH_PREFIX_MAP"; printf /a/b/; gb; echo; } | rss "$strings" -) KiB |"
echo "| dirwarp-map apply | $( { printf /a/b/; gb; echo; } | rss "$map" apply) KiB |"
echo "| dirwarp-map apply --paths | $( { printf /a/b/; gb; echo; } | rss "$map" apply --paths) KiB |"
