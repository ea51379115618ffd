#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Paired runs of two filters on one input: A and B one after the other
# (which goes first alternates), pinned to one core, output to a regular
# file, ROUNDS times.  Prints the median times of A and B and the median of
# the per-round ratios B / A with its quartiles: on a noisy machine far
# steadier than two medians taken apart.
#
#   bench/pair.sh INPUT A B                 A and B run as "A - <INPUT"
#   ROUNDS=21 CORE=3 bench/pair.sh INPUT A B
set -euo pipefail
(($# == 3)) || { echo "usage: bench/pair.sh INPUT A B" >&2; exit 2; }
input=$1 a=$2 b=$3
rounds=${ROUNDS:-15}
core=${CORE:-1}
out=$(mktemp "${TMPDIR:-/tmp}/dirwarp-pair.XXXXXX")
trap 'rm -f "$out"' EXIT

# micros PROGRAM: microseconds of one run; the last output is removed
# first, outside the timing.
micros() {
  rm -f "$out"
  local start end
  start=$(date +%s%N)
  taskset -c "$core" "$1" - <"$input" >"$out"
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

for ((r = 0; r < rounds; r++)); do
  if ((r % 2)); then tb=$(micros "$b"); ta=$(micros "$a"); else ta=$(micros "$a"); tb=$(micros "$b"); fi
  echo "$ta $tb"
done >"$out.times"
trap 'rm -f "$out" "$out.times"' EXIT

# nth COLUMN-EXPRESSION Q: the Q-quantile (0.25, 0.5, 0.75) of a column.
nth() {
  awk "{print $1}" "$out.times" | sort -g |
    awk -v q="$2" '{v[NR] = $1} END {i = int(q * (NR - 1) + 1.5); print v[i]}'
}
printf 'A %.1f ms, B %.1f ms, B / A %.3f (%.3f to %.3f)\n' \
  "$(nth '$1 / 1000' 0.5)" "$(nth '$2 / 1000' 0.5)" \
  "$(nth '$2 / $1' 0.5)" "$(nth '$2 / $1' 0.25)" "$(nth '$2 / $1' 0.75)"
