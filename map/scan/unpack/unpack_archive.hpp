// SPDX-License-Identifier: ISC
//
// unpack_archive.hpp - archives and compressed streams, opened through
// libarchive and read as streams: each member examined in turn, nothing
// extracted to disk.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_UNPACK_ARCHIVE_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_UNPACK_ARCHIVE_HPP

#include "scan/examine/examine.hpp"

namespace dirwarp::tool::unpack {

// Examines each regular member of the archive that source holds; with
// stream, source is a compressed stream, which may hold a single file
// rather than an archive.
void examine_archive(examine::Examiner &e, search::Source &source,
                     search::Chain &chain, bool stream);

} // namespace dirwarp::tool::unpack

#endif
