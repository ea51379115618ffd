// SPDX-License-Identifier: ISC
//
// magic.cpp - the signatures of the formats scan opens.  Each is checked
// further than its first bytes where text could begin with them, since a
// file taken for an archive that then fails to open is an error.

#include "scan/examine/magic.hpp"

#include <algorithm>
#include <cstddef>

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

} // namespace

bool elf_magic(std::string_view h)
{
    return starts(h, "\x7f\x45\x4c\x46") && // \x7f ELF
           h.size() > 5 && (h[4] == 1 || h[4] == 2) && (h[5] == 1 || h[5] == 2);
}

bool stream_magic(std::string_view h)
{
    using namespace std::string_view_literals;
    // The block magic after "BZh" and the level: the digits of pi, or of
    // the square root of pi for an empty stream.
    const bool bzip2 =
        starts(h, "BZh") && h.size() >= 10 && h[3] >= '1' && h[3] <= '9' &&
        (starts(h, "1AY&SY", 4) || starts(h, "\x17\x72\x45\x38\x50\x90", 4));
    return starts(h, "\x1f\x8b\x08") ||               // gzip, deflate
           starts(h, "\xfd\x37\x7a\x58\x5a\x00"sv) || // xz
           starts(h, "\x28\xb5\x2f\xfd") ||           // zstd
           starts(h, "\x04\x22\x4d\x18") ||           // lz4
           starts(h, "LZIP") || starts(h, "\x1f\x9d") || bzip2;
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
    return starts(h, "!<arch>\n") || starts(h, "ustar", 257) ||
           starts(h, "PK\x03\x04") || starts(h, "PK\x05\x06") ||
           starts(h, "\xed\xab\xee\xdb") || starts(h, "7z\xbc\xaf\x27\x1c") ||
           cpio || binary_cpio;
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
