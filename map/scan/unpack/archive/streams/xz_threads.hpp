// SPDX-License-Identifier: ISC
//
// xz_threads.hpp - an xz stream decoded by liblzma's threaded decoder, its
// blocks on several threads at once, and what it expands to examined as a
// compressed stream's content is.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_XZ_THREADS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_XZ_THREADS_HPP

#include "scan/examine/examine.hpp"

#include <string_view>

namespace dirwarp::tool::unpack {

// An xz stream, its magic "\xfd" "7zXZ\0", whose first block says how
// large it is and expands to a megabyte or more: one written in blocks by
// a threaded encoder.
bool xz_blocks_magic(std::string_view head);

// Examines what the xz stream (or streams, one after another, with their
// padding) that source holds expands to, as examine_stream does: the
// decoded bytes are handed to it as a stream that is already open, so
// the archive they hold, the file's name and every message are the same.
void examine_xz(examine::Examiner &e, search::Source &source,
                search::Chain &chain);

} // namespace dirwarp::tool::unpack

#endif
