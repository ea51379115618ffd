// SPDX-License-Identifier: ISC
//
// section_bytes.hpp - the bytes of an ELF section as they are searched.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_SECTION_BYTES_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_SECTION_BYTES_HPP

#include <gelf.h>
#include <libelf.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dirwarp::tool::unpack {

// Points bytes at the section scn of elf, whose header is sh, expanded
// where it is compressed (into held, or libelf's own storage) and as it
// lies in the file where not; false after saying why not in message, such
// as an expanded size past limit bytes.
//   a .debug_info of zstd, 40 bytes => its bytes expanded
//   .zdebug_line saying "ZLIB" and a size past limit => false
bool section_bytes(Elf *elf, Elf_Scn *scn, std::string_view name,
                   const GElf_Shdr &sh, uint64_t limit, std::string &held,
                   std::string_view &bytes, std::string &message);

} // namespace dirwarp::tool::unpack

#endif
