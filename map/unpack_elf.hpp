// SPDX-License-Identifier: ISC
//
// unpack_elf.hpp - an ELF file searched a section at a time through
// libelf, compressed sections after they are expanded.

#ifndef DIRWARP_MAP_UNPACK_ELF_HPP
#define DIRWARP_MAP_UNPACK_ELF_HPP

#include "examine.hpp"

// Examines the ELF file that source holds from its start.
void examine_elf(Examiner &e, Source &source, Chain &chain);

#endif
