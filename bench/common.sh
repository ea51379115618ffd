# SPDX-License-Identifier: ISC
#
# common.sh - sourced by the benchmark scripts: the Debian packages they
# need, medians over rounds of hyperfine runs, and the figures made of them.

# install PACKAGE... -- installs those of the packages that are missing.
install() {
  local need=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need+=("$p")
  done
  if ((${#need[@]})); then
    echo "installing ${need[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  fi
}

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
