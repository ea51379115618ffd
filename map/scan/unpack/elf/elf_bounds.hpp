// SPDX-License-Identifier: ISC
//
// elf_bounds.hpp - whether an ELF file's parts lie within it.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_BOUNDS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_BOUNDS_HPP

#include "scan/unpack/elf/elf_image.hpp"

#include <libelf.h>

#include <cstdint>
#include <string>

namespace dirwarp::tool::unpack {

// Whether the section headers and every section's bytes lie within the
// size bytes of elf; false after saying why not in message.  A truncated
// file is an error, not sections quietly missing.
bool within_file(Elf *elf, uint64_t size, std::string &message);

// The most section headers scan lets libelf read: it keeps a few hundred
// bytes for each, so a file of zeroed headers (a few kilobytes once
// compressed) claiming millions would take gigabytes.  Object files with
// -ffunction-sections reach tens of thousands.
constexpr uint64_t section_headers_most = uint64_t{1} << 16;

// Whether the section headers the ELF header of image claims (or section
// 0 for it, past 65279) are no more than section_headers_most; false
// after saying why not in message.  Read before libelf is given the file.
bool headers_bounded(const ElfImage &image, std::string &message);

} // namespace dirwarp::tool::unpack

#endif
