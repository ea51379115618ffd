#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# dirwarp-map scan's peak memory and time by report form on a text of 100 MB
# holding 7.7 million findings (lines "/b/p/abcdefg"), from /usr/bin/time
# -v: each form, -c, -q, a baseline written and one judged by, and the
# report verb joining the JSON Lines report back into each form.  The
# output goes to /dev/null; the SARIF form's spool to $TMPDIR needs about
# 3.5 GB there.  Prints a Markdown table.
#
#   bench/report_memory.sh    (the file in BENCH_DATA or
#                             /tmp/dirwarp-report-bench, made once and kept)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench
DATA=${BENCH_DATA:-/tmp/dirwarp-report-bench}

. "$bench/common.sh"
install time python3

cmake --workflow --preset bench >/dev/null
map=$PWD/build/bench/dirwarp-map
mkdir -p "$DATA"
cd "$DATA"
if [ ! -e big.txt ]; then
  python3 -c "
import sys
line = b'/b/p/abcdefg\n'
sys.stdout.buffer.write(line * (100 * 1000 * 1000 // len(line)))" >big.txt
fi
export BUILD_PATH_PREFIX_MAP=/s=/b/p

# row LABEL COMMAND...: LABEL, the peak RSS in KiB, the wall time, the
# status.
row() {
  local label=$1
  shift
  /usr/bin/time -v "$@" >/dev/null 2>time.txt || true
  printf '| %s | %s | %s | %s |\n' "$label" \
    "$(awk '/Maximum resident/ {print $6}' time.txt)" \
    "$(awk '/Elapsed/ {print $8}' time.txt)" \
    "$(awk '/Exit status/ {print $3}' time.txt)"
}

echo '| command | peak RSS (KiB) | wall | status |'
echo '|---|---|---|---|'
for f in text json github sarif; do
  row "scan --format=$f" "$map" scan --format=$f big.txt
done
row "scan --hints=once" "$map" scan --hints=once big.txt
row "scan -c" "$map" scan -c big.txt
row "scan -q" "$map" scan -q big.txt
row "scan -q --write-baseline" "$map" scan -q --write-baseline=base big.txt
row "scan --format=sarif --baseline" "$map" scan --format=sarif --baseline=base big.txt
"$map" scan --format=json big.txt >big.json || true
for f in text json sarif; do
  row "report --format=$f" "$map" report --format=$f big.json
done
rm -f big.json
