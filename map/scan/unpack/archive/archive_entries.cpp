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

// Whether the entry has data of its own: a regular file, or any other
// entry but a directory or a link that comes with bytes (7z types what it
// read from a pipe as one).  ar members come with no file type at all; a
// hard link's data is its target's, unless it carries them.
bool holds_data(archive_entry *entry)
{
    const auto type = archive_entry_filetype(entry);
    const bool sized =
        archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0;
    if (type == AE_IFDIR || type == AE_IFLNK)
        return false;
    if (archive_entry_hardlink(entry) != nullptr)
        return sized;
    return type == 0 || type == AE_IFREG || sized;
}

// The target of the entry's link, hard or symbolic, and which, if any.
Said link_of(archive_entry *entry)
{
    if (const char *to = archive_entry_hardlink(entry); to != nullptr)
        return {"hardlink", to};
    if (archive_entry_filetype(entry) == AE_IFLNK)
        if (const char *to = archive_entry_symlink(entry); to != nullptr)
            return {"symlink", to};
    return {};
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
                                          {".lzma", ""},
                                          {".Z", ""},
                                          {".tgz", ".tar"},
                                          {".tlz", ".tar"},
                                          {".txz", ".tar"}}) {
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
                 Said &said, bool &data, std::optional<std::string> &failure)
{
    archive_entry *entry = nullptr;
    int r = 0;
    while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK ||
           r == ARCHIVE_WARN) {
        if (r == ARCHIVE_WARN && passed_over_damage(a)) {
            failure = "damaged member header (" + archive_failure(a) + ")";
            return false;
        }
        data = holds_data(entry);
        said = link_of(entry);
        if (!data && said.where == nullptr)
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
