#!/usr/bin/env bash
# Builds the libFuzzer targets, replays the seed corpus through each, then
# fuzzes each for a bounded time (default 15 s; FUZZ_SECONDS sets it).  New
# inputs go to a scratch copy; the committed corpus stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-15}

cmake --workflow --preset fuzz >/dev/null
bin=build/fuzz/fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# target:corpus.  The parsers report refused values on standard error;
# -close_fd_mask=2 keeps that out of the log but not libFuzzer's reports.
for pair in parse:maps agree:maps paths:paths match:match; do
  target=fuzz_${pair%%:*}
  corpus=fuzz/corpus/${pair##*:}
  echo "== $target: replaying $corpus"
  "$bin/$target" -runs=0 -close_fd_mask=2 "$corpus" 2>&1 | tail -n 1
  mkdir -p "$scratch/$target"
  cp "$corpus"/* "$scratch/$target/"
  echo "== $target: fuzzing for $seconds s"
  "$bin/$target" -max_total_time="$seconds" -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch/$target" 2>&1 | grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)' || true
  # libFuzzer exits non-zero on a finding; pipefail makes that fail the run.
  if ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* >/dev/null 2>&1; then
    echo "$target found a failing input:" >&2
    ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* 2>/dev/null >&2
    exit 1
  fi
done
