// SPDX-License-Identifier: ISC
//
// magic.cpp - the signatures of the formats scan opens.  Each is checked
// further than its first bytes where text could begin with them, since a
// file taken for an archive that then fails to open is an error.

#include "scan/examine/magic.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace dirwarp::tool::examine {

namespace {

bool starts(std::string_view head, std::string_view magic, size_t at = 0)
{
    return head.size() >= at + magic.size() &&
           head.substr(at, magic.size()) == magic;
}

bool digits(std::string_view head, size_t at, size_t n, std::string_view set)
{
    if (head.size() < at + n)
        return false;
    return std::all_of(
        head.begin() + static_cast<ptrdiff_t>(at),
        head.begin() + static_cast<ptrdiff_t>(at + n),
        [&](char c) { return set.find(c) != std::string_view::npos; });
}

uint8_t byte(std::string_view head, size_t at)
{
    return static_cast<uint8_t>(head[at]);
}

// The CRC-32 of a few header bytes, as xz and 7z sum their headers.
uint32_t crc32_of(std::string_view bytes)
{
    uint32_t crc = 0xffffffffU;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

uint32_t little_endian32(std::string_view head, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = (v << 8) | byte(head, at + i);
    return v;
}

// gzip's fixed header: deflate, and no flag of those reserved.
bool gzip_header(std::string_view h)
{
    return starts(h, "\x1f\x8b\x08") && h.size() >= 10 &&
           (byte(h, 3) & 0xe0) == 0;
}

// xz's stream header: the flags (a known check) and their CRC-32.
bool xz_header(std::string_view h)
{
    using namespace std::string_view_literals;
    if (!starts(h, "\xfd\x37\x7a\x58\x5a\x00"sv) || h.size() < 12)
        return false;
    const uint8_t check = byte(h, 7);
    return byte(h, 6) == 0 &&
           (check == 0 || check == 1 || check == 4 || check == 10) &&
           little_endian32(h, 8) == crc32_of(h.substr(6, 2));
}

// A zstd frame: its header's reserved bit clear.
bool zstd_header(std::string_view h)
{
    return starts(h, "\x28\xb5\x2f\xfd") && h.size() >= 6 &&
           (byte(h, 4) & 0x08) == 0;
}

// An lz4 frame: version 01, the reserved bits clear, a block size of 4 to
// 7.
bool lz4_header(std::string_view h)
{
    if (!starts(h, "\x04\x22\x4d\x18") || h.size() < 7)
        return false;
    const uint8_t flags = byte(h, 4);
    const uint8_t block = byte(h, 5);
    return (flags & 0xc2) == 0x40 && (block & 0x8f) == 0 && (block >> 4) >= 4;
}

// lzip: version 1 and a dictionary of 4 KiB to 512 MiB (a power of two,
// less up to seven sixteenths of it).
bool lzip_header(std::string_view h)
{
    if (!starts(h, "LZIP") || h.size() < 6 || byte(h, 4) != 1)
        return false;
    const unsigned base = byte(h, 5) & 0x1fU;
    return base >= 12 && base <= 29;
}

// compress: the most bits a code has, 9 to 16, and the reserved bits
// clear.
bool compress_header(std::string_view h)
{
    if (!starts(h, "\x1f\x9d") || h.size() < 3)
        return false;
    const unsigned bits = byte(h, 2) & 0x1fU;
    return (byte(h, 2) & 0x60) == 0 && bits >= 9 && bits <= 16;
}

// The block magic after "BZh" and the level: the digits of pi, or of the
// square root of pi for an empty stream.
bool bzip2_header(std::string_view h)
{
    return starts(h, "BZh") && h.size() >= 10 && h[3] >= '1' && h[3] <= '9' &&
           (starts(h, "1AY&SY", 4) || starts(h, "\x17\x72\x45\x38\x50\x90", 4));
}

// ar: its word, then nothing or a member header, which ends with "`\n".
bool ar_header(std::string_view h)
{
    return starts(h, "!<arch>\n") && (h.size() == 8 || starts(h, "`\n", 66));
}

// tar: "ustar" where the ustar header has it, and the header's checksum:
// the sum of its bytes, the checksum's own counted as spaces.
bool tar_header(std::string_view h)
{
    if (!starts(h, "ustar", 257) || h.size() < 512)
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i)
        sum += i >= 148 && i < 156 ? ' ' : byte(h, i);
    unsigned stored = 0;
    size_t i = 148;
    while (i < 156 && h[i] == ' ')
        ++i;
    const size_t first = i;
    for (; i < 156 && h[i] >= '0' && h[i] <= '7'; ++i)
        stored = stored * 8 + static_cast<unsigned>(h[i] - '0');
    return i > first && stored == sum;
}

// A zip's first local header (30 bytes), or the end record of an empty
// zip (22 bytes).
bool zip_header(std::string_view h)
{
    return (starts(h, "PK\x03\x04") && h.size() >= 30) ||
           (starts(h, "PK\x05\x06") && h.size() >= 22);
}

} // namespace

bool rpm_magic(std::string_view h)
{
    return starts(h, "\xed\xab\xee\xdb") && h.size() >= 96 &&
           (byte(h, 4) == 3 || byte(h, 4) == 4) && byte(h, 6) == 0 &&
           byte(h, 7) <= 1;
}

namespace {

// xar: its header of at least 28 bytes, version 1.
bool xar_header(std::string_view h)
{
    return starts(h, "xar!") && h.size() >= 28 && byte(h, 4) == 0 &&
           byte(h, 5) >= 28 && byte(h, 6) == 0 && byte(h, 7) == 1;
}

} // namespace

bool seekable_magic(std::string_view h)
{
    // 7z: major version 0 and the CRC-32 of the start header after it.
    return starts(h, "7z\xbc\xaf\x27\x1c") && h.size() >= 32 &&
           byte(h, 6) == 0 &&
           little_endian32(h, 8) == crc32_of(h.substr(12, 20));
}

bool elf_magic(std::string_view h)
{
    return starts(h, "\x7f\x45\x4c\x46") && // \x7f ELF
           h.size() > 5 && (h[4] == 1 || h[4] == 2) && (h[5] == 1 || h[5] == 2);
}

bool pe_magic(std::string_view h)
{
    using namespace std::string_view_literals;
    if (!starts(h, "MZ") || h.size() < 0x40)
        return false;
    const uint32_t at = little_endian32(h, 0x3c);
    return at >= 0x40 && at <= h.size() - 4 && starts(h, "PE\0\0"sv, at);
}

// The .lzma format of LZMA Utils, which has no magic: its whole header
// (properties, dictionary, size) within what encoders write, and the
// range coder's first byte, which is always 0.
bool lzma_alone_magic(std::string_view h)
{
    if (h.size() < 14 || byte(h, 0) >= 9 * 5 * 5 || byte(h, 13) != 0)
        return false;
    // A dictionary of 2^n or 2^n + 2^(n-1) bytes, 4 KiB to 1.5 GiB.
    const uint32_t dict = little_endian32(h, 1);
    const uint32_t top =
        dict == 0 ? 0 : uint32_t{1} << (31 - __builtin_clz(dict));
    if (dict < 4096 || dict > (3U << 29) ||
        (dict != top && dict != top + top / 2))
        return false;
    // The size, unknown (all ones) or below 256 GiB.
    const uint64_t size =
        little_endian32(h, 5) | uint64_t{little_endian32(h, 9)} << 32;
    return size == UINT64_MAX || size < (uint64_t{1} << 38);
}

bool stream_magic(std::string_view h)
{
    return gzip_header(h) || xz_header(h) || zstd_header(h) || lz4_header(h) ||
           lzip_header(h) || compress_header(h) || bzip2_header(h) ||
           lzma_alone_magic(h);
}

bool archive_magic(std::string_view h)
{
    const std::string_view hex = "0123456789abcdefABCDEF";
    const bool cpio = ((starts(h, "070701") || starts(h, "070702")) &&
                       digits(h, 6, 8, hex)) ||
                      (starts(h, "070707") && digits(h, 6, 6, "01234567"));
    // Old binary cpio, in either byte order, has a header of 26 bytes.
    const bool binary_cpio =
        h.size() >= 26 && (starts(h, "\xc7\x71") || starts(h, "\x71\xc7"));
    return ar_header(h) || tar_header(h) || zip_header(h) || rpm_magic(h) ||
           xar_header(h) || cpio || binary_cpio;
}

std::string_view external_compression(std::string_view h)
{
    using namespace std::string_view_literals;
    if (starts(h, "\x89LZO\0\r\n\x1a\n"sv))
        return "lzop";
    // The major version, 0 in every lrzip so far, after the magic.
    if (starts(h, "LRZI\0"sv))
        return "lrzip";
    if (starts(h, "GRZipII\0\x02\x04:)"sv))
        return "grzip";
    return {};
}

bool external_magic(std::string_view h)
{
    return !external_compression(h).empty();
}

} // namespace dirwarp::tool::examine
