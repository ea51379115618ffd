// SPDX-License-Identifier: ISC
//
// archive_entries.hpp - which entries of an archive are members to
// examine, and the names they are shown by.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ARCHIVE_ENTRIES_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ARCHIVE_ENTRIES_HPP

#include <archive.h>

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::unpack {

// The name of the single file of the compressed stream base: the
// stream's own name without the suffix of its compression, or given (what
// the stream says), or "data".
//   "/x/log.gz", _       => "log"
//   "pack.tgz", _        => "pack.tar"
//   "blob", nullptr      => "data"
std::string single_name(std::string_view base, const char *given);

// What an archive says of an entry besides its data: where names what
// (a "symlink" or "hardlink" target), none when null.
struct Said {
    const char *where = nullptr;
    std::string bytes;
};

// Moves a to its next entry with data of its own (not a directory, nor a
// link or a special file without bytes) or with a link, and gives its
// name: as the archive stores it, or for the single file of a compressed
// stream, the stream's own name container without the suffix of its
// compression; whether it has data; and its link in said.
//   "src/a.c" in a tar               => "src/a.c", data
//   "lib.so", a symlink to "/b/x"    => "lib.so", no data, symlink "/b/x"
//   the file in "/x/log.gz"          => "log"
//   the file in "pack.tgz"           => "pack.tar"
// False at the end, and after a failure, which failure then holds.
bool next_member(archive *a, std::string_view container, std::string &name,
                 Said &said, bool &data, std::optional<std::string> &failure);

} // namespace dirwarp::tool::unpack

#endif
