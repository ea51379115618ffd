// SPDX-License-Identifier: ISC
//
// archive_entries.cpp - the entries passed over and the names given to the
// others.

#include "scan/unpack/archive/archive_entries.hpp"

#include "scan/unpack/archive/archive_reader.hpp"

#include <archive_entry.h>

#include <utility>

namespace dirwarp::tool::unpack {

namespace {

const char *entry_name(archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    return name != nullptr ? name : "";
}

// Whether the entry has data of its own: not a directory, link or special
// file.  ar members come with no file type at all.
bool holds_data(archive_entry *entry)
{
    const auto type = archive_entry_filetype(entry);
    if (type != 0 && type != AE_IFREG)
        return false;
    return archive_entry_hardlink(entry) == nullptr ||
           archive_entry_size(entry) > 0;
}

// Whether libarchive passed over damaged bytes to find the header it
// read: its cpio reader looks for the next good header and only warns.
bool passed_over_damage(archive *a)
{
    const char *text = archive_error_string(a);
    return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) ==
               ARCHIVE_FORMAT_CPIO &&
           text != nullptr && std::string_view(text).starts_with("Skipped ");
}

} // namespace

std::string single_name(std::string_view base, const char *given)
{
    if (const size_t slash = base.rfind('/'); slash != std::string_view::npos)
        base.remove_prefix(slash + 1);
    for (const auto &[suffix, becomes] : {std::pair{".gz", ""},
                                          {".xz", ""},
                                          {".zst", ""},
                                          {".bz2", ""},
                                          {".lz4", ""},
                                          {".lz", ""},
                                          {".Z", ""},
                                          {".tgz", ".tar"}}) {
        const std::string_view s = suffix;
        if (base.size() > s.size() && base.ends_with(s)) {
            std::string name(base.substr(0, base.size() - s.size()));
            name.append(becomes);
            return name;
        }
    }
    return given != nullptr ? given : "data";
}

bool next_member(archive *a, std::string_view container, std::string &name,
                 std::optional<std::string> &failure)
{
    archive_entry *entry = nullptr;
    int r = 0;
    while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK ||
           r == ARCHIVE_WARN) {
        if (r == ARCHIVE_WARN && passed_over_damage(a)) {
            failure = "damaged member header (" + archive_failure(a) + ")";
            return false;
        }
        if (!holds_data(entry))
            continue;
        if (archive_format(a) == ARCHIVE_FORMAT_RAW)
            name = single_name(container, archive_entry_pathname(entry));
        else
            name = entry_name(entry);
        return true;
    }
    if (r != ARCHIVE_EOF)
        failure = archive_failure(a);
    return false;
}

} // namespace dirwarp::tool::unpack
