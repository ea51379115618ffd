// SPDX-License-Identifier: ISC
//
// archive_end.cpp - what may follow an archive's end, by its format.

#include "scan/unpack/archive/archive_end.hpp"

#include <cstdint>

namespace dirwarp::tool::unpack {

namespace {

// Whether next begins with an APK signing block followed by the central
// directory: the block's size (of 8 bytes, little-endian, itself not
// counted) begins and ends it, its magic last.  Zeros may come first, to
// align the block (as zipalign does, to 4 KiB or more).
bool apk_signing_block(std::string_view next)
{
    using namespace std::string_view_literals;
    const size_t zeros = next.find_first_not_of('\0');
    if (zeros == std::string_view::npos)
        return false;
    next.remove_prefix(zeros);
    if (next.size() < 8)
        return false;
    uint64_t size = 0;
    for (size_t i = 8; i-- > 0;)
        size = (size << 8) | static_cast<uint8_t>(next[i]);
    if (size < 24 || size > next.size() - 8)
        return false;
    const std::string_view block = next.substr(0, size + 8);
    return block.ends_with("APK Sig Block 42"sv) &&
           next.substr(size + 8).starts_with("PK\1\2"sv);
}

} // namespace

std::string end_damage(archive *a, std::string_view header,
                       std::string_view next)
{
    using namespace std::string_view_literals;
    switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
        // The central directory, its zip64 end or its end record; libarchive
        // reads a zip's members up to them and stops at anything else.
        if (next.starts_with("PK\1\2") || next.starts_with("PK\6\6") ||
            next.starts_with("PK\5\6") || apk_signing_block(next))
            return {};
        return "damaged member header";
    case ARCHIVE_FORMAT_CPIO:
        // Not held when far behind: then only what libarchive says counts.
        if (header.empty())
            return {};
        for (const std::string_view magic :
             {"070707"sv, "070701"sv, "070702"sv, "\xc7\x71"sv, "\x71\xc7"sv})
            if (header.starts_with(magic))
                return {};
        return "damaged member header";
    case ARCHIVE_FORMAT_AR:
        return next.empty() || next == "\n"sv ? std::string()
                                              : "truncated member header";
    default:
        return {};
    }
}

} // namespace dirwarp::tool::unpack
