#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# dirwarp-map scan beside its peers, each on the same input with output to a
# regular file, and scan's peak memory:
#   tree     scan -r over a copy of /usr/include and 200 MB of build logs
#            (3 prefixes, a hit in about 5% of the log lines), unpacking on,
#            vs rg -F -n --column -o -f PATTERNS and grep -rFno -f PATTERNS
#   big      scan of one 1 GB build log vs rg -F -n --column -o
#   deb      scan of a .deb made with dpkg-deb -Zxz and one with -Zzstd,
#            holding 200 MB of files, vs the decompression of its data
#            member alone (xz -dc, zstd -dc to /dev/null)
# Prints Markdown tables; each figure is the median over ROUNDS rounds, a
# round running each command of a figure once, the order kept.
#
#   bench/scan.sh               (ROUNDS=5; the data, about 2.5 GB, in
#                               BENCH_DATA or /tmp/dirwarp-scan-bench, made
#                               once and kept)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench
ROUNDS=${ROUNDS:-5}
DATA=${BENCH_DATA:-/tmp/dirwarp-scan-bench}

. "$bench/common.sh"
install hyperfine ripgrep time python3 xz-utils zstd dpkg

cmake --workflow --preset bench >/dev/null
map=$PWD/build/bench/dirwarp-map
HYPERFINE_ARGS="-i -r 1"
mkdir -p "$DATA"
cd "$DATA"

export BUILD_PATH_PREFIX_MAP=/usr/src/p=/build/pkg-1.2.3:/src/w=/home/user/work/proj:/src/o=/tmp/obj-x86_64
printf '%s\n' /build/pkg-1.2.3 /home/user/work/proj /tmp/obj-x86_64 >patterns

# log BYTES SEED: build-log lines, one in twenty holding a build path.
log() {
  python3 - "$1" "$2" <<'PY'
import random, sys
size, seed = int(sys.argv[1]), int(sys.argv[2])
r = random.Random(seed)
roots = ['/build/pkg-1.2.3', '/home/user/work/proj', '/tmp/obj-x86_64']
words = ['gcc', '-O2', '-c', '-o', '-Wall', '-I/usr/include', 'make[2]:',
         'Entering', 'directory', 'warning:', 'unused', 'variable', 'CC',
         'LD', '/usr/lib/x86_64-linux-gnu/libc.so', 'note:', 'in', 'expansion']
out, n = sys.stdout, 0
block = []
while n < size:
    line = ' '.join(r.choice(words) for _ in range(r.randint(6, 14)))
    if r.random() < 0.05:
        line += ' %s/src/f%d.c' % (r.choice(roots), r.randint(0, 9999))
    block.append(line)
    n += len(line) + 1
    if len(block) == 10000:
        out.write('\n'.join(block) + '\n')
        block = []
if block:
    out.write('\n'.join(block) + '\n')
PY
}

if [ ! -f tree.done ]; then
  rm -rf tree && mkdir -p tree/logs
  cp -r /usr/include tree/include
  for i in 1 2 3 4; do log 50000000 "$i" >"tree/logs/build$i.log"; done
  touch tree.done
fi
if [ ! -f big.done ]; then
  log 1000000000 9 >big.log && touch big.done
fi
if [ ! -f deb.done ]; then
  rm -rf root && mkdir -p root/DEBIAN root/usr/share/p root/usr/lib/p
  printf 'Package: p\nVersion: 1\nArchitecture: all\nMaintainer: m <m@example.org>\nDescription: p\n' \
    >root/DEBIAN/control
  for i in $(seq 1 40); do log 4000000 "$((100 + i))" >"root/usr/share/p/log$i.txt"; done
  for i in $(seq 1 10); do head -c 4000000 /dev/urandom >"root/usr/lib/p/blob$i"; done
  for z in xz zstd; do
    SOURCE_DATE_EPOCH=0 dpkg-deb --root-owner-group -Z"$z" -b root "p-$z.deb" >/dev/null
    (mkdir -p "x-$z" && cd "x-$z" && ar x "../p-$z.deb")
  done
  touch deb.done
fi
cat tree/logs/* big.log >/dev/null # into the page cache

peak() { { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -n 1; }
kib_to_mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }

echo "## scan on $(nproc) cores, medians of $ROUNDS rounds"
echo
echo "| case | dirwarp-map scan | peer | ratio | target | peak RSS |"
echo "|---|---|---|---|---|---|"
results=$(rounds \
  scan "$map scan -r tree >out.scan" \
  rg "rg -F -n --column -o -f patterns tree >out.rg" \
  grep "grep -rFno -f patterns tree >out.grep")
s=$(value scan) r=$(value rg) g=$(value grep)
rss=$(kib_to_mib "$(peak "$map" scan -r tree)")
echo "| tree, $(find tree -type f | wc -l) files, $(du -sm tree | cut -f1) MB | $(ms "$s") | rg $(ms "$r") | $(ratio "$s" "$r") | <= 1.5 | $rss |"
echo "| tree | $(ms "$s") | grep $(ms "$g") | $(ratio "$s" "$g") | <= 1.0 | |"
results=$(rounds \
  scan "$map scan big.log >out.scan" \
  rg "rg -F -n --column -o -f patterns big.log >out.rg")
s=$(value scan) r=$(value rg)
echo "| 1 GB log | $(ms "$s") | rg $(ms "$r") | $(ratio "$s" "$r") | <= 1.0 | $(kib_to_mib "$(peak "$map" scan big.log)") |"
for z in xz zstd; do
  results=$(rounds \
    scan "$map scan p-$z.deb >out.scan" \
    dec "$z -dc x-$z/data.tar.* >/dev/null")
  s=$(value scan) d=$(value dec)
  echo "| .deb -Z$z, $(du -sm root | cut -f1) MB of files | $(ms "$s") | $z -dc $(ms "$d") | $(ratio "$s" "$d") | <= 1.3 | $(kib_to_mib "$(peak "$map" scan "p-$z.deb")") |"
done
