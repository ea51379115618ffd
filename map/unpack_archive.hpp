// SPDX-License-Identifier: ISC
//
// unpack_archive.hpp - archives and compressed streams, opened through
// libarchive and read as streams: each member examined in turn, nothing
// extracted to disk.

#ifndef DIRWARP_MAP_UNPACK_ARCHIVE_HPP
#define DIRWARP_MAP_UNPACK_ARCHIVE_HPP

#include "examine.hpp"

// Examines each regular member of the archive that source holds; with
// stream, source is a compressed stream, which may hold a single file
// rather than an archive.
void examine_archive(Examiner &e, Source &source, Chain &chain, bool stream);

#endif
