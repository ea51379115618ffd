#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# dirwarp-map scan's peak memory on ELF input, hostile and real, from
# /usr/bin/time -v: each case's maximum resident set size and exit status.
#   claim-1g      an ELF file of some 300 bytes whose zstd section claims
#                 1 GiB; four of them in one run; one claiming 3 GiB
#   zlib-4x512m   a file of 2 MB with four zlib sections of 512 MiB each
#   hits-5.8m     a section of 5.8 million hits, with -c, -q and the text
#   libLLVM       /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1, where installed
#   deb-64m-elf   a .deb (dpkg-deb -Zxz) holding an ELF file of 64 MiB with
#                 a hit in its debug sections, which needs the member
#                 spooled for libelf and libdw
# Prints a Markdown table.
#
#   bench/elf_memory.sh    (the files in BENCH_DATA or
#                          /tmp/dirwarp-elf-bench, made once and kept)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$PWD/bench
DATA=${BENCH_DATA:-/tmp/dirwarp-elf-bench}

. "$bench/common.sh"
install time python3 zstd dpkg gcc binutils

cmake --workflow --preset bench >/dev/null
map=$PWD/build/bench/dirwarp-map
mkdir -p "$DATA"
cd "$DATA"

if [ ! -e made ]; then
  python3 - <<'EOF'
import struct, subprocess, zlib
def elf(sections):
    body = bytearray(64)
    names = bytearray(b'\0')
    headers = [bytes(64)]
    for name, data, flags in sections + [('.shstrtab', None, 0)]:
        if data is None:
            data = bytes(names) + b'.shstrtab\0'
        at = len(body)
        headers.append(struct.pack('<IIQQQQIIQQ', len(names),
                                   3 if name == '.shstrtab' else 1, flags,
                                   0, at, len(data), 0, 0, 1, 0))
        names += name.encode() + b'\0'
        body += data
    shoff = len(body)
    body += b''.join(headers)
    body[0:64] = (b'\x7fELF\x02\x01\x01' + bytes(9) +
                  struct.pack('<HHIQQQIHHHHHH', 1, 62, 1, 0, 0, shoff, 0,
                              64, 0, 0, 64, len(headers), len(headers) - 1))
    return bytes(body)
def zstd(data):
    return subprocess.run(['zstd', '-q', '-c'], input=data,
                          stdout=subprocess.PIPE, check=True).stdout
def chdr(kind, size):
    return struct.pack('<IIQQ', kind, 0, size, 1)
small = zstd(b'\0/b/y\0')
for name, claim in (('claim-1g', 1 << 30), ('claim-3g', 3 << 30)):
    open(name, 'wb').write(elf([('.debug_str', chdr(2, claim) + small, 0x800)]))
c = zlib.compressobj(9)
z = b''.join(c.compress(bytes(1 << 20)) for i in range(512))
z += c.compress(b'/b/y\0') + c.flush()
s = chdr(1, (512 << 20) + 5) + z
open('zlib-4x512m', 'wb').write(elf([('.debug_' + n, s, 0x800)
                                     for n in ('info', 'str', 'line', 'abbrev')]))
open('hits-5.8m', 'wb').write(elf([('.rodata', b'/b\0' * 5800000, 2)]))
EOF
  mkdir -p pkg/DEBIAN pkg/usr/lib/p
  printf 'Package: p\nVersion: 1\nArchitecture: all\nMaintainer: m <m@example.org>\nDescription: d\n' \
    >pkg/DEBIAN/control
  printf 'int main(void) { return 0; }\n' >/tmp/dirwarp-elf-bench-a.c
  gcc -g -c /tmp/dirwarp-elf-bench-a.c -o a.o
  head -c 67108864 /dev/urandom >blob
  objcopy --add-section .blob=blob a.o pkg/usr/lib/p/a.o
  dpkg-deb -Zxz -b pkg deb-64m-elf.deb >/dev/null
  touch made
fi

# peak LABEL MAP COMMAND... -- a table row: LABEL, the peak RSS in MiB,
# the exit status.
peak() {
  local label=$1 value=$2 status
  shift 2
  status=0
  BUILD_PATH_PREFIX_MAP=$value /usr/bin/time -v -o time.txt "$@" >/dev/null 2>err.txt || status=$?
  awk -v l="$label" -v s="$status" '/Maximum resident/ {printf "| %s | %.1f | %s |\n", l, $6 / 1024, s}' time.txt
}

echo "| case | peak RSS (MiB) | status |"
echo "|---|---|---|"
peak "one file, zstd claiming 1 GiB" /x=/b "$map" scan claim-1g
peak "four such files in one run" /x=/b "$map" scan claim-1g claim-1g claim-1g claim-1g
peak "one file, zstd claiming 3 GiB" /x=/b "$map" scan claim-3g
peak "2 MB, four 512 MiB zlib sections" /x=/b "$map" scan zlib-4x512m
peak "5.8 million hits, -c" /x=/b "$map" scan -c hits-5.8m
peak "5.8 million hits, -q" /x=/b "$map" scan -q hits-5.8m
peak "5.8 million hits, text" /x=/b "$map" scan hits-5.8m
if [ -e /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1 ]; then
  peak "libLLVM-15.so.1" /x=/usr/lib "$map" scan /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1
fi
peak "a .deb holding a 64 MiB ELF" /x=/tmp "$map" scan deb-64m-elf.deb
