// SPDX-License-Identifier: ISC
//
// section_kind.hpp - what a hit in an ELF section is, by the section's
// name, type and flags.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_SECTION_KIND_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_SECTION_KIND_HPP

#include "search/finding.hpp"

#include <gelf.h>

#include <string_view>

namespace dirwarp::tool::unpack {

// The kind of a hit in the section name, whose header is sh; a run path
// within .dynstr is told by its place, not here.
//   ".debug_str" => debug_info      ".comment" => comment
//   ".dynstr"    => dynstr          ".rodata" (allocated) => program_data
//   ".gnu.lto_.decls.1f" => lto    ".gnu.debuglto_.debug_str" => debug_info
search::Kind section_kind(std::string_view name, const GElf_Shdr &sh);

} // namespace dirwarp::tool::unpack

#endif
