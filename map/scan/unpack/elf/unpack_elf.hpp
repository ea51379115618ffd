// SPDX-License-Identifier: ISC
//
// unpack_elf.hpp - an ELF file searched a section at a time through
// libelf, compressed sections after they are expanded.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_UNPACK_ELF_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_UNPACK_ELF_HPP

#include "scan/examine/examine.hpp"

namespace dirwarp::tool::unpack {

// Examines the ELF file that source holds from its start.
void examine_elf(examine::Examiner &e, search::Source &source,
                 search::Chain &chain);

} // namespace dirwarp::tool::unpack

#endif
