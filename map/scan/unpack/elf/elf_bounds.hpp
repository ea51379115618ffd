// SPDX-License-Identifier: ISC
//
// elf_bounds.hpp - whether an ELF file's parts lie within it.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_BOUNDS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_BOUNDS_HPP

#include <libelf.h>

#include <cstdint>
#include <string>

namespace dirwarp::tool::unpack {

// Whether the section headers and every section's bytes lie within the
// size bytes of elf; false after saying why not in message.  A truncated
// file is an error, not sections quietly missing.
bool within_file(Elf *elf, uint64_t size, std::string &message);

} // namespace dirwarp::tool::unpack

#endif
