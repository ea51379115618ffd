// SPDX-License-Identifier: ISC
//
// runpaths.hpp - where the DT_RUNPATH and DT_RPATH strings of an ELF file
// lie, so that a hit in one is told apart from the other dynamic strings.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_RUNPATHS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_RUNPATHS_HPP

#include "scan/unpack/elf/elf_image.hpp"

#include <gelf.h>
#include <libelf.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace dirwarp::tool::unpack {

// Byte ranges in a section, each from its first byte to just past its
// last.
using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

// The strings of DT_RUNPATH and DT_RPATH: offsets into the dynamic string
// section they name.
struct Runpaths {
    size_t strings = 0; // the section index
    std::vector<uint64_t> offsets;

    // Where the strings lie in the section number section of image, whose
    // header is sh: none unless it is the one they name.  Each ends at its
    // NUL or at the end of the section.
    //   {strings 5, offsets {1}}, section 5 "\0/b/p:/x\0" => {{1, 9}}
    [[nodiscard]] Ranges in(size_t section, const ElfImage &image,
                            const GElf_Shdr &sh) const;
};

// The run path strings that the dynamic sections of elf in image name,
// their entries read from the image a block at a time.
Runpaths runpaths(Elf *elf, const ElfImage &image);

} // namespace dirwarp::tool::unpack

#endif
