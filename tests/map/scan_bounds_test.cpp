// SPDX-License-Identifier: ISC
//
// The work scan does for one operand, bounded whatever it holds: a nest
// of zips that expands to 64 TiB, endless streams on standard input, a
// device, a pipe with no writer.  Each ends with its limit named, or reads
// as what it is, and the status says which; the runs compare standard
// output, standard error and the status byte for byte.

#include "cases.hpp"
#include "run.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

const char *const tool = DIRWARP_MAP;

// Writes a nest of zips, as 42.zip is made, to $1: four levels of zips of
// sixteen zips, and in the last, sixteen members of 1 GiB of zeros each.
// The leaves' deflate streams are written directly (a literal zero, then
// matches of 258 bytes at distance 1 whose codes are two zero bits), so
// that nothing compresses a gibibyte here; the levels above are deflated
// by zlib, each a copy of the one below within its window.
const char *const nest = R"py(
import struct, sys, zlib

class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0
    def put(self, value, count):  # least significant bit first
        self.acc |= value << self.n
        self.n += count
        while self.n >= 8:
            self.out.append(self.acc & 0xff)
            self.acc >>= 8
            self.n -= 8
    def code(self, code, length):  # a Huffman code, most significant first
        self.put(int(format(code, '0%db' % length)[::-1], 2), length)

def zeros_deflate(size):
    b = Bits()
    b.put(1, 1); b.put(2, 2)  # the last block, dynamic codes
    b.put(29, 5); b.put(0, 5); b.put(15, 4)
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    for sym in order:
        b.put({18: 1, 1: 2, 2: 2}.get(sym, 0), 3)
    cl = {18: (0, 1), 1: (2, 2), 2: (3, 2)}
    def zeros(n):
        while n:
            k = min(n, 138)
            b.code(*cl[18]); b.put(k - 11, 7)
            n -= k
    # literal 0 and end of block 2 bits, length 258 1 bit, distance 1 1 bit
    b.code(*cl[2]); zeros(255); b.code(*cl[2]); zeros(28); b.code(*cl[1])
    b.code(*cl[1])
    for _ in range(4):
        b.code(2, 2)
    matches, rest = divmod(size - 4, 258)
    assert rest == 0 and b.n % 2 == 0
    lead = min((8 - b.n) % 8 // 2, matches)
    for _ in range(lead):
        b.put(0, 2)
    whole, tail = divmod(matches - lead, 4)
    body = bytes(b.out)
    b.out = bytearray()
    for _ in range(tail):
        b.put(0, 2)
    b.code(3, 2)
    if b.n:
        b.out.append(b.acc)
    return body + bytes(whole) + bytes(b.out)

def zip_of(members):
    local, central = bytearray(), bytearray()
    for name, crc, data, size in members:
        name = name.encode()
        central += struct.pack('<4s6H3I5H2I', b'PK\1\2', 20, 20, 0, 8, 0, 0,
                               crc, len(data), size, len(name), 0, 0, 0, 0,
                               0, len(local)) + name
        local += struct.pack('<4s5H3I2H', b'PK\3\4', 20, 0, 8, 0, 0, crc,
                             len(data), size, len(name), 0) + name + data
    end = struct.pack('<4s4H2IH', b'PK\5\6', 0, 0, len(members),
                      len(members), len(central), len(local), 0)
    return bytes(local + central + end)

assert zlib.decompress(zeros_deflate(4 + 258 * 99), -15) == bytes(4 + 258 * 99)
leaf_size = 1 << 30
crc, block = 0, bytes(1 << 20)
for _ in range(leaf_size >> 20):
    crc = zlib.crc32(block, crc)
leaf = zeros_deflate(leaf_size)
level = zip_of([('%x' % i, crc, leaf, leaf_size) for i in range(16)])
for _ in range(3):
    packed = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = packed.compress(level) + packed.flush()
    level = zip_of([('%x.zip' % i, zlib.crc32(level), data, len(level))
                    for i in range(16)])
open(sys.argv[1], 'wb').write(level)
)py";

// Writes to standard output a tar member that claims 64 GiB and then
// lines without end.
const char *const endless_tar = R"py(
import sys, tarfile
t = tarfile.TarInfo('big')
t.size = 1 << 36
out = sys.stdout.buffer
out.write(t.tobuf(format=tarfile.GNU_FORMAT))
while True:
    out.write(b'y\n' * 65536)
)py";

struct Bound {
    const char *what;
    std::string script; // sh: the scan, as "$scan", in a tree with l
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const Bound &b, std::ostream *os)
{
    *os << b.what;
}

class Bounds : public testing::TestWithParam<Bound> {};

TEST_P(Bounds, EndsAtItsLimit)
{
    const Bound &b = GetParam();
    const Tree tree({});
    const char *path = getenv("PATH");
    const std::string script =
        "scan() { BUILD_PATH_PREFIX_MAP=/src=/b/p \"$tool\" scan \"$@\"; } && "
        "printf 'x /b/p/y\\n' > l && " +
        b.script;
    const Outcome got =
        run("/bin/sh",
            {.args = {"-c", script},
             .env = {std::string("PATH=") +
                         (path != nullptr ? path : "/usr/bin:/bin"),
                     std::string("tool=") + tool, "nest=" + std::string(nest),
                     "endless_tar=" + std::string(endless_tar)},
             .cwd = tree.dir()});
    EXPECT_EQ(got, (Outcome{b.out, b.err, b.status})) << b.what;
}

INSTANTIATE_TEST_SUITE_P(
    Work, Bounds,
    testing::Values(
        // 64 TiB of leaves, each within --max-size and --max-depth.
        Bound{"a nest of zips of zips",
              "python3 -c \"$nest\" 42.zip && scan 42.zip", 2, "",
              "42.zip!0.zip!0.zip!0.zip!0: expands past the total limit of "
              "1073741824 bytes (--max-total)\n"},
        // Each of these would never end if the rest were decompressed to
        // find the end of the member or of the stream.
        Bound{"an endless gzip stream past --max-size",
              "yes | gzip -1 | scan --max-size=1M -", 2, "",
              "(standard input)!data: expands past the size limit of 1048576 "
              "bytes (--max-size)\n"},
        Bound{"an endless tar member past --max-size",
              "python3 -c \"$endless_tar\" 2>/dev/null | gzip -1 | "
              "scan --max-size=1M -",
              2, "",
              "(standard input)!big: expands past the size limit of 1048576 "
              "bytes (--max-size)\n"},
        Bound{"endless text on standard input", "yes | scan --max-total=1M -",
              2, "",
              "(standard input): expands past the total limit of 1048576 "
              "bytes (--max-total)\n"},
        Bound{"a device without end", "scan --max-total=1M /dev/zero", 2, "",
              "/dev/zero: expands past the total limit of 1048576 bytes "
              "(--max-total)\n"},
        Bound{"a pipe with no writer, between files",
              "mkfifo p && scan -l l p l", 1, "l\nl\n", ""},
        Bound{"the total of a tar.gz's layers",
              "head -c 700000 /dev/zero > z && tar czf t.tgz z l && "
              "scan -l --max-total=1M t.tgz l",
              2, "l\n",
              "t.tgz!z: expands past the total limit of 1048576 bytes "
              "(--max-total)\n"},
        // Both the compressed member (27 kB) and the file in it pass the
        // limit: the one told is the first the data passes, the file,
        // however far the thread that decompresses ahead has read.
        Bound{"--max-size named in a package",
              "mkdir -p pkg/DEBIAN pkg/usr && seq 100000 > pkg/usr/f && "
              "printf 'Package: p\\nVersion: 1\\nArchitecture: "
              "all\\nMaintainer: m <m@example.org>\\nDescription: d\\n' > "
              "pkg/DEBIAN/control && dpkg-deb -Zxz -b pkg p.deb >/dev/null && "
              "scan --max-size=20K p.deb",
              2, "",
              "p.deb!data.tar.xz!./usr/f: expands past the size limit of 20480 "
              "bytes (--max-size)\n"},
        // Not the "truncated input" of the xz stream whose bytes it cut.
        Bound{"--max-size named by a package's compressed member",
              "mkdir -p pkg/DEBIAN pkg/usr && head -c 100000 /dev/urandom > "
              "pkg/usr/f && printf 'Package: p\\nVersion: 1\\nArchitecture: "
              "all\\nMaintainer: m <m@example.org>\\nDescription: d\\n' > "
              "pkg/DEBIAN/control && dpkg-deb -Zxz -b pkg p.deb >/dev/null && "
              "scan --max-size=20K p.deb",
              2, "",
              "p.deb!data.tar.xz: expands past the size limit of 20480 bytes "
              "(--max-size)\n"},
        Bound{"a bad --max-total", "scan --max-total=0 l", 2, "",
              "dirwarp-map: bad --max-total '0'\n"
              "Try 'dirwarp-map --help' for more information.\n"}),
    letters_name<testing::TestParamInfo<Bound>>);

} // namespace
