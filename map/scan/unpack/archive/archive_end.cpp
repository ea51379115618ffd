// SPDX-License-Identifier: ISC
//
// archive_end.cpp - what may follow an archive's end, by its format.

#include "scan/unpack/archive/archive_end.hpp"

namespace dirwarp::tool::unpack {

std::string end_damage(archive *a, std::string_view header,
                       std::string_view next)
{
    using namespace std::string_view_literals;
    switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
        // The central directory, its zip64 end or its end record; libarchive
        // reads a zip's members up to them and stops at anything else.
        if (next.starts_with("PK\1\2") || next.starts_with("PK\6\6") ||
            next.starts_with("PK\5\6"))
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
