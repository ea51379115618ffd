// SPDX-License-Identifier: ISC
//
// unpackers.cpp - the unpackers and their bids, one row each: a new
// format is its file and a row here.

#include "scan/unpack/unpackers.hpp"

#include "scan/examine/magic.hpp"
#include "scan/unpack/archive/said/said.hpp"
#include "scan/unpack/archive/streams/xz_threads.hpp"
#include "scan/unpack/archive/unpack_archive.hpp"
#include "scan/unpack/archive/unpack_external.hpp"
#include "scan/unpack/elf/unpack_elf.hpp"
#include "scan/unpack/stubs.hpp"

#include <array>

namespace dirwarp::tool::unpack {

namespace {

using examine::Unpacker;

// A compressed stream before an archive: the tar signature at 257 may lie
// under a stream's, never the other way round.  So may one that only a
// program reads, refused rather than searched.
constexpr std::array table{
    Unpacker{"elf", examine::elf_magic, examine_elf_stub},
    Unpacker{"pe", examine::pe_magic, examine_pe_stub},
    Unpacker{"script", script_magic, examine_script_stub},
    Unpacker{"xz in blocks", xz_blocks_magic, examine_xz},
    Unpacker{"stream", examine::stream_magic, examine_stream},
    Unpacker{"external", examine::external_magic, refuse_external},
    Unpacker{"seekable", examine::seekable_magic, examine_seekable},
    Unpacker{"archive", examine::archive_magic, examine_archive},
};

} // namespace

std::span<const examine::Unpacker> unpackers()
{
    return table;
}

void search_link_target(examine::Examiner &e, const search::Chain &chain,
                        std::string_view target)
{
    search_said(e, chain, "symlink", target);
}

} // namespace dirwarp::tool::unpack
