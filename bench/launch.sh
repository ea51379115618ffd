#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# What dirwarp-launch adds to one compiler call: a fake compiler that says
# it is GCC and does nothing (the launcher's own cost: its start, the
# cached identity, the arguments read, flags' plan, the exec), and the real
# gcc -c of a small file, each called directly and through the launcher
# with a map of 3 elements.  hyperfine without a shell, both commands of a
# pair in each round; prints the median of the rounds' medians, in ms.
#
#   bench/launch.sh               5 rounds of 300 calls a command
#   ROUNDS=3 RUNS=100 bench/launch.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-5}
RUNS=${RUNS:-300}

. bench/common.sh
install hyperfine jq bc gcc

cmake --preset bench >/dev/null
cmake --build build/bench --target dirwarp-launch >/dev/null
launch=$PWD/build/bench/dirwarp-launch

work=$(mktemp -d "${TMPDIR:-/tmp}/dirwarp-launch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src/lib out
cat >fake.c <<'C'
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--version") == 0)
        fputs("fakecc (Fake 12.2.0) 12.2.0\n"
              "Copyright (C) 2022 Free Software Foundation, Inc.\n", stdout);
    return 0;
}
C
gcc -O2 -o fakecc fake.c
printf 'int f(int x) { return x + 1; }\n' >src/x.c
export BUILD_PATH_PREFIX_MAP="/usr/src/p=$work/src:/usr/src/lib=$work/src/lib:/usr/include/x=$work/out"
export XDG_CACHE_HOME=$work/cache

# pair WHAT COMMAND... -- COMMAND, and the launcher before it: the medians
# of the rounds' medians and what the launcher adds.
pair() {
  local what=$1 direct via r
  shift
  direct=$*
  via="$launch $*"
  : >medians
  for ((r = 0; r < ROUNDS; r++)); do
    hyperfine -N --style none --warmup 20 --runs "$RUNS" --export-json round.json \
      "$direct" "$via" >/dev/null 2>&1
    jq -r '.results | map(.median * 1000) | @tsv' round.json >>medians
  done
  local d l
  d=$(cut -f1 medians | sort -g | awk -v n="$ROUNDS" 'NR == int((n + 1) / 2)')
  l=$(cut -f2 medians | sort -g | awk -v n="$ROUNDS" 'NR == int((n + 1) / 2)')
  printf '| %s | %.3f | %.3f | %.3f |\n' "$what" "$d" "$l" "$(echo "$l - $d" | bc -l)"
}

echo "| compiler call | direct ms | through dirwarp-launch ms | added ms |"
echo "|---|---:|---:|---:|"
pair "fake GCC (does nothing)" "$work/fakecc" -c src/x.c -o out/x.o
pair "gcc -c x.c" "$(command -v gcc)" -c src/x.c -o out/x.o
(unset BUILD_PATH_PREFIX_MAP; pair "fake GCC, no map set" "$work/fakecc" -c src/x.c -o out/x.o)
# The first call of a compiler: the cache emptied before each.
hyperfine -N --style none --warmup 5 --runs 50 --prepare "rm -rf $work/cache" \
  --export-json cold.json "$launch $work/fakecc -c src/x.c -o out/x.o" >/dev/null 2>&1
printf '| fake GCC, first call (asked, cached) | | %.3f | |\n' \
  "$(jq -r '.results[0].median * 1000' cold.json)"
