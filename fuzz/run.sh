#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Builds the libFuzzer targets, replays the seed corpus through each, then
# fuzzes each for a bounded time (default 15 s; FUZZ_SECONDS sets it).  New
# inputs go to a scratch copy; the committed corpus stays as it is.
#
#   fuzz/run.sh                 every target
#   fuzz/run.sh match index     the targets named (without "fuzz_")
#
# The run fails when a fuzzer exits with a failure or leaves any artifact
# (crash-, leak-, timeout-, oom-, slow-unit-) behind.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-15}
bin=${FUZZ_BIN:-build/fuzz/fuzz}

# target:corpus
all=(parse:maps agree:maps paths:paths match:match index:index library:library describe:describe unpack:unpack)
chosen=()
if (($#)); then
  for name in "$@"; do
    for pair in "${all[@]}"; do [ "${pair%%:*}" = "$name" ] && chosen+=("$pair"); done
  done
  ((${#chosen[@]} == $#)) || { echo "unknown target among: $*" >&2; exit 2; }
else
  chosen=("${all[@]}")
fi

[ -n "${FUZZ_BIN:-}" ] || cmake --workflow --preset fuzz >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# check TARGET STATUS LOG: reports and fails unless the fuzzer exited 0 and
# left no artifact.
check() {
  local target=$1 status=$2 log=$3 artifacts
  artifacts=$(find "$scratch" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \))
  if [ "$status" -ne 0 ] || [ -n "$artifacts" ]; then
    echo "$target failed (status $status)${artifacts:+; artifacts:}" >&2
    [ -z "$artifacts" ] || echo "$artifacts" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# The parsers report refused values on standard error; -close_fd_mask=2
# keeps that out of the log but not libFuzzer's reports.
for pair in "${chosen[@]}"; do
  target=fuzz_${pair%%:*}
  corpus=fuzz/corpus/${pair##*:}
  log=$scratch/$target.log
  echo "== $target: replaying $corpus"
  status=0
  "$bin/$target" -runs=0 -close_fd_mask=2 -artifact_prefix="$scratch/" "$corpus" >"$log" 2>&1 || status=$?
  check "$target" "$status" "$log"
  tail -n 1 "$log"
  mkdir -p "$scratch/$target"
  cp "$corpus"/* "$scratch/$target/"
  echo "== $target: fuzzing for $seconds s"
  status=0
  "$bin/$target" -max_total_time="$seconds" -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch/$target" >"$log" 2>&1 || status=$?
  check "$target" "$status" "$log"
  grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)' "$log" || true
done
