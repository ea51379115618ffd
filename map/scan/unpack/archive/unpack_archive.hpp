// SPDX-License-Identifier: ISC
//
// unpack_archive.hpp - archives and compressed streams, opened through
// libarchive and read as streams: each member examined in turn, nothing
// extracted to disk.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_UNPACK_ARCHIVE_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_UNPACK_ARCHIVE_HPP

#include "scan/examine/examine.hpp"

namespace dirwarp::tool::unpack {

// Examines each regular member of the archive that source holds.
void examine_archive(examine::Examiner &e, search::Source &source,
                     search::Chain &chain);

// Examines each member of the archive that source holds whose format
// reads it at offsets of its own (7z): from the file itself, or from a
// temporary copy of a member.
void examine_seekable(examine::Examiner &e, search::Source &source,
                      search::Chain &chain);

// Examines the members of the zip that follows a stub (a program, a
// script) in the file that source reads, if one does: a self-extracting
// zip, whose stub was examined as what it is.  Only a file is looked at:
// a member is not copied to find out.
void examine_appended_zip(examine::Examiner &e, const search::Source &source,
                          search::Chain &chain);

// Examines what the compressed stream that source holds expands to: an
// archive's members, or the single file, named for the stream
// ("log.gz" => "log").
void examine_stream(examine::Examiner &e, search::Source &source,
                    search::Chain &chain);

} // namespace dirwarp::tool::unpack

#endif
