// SPDX-License-Identifier: ISC
//
// dwarf_origin.hpp - which compilation unit and which of its attributes
// hold a path found in debug sections, as libdw reads them.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_DWARF_ORIGIN_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_DWARF_ORIGIN_HPP

#include "search/finding.hpp"

#include <libelf.h>

#include <vector>

namespace dirwarp::tool::unpack {

// Fills in cu and attribute of the findings in debug sections of elf where
// a unit's name, directory, producer or line table holds the leaked name;
// leaves them empty where libdw cannot read the sections.
void name_origins(Elf *elf, std::vector<search::Finding> &findings);

} // namespace dirwarp::tool::unpack

#endif
