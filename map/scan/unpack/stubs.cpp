// SPDX-License-Identifier: ISC
//
// stubs.cpp - a program examined, then the zip it may carry.

#include "scan/unpack/stubs.hpp"

#include "scan/examine/plain_bytes.hpp"
#include "scan/unpack/archive/unpack_archive.hpp"
#include "scan/unpack/elf/unpack_elf.hpp"

namespace dirwarp::tool::unpack {

// Each examiner makes two passes with the same source and chain, the program first, then an
// appended zip. The first pass returns no result to test, so an ELF file reported as bad still
// gets the second.
void examine_elf_stub(examine::Examiner &e, search::Source &source,
                      search::Chain &chain)
{
    examine_elf(e, source, chain);
    examine_appended_zip(e, source, chain);
}

void examine_pe_stub(examine::Examiner &e, search::Source &source,
                     search::Chain &chain)
{
    examine::search_bytes(e, source, chain);
    examine_appended_zip(e, source, chain);
}

bool script_magic(std::string_view head)
{
    // A head shorter than two bytes, even an empty one, gives false without reading past its end.
    return head.starts_with("#!");
}

void examine_script_stub(examine::Examiner &e, search::Source &source,
                         search::Chain &chain)
{
    examine::search_bytes(e, source, chain);
    examine_appended_zip(e, source, chain);
}

} // namespace dirwarp::tool::unpack
